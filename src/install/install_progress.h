#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "app/navigation.h"
#include "app/services.h"
#include "platform/control_models.h"
#include "scripts/printer_installer.h"

namespace bx::install {

// The install progress view: runs the driver install once on a worker thread and shows how it
// went; Finish ends the program.
class ViewController2 : public app::KeyValueTarget {
  public:
    explicit ViewController2(app::Services& services);

    // The device URI the install gives the print queue.
    static constexpr const char* kUrlProtocol = "lintora:/";
    ~ViewController2() override;
    ViewController2(const ViewController2&) = delete;
    ViewController2& operator=(const ViewController2&) = delete;

    // Outlets.
    platform::Window window;
    platform::Label lblInstallInfor;
    platform::ProgressIndicator installProgress;
    platform::Button buttonFinish;

    std::vector<std::pair<const char*, platform::Control*>> outlets();

    // Handed over by the setup window before the view is shown.
    std::string PrinterName;
    std::string UserID;
    // The preferences file the setup window's save wrote, which the install script takes.
    std::string WrittenPreferences;
    // Key-value coding as the segue uses it: "printerName", "userID" and "writtenPreferences"
    // name the three properties above; false for any other key.
    bool setValueForKey(std::string_view key, const std::string& value) override;

    void viewDidLoad();
    void viewDidAppear();  // the first appearance starts the install run
    void cliackButtonFinish();

    bool installFinished() const { return finished_; }

  private:
    void installPkg(const std::string& userID, const std::string& printerName,
                    const std::string& url, const std::string& writtenFile);

    app::Services& services_;
    std::unique_ptr<scripts::QVPrinterInstaller> printerInstaller;
    std::string printerName;
    std::string UrlProtocol;
    bool started_ = false;
    bool finished_ = false;
    // Expires with the view; the worker's posted updates check it on the UI thread.
    std::shared_ptr<char> alive_ = std::make_shared<char>();
    std::thread worker_;
};

}  // namespace bx::install
