// What the setup window's buttons do with the form: install, save, cancel.

#include "app/save_failure_alert.h"
#include "app/text_keys.h"
#include "settings/settings_writer.h"
#include "setup/view_controller.h"

namespace bx::setup {

namespace t = app::text;

settings::StoreOutcome ViewController::saveDingUIDToConfigPlist(bool copy) {
    settings::CopyIntoPlace copier;
    if (copy) {
        copier = app::copyWhileWaiting(services_, window, [this](const std::string& writtenFile) {
            return printerInstaller->runCopyPlist(writtenFile);
        });
    }
    return settings::saveDingUIDToConfigPlist(formSettings(), DistributedIP, DistributedIPPort,
                                              lookup(), copier);
}

bool ViewController::saveOrWarn(bool copy, ActionResult& result) {
    result.store = saveDingUIDToConfigPlist(copy);
    if (result.store->saved()) return true;
    result.stoppedAt = ActionResult::Stop::Save;
    // The window stays open with the form as the user left it, to try again or cancel.
    services_.alerts->runModal(app::saveFailureAlert(services_, *result.store));
    return false;
}

namespace {

// The checks both actions start with; false (and why in `result`) when one stopped them.
bool checksPass(ViewController& form, ActionResult& result) {
    if (!form.checkUISettingIsNotEmpty()) {
        result.stoppedAt = ActionResult::Stop::BlankField;
        return false;
    }
    if (!form.isServerIPAddressAccesible()) {
        result.stoppedAt = ActionResult::Stop::ServerCheck;
        return false;
    }
    return true;
}

}  // namespace

ActionResult ViewController::clickBtnInstall() {
    ActionResult result;
    PrinterName = txtPortName.text();
    if (!checksPass(*this, result)) return result;
    // An install would take whatever stands at the written path: stop before it.
    if (!saveOrWarn(false, result)) return result;
    WrittenPreferences = result.store->path;
    window.close();
    if (services_.navigator) {
        services_.navigator->performSegue("segue1to2",
                                          [this](app::Segue& segue) { prepareForSegue(segue); });
    }
    return result;
}

void ViewController::prepareForSegue(app::Segue& segue) {
    auto* destination = segue.destinationController;
    if (!destination) return;
    destination->setValueForKey("printerName", PrinterName);
    // The install script's user identity is the print user ID of the form.
    destination->setValueForKey("userID", txtPrintUserID.text());
    // The file the save wrote, in its own folder, which the install script takes.
    destination->setValueForKey("writtenPreferences", WrittenPreferences);
}

ActionResult ViewController::clickOKButton() {
    ActionResult result;
    if (!checksPass(*this, result)) return result;
    if (!saveOrWarn(true, result)) return result;
    services_.application->terminate();
    return result;
}

void ViewController::clickbtnHelp1() {
    // The old window goes before the new one comes, so only one help window is ever open.
    helpWindowView_.reset();
    showHelpWindow = std::make_unique<help::showHelpHowToGetUID>(services_);
    if (services_.windows) helpWindowView_ = services_.windows->openHelp(*showHelpWindow);
}

void ViewController::clickCancelButton() {
    if (!edition_.cancelAsksToSave) {
        services_.application->terminate();
        return;
    }
    if (IsSettingChanged()) {
        showSaveAlert();
    } else {
        services_.application->terminate();
    }
}

void ViewController::showSaveAlert() {
    platform::Alert alert;
    alert.style = platform::AlertStyle::Informational;
    alert.messageText = services_.text(t::SaveAlertTitle);
    alert.informativeText = services_.text(t::SaveAlertMsg);
    alert.buttons = {services_.text(t::SaveAlertButtonSave),
                     services_.text(t::SaveAlertButtonUnSave)};
    for (;;) {
        const int answer = services_.alerts->runModal(alert);
        if (answer == platform::kAlertSecondButtonReturn) {
            services_.application->terminate();
            return;
        }
        if (answer == platform::kAlertFirstButtonReturn) break;
    }
    ActionResult result;
    if (checksPass(*this, result) && saveOrWarn(true, result)) services_.application->terminate();
}

void ViewController::clickFinishButton() {
    services_.application->terminate();
}

}  // namespace bx::setup
