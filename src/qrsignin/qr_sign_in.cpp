/*
 * Runs a QR sign-in from loading the page to handing the user to the opener. getScanQRCode fetches
 * the sign-in page, puts it in the web view and starts a watcher thread, which looks at the
 * address at intervals until it is neither the sign-in page nor a DingTalk page. The code in that
 * address is exchanged for the user's identity, and the outcome goes back to the user-interface
 * thread as a posted change. The watcher works from copied WatchInputs and reaches controls and
 * results through postChange, so the window's own members need no lock.
 */
#include "qrsignin/qr_sign_in.h"

#include <memory>
#include <mutex>
#include <sstream>

#include "app/placeholder.h"
#include "app/text_keys.h"
#include "net/build_config.h"
#include "platform/log.h"
#include "qrsignin/sign_in_address.h"

namespace bx::qrsignin {

namespace t = app::text;

namespace {

// A std::thread::id has no direct conversion to text, only a stream operator, hence the stream.
std::string threadDescription() {
    std::ostringstream text;
    text << "thread " << std::this_thread::get_id();
    return text.str();
}

}  // namespace

SacnQRCode::SacnQRCode(app::Services& services) : services_(services) {
    btnScanAgain.setAction([this] { clickScanAgainButton(); });
    btnOk.setAction([this] { clickOKayButton(); });
}

// Destroying a std::thread that is still joinable terminates the program, so the watcher is joined
// before any member goes.
SacnQRCode::~SacnQRCode() {
    stopWatcher();
}

std::vector<std::pair<const char*, platform::Control*>> SacnQRCode::outlets() {
    return {
        {"DescptInfor", &DescptInfor}, {kWebViewOutlet, &myWKWebView},  {"lblUserID", &lblUserID},
        {"txtUserID", &txtUserID},     {"btnScanAgain", &btnScanAgain}, {"btnOk", &btnOk},
    };
}

// The first scan comes last: it may already show the failure page, and the controls must have
// their starting state by then. Confirm stays disabled until an exchange has answered.
void SacnQRCode::windowDidLoad() {
    window.setTitle(services_.text(t::QRWindowTitle));
    myWKWebView.setAccessibilityLabel(services_.text(t::SpokenSignInPage));
    txtUserID.setAccessibilityLabel(services_.text(t::SpokenDingUID));
    btnOk.setTitle(services_.text(t::QRConfirmButton));
    btnOk.setEnabled(false);
    btnScanAgain.setTitle(services_.text(t::QRScanAgainButton));
    lblUserID.setText("");
    DescptInfor.setText(services_.text(t::QRScanPrompt));
    getScanQRCode();
}

net::ProxyValues SacnQRCode::proxyValues() const {
    return {strUseProxy, strProxyIPAddressAndPort, strUserNameAndPassword};
}

void SacnQRCode::stopWatcher() {
    // Not joinable means that no watcher was started or that it was joined already, so this may be
    // called repeatedly.
    if (!watcher_.joinable()) return;
    // The request must come before the join: it wakes the watcher from its sleep or from its wait
    // for an address. Without it the join would last until the web view left the sign-in pages.
    watcherStop_.requestStop();
    watcher_.join();
}

void SacnQRCode::getScanQRCode() {
    // At most one watcher per window: the one still waiting ends here.
    stopWatcher();

    // The connection is copied once, so the page request and the later code exchange use the same
    // values even if the public fields change in between.
    const platform::Environment environment = services_.environment;
    const std::string scheme = strHttp, server = strServerIPAddress, corpName = strCorpName;
    const net::ProxyValues proxy = proxyValues();
    const net::QRCodePageAnswer page = platform::wait(
        *services_.waiter, window, services_.text(t::WaitLoadingSignInPage),
        [&] { return net::QRCodeLogin(environment, scheme, server, corpName, proxy); });
    // The old watcher has ended and no new one starts on this path, so nothing replaces the
    // failure page until the user scans again.
    if (!page.success) {
        platform::logf("[ERROR] res_code={} when QRCodeLogin", page.result);
        state_ = SignInState::ConnectFailed;
        showHtml("ConnectFailed");
        return;
    }
    myWKWebView.loadAddress(page.url);
    state_ = SignInState::WaitingForScan;

    WatchInputs inputs;
    inputs.environment = environment;
    inputs.uiQueue = services_.uiQueue;
    inputs.signInAddress = page.url;
    inputs.dingTalkHost = net::readBuildConfig(environment.bundle).dingTalkHost;
    inputs.scheme = scheme;
    inputs.serverIPAddress = server;
    inputs.corpName = corpName;
    inputs.proxy = proxy;
    inputs.interval = urlCheckInterval;
    inputs.signedInText = services_.text(t::QRSignedInUser);
    inputs.loginFailedText = services_.text(t::QRLoginFailed);
    inputs.exchangeFailedText = services_.text(t::QRExchangeFailed);
    // A stop request is not taken back, so each watcher gets a fresh source. With the old one, the
    // new watcher would end at its first sleep and its changes would be dropped.
    watcherStop_ = platform::StopSource();
    watcher_ = std::thread([this, stop = watcherStop_.token(), inputs = std::move(inputs)] {
        checkUrlChange(stop, inputs, "alloc");
    });
}

void SacnQRCode::postChange(const platform::StopToken& stop, const WatchInputs& inputs,
                            std::function<void()> change) {
    // Without a queue the change is dropped; currentAddress then gets no answer and waits until
    // the watcher is stopped.
    if (!inputs.uiQueue) return;
    // The window is destroyed only on the user-interface thread and ends its watcher first, so
    // a change that finds its watcher still running finds its window too.
    inputs.uiQueue->post([stop, change = std::move(change)] {
        // The stop is tested when the change runs, not when it is posted, so a change already
        // queued when a new scan starts is dropped too.
        if (!stop.stopRequested()) change();
    });
}

std::optional<std::string> SacnQRCode::currentAddress(const platform::StopToken& stop,
                                                      const WatchInputs& inputs) {
    struct Slot {
        std::mutex mutex;
        std::optional<std::string> address;
    };
    // The slot is shared because a stop can end the wait below while the posted change is still
    // queued; a slot on this stack would be gone by the time the change wrote to it.
    auto slot = std::make_shared<Slot>();
    postChange(stop, inputs, [this, slot, stop] {
        std::string address = myWKWebView.currentAddress();
        {
            std::lock_guard lock(slot->mutex);
            slot->address = std::move(address);
        }
        // Notified after the lock is released, so the woken wait can take the mutex for its check
        // at once.
        stop.notify();
    });
    // A stop wakes this wait, so a window closing on the user-interface thread never waits for
    // an answer that thread would have to give.
    const bool answered = stop.wait([&] {
        std::lock_guard lock(slot->mutex);
        return slot->address.has_value();
    });
    // Nothing means stopped; an empty string is a real answer, from a web view that has no address
    // yet. checkUrlChange ends on the first and keeps watching on the second.
    if (!answered) return std::nullopt;
    std::lock_guard lock(slot->mutex);
    return slot->address;
}

void SacnQRCode::checkUrlChange(const platform::StopToken& stop, const WatchInputs& inputs,
                                const std::string& parameter) {
    platform::log("input parameter => " + parameter);
    platform::log("hello " + threadDescription());

    std::string address;
    for (;;) {
        // The sleep comes before each look, the first included, which gives the page time to load.
        // It returns false once a stop is requested.
        if (!stop.sleepFor(inputs.interval)) return;
        auto current = currentAddress(stop, inputs);
        if (!current) return;
        // No address yet counts as the sign-in page. The web view reports addresses in its
        // normalised form (no default port, the company name percent-encoded), so the sign-in
        // address is compared in that form too. An empty host name would match every address.
        const bool onSignInPage = current->empty() || sameAddress(*current, inputs.signInAddress);
        const bool onDingTalk =
            !inputs.dingTalkHost.empty() && current->find(inputs.dingTalkHost) != std::string::npos;
        if (!onSignInPage && !onDingTalk) {
            address = std::move(*current);
            break;
        }
    }

    // The loop is left only once per watcher: with or without a code, the thread ends after this
    // address, and another try needs a new scan.
    const auto code = signInCode(address);
    if (!code) {
        platform::log("[ERROR] invalid URL");
        postChange(stop, inputs, [this] {
            state_ = SignInState::InvalidAddress;
            showHtml("LoginFailed_1st");
        });
        return;
    }
    getUserIDForVeziRezez(stop, inputs, *code);
}

void SacnQRCode::getUserIDForVeziRezez(const platform::StopToken& stop, const WatchInputs& inputs,
                                       const std::string& code) {
    // This blocks the watcher thread, not the window. The stop token goes along so that
    // stopWatcher need not wait for the full request.
    const net::UidAnswer answer =
        net::getUidByCode(inputs.environment, inputs.scheme, inputs.serverIPAddress,
                          inputs.corpName, code, inputs.proxy, stop);
    // An ended watcher hands nothing on; its request was cut short anyway.
    if (stop.stopRequested()) return;

    if (!answer.success) {
        platform::logf("[ERROR] res_code={} errcode={} when getUidByCode", answer.result,
                       answer.answered ? answer.errcode : "(null)");
        // No user is known on this path, so the text names none.
        postChange(stop, inputs, [this, text = inputs.exchangeFailedText] {
            state_ = SignInState::ExchangeFailed;
            showHtml("LoginFailed_1st");
            lblUserID.setText(text);
        });
        return;
    }
    // Confirm is enabled although DingUID and UserID are not written here: as long as both are
    // empty, clickOKayButton leaves the opener's controls alone and just closes the window.
    if (!answer.complete) {
        postChange(stop, inputs, [this, text = inputs.loginFailedText] {
            state_ = SignInState::IncompleteAnswer;
            showHtml("LoginFailed_1st");
            lblUserID.setText(text);
            btnOk.setEnabled(true);
        });
        return;
    }
    // The text is filled from the copied template, so the watcher thread does not touch services_.
    std::string display = app::filledText(inputs.signedInText, {answer.name, answer.email});
    postChange(stop, inputs, [this, userid = answer.userid, display = std::move(display)] {
        state_ = SignInState::SignedIn;
        txtUserID.setText(userid);
        // UserID takes the display text with name and e-mail address; the identifier itself goes
        // to DingUID. clickOKayButton reads both on this same thread.
        UserID = display;
        DingUID = userid;
        showHtml("LoginSuccess");
        lblUserID.setText(display);
        btnOk.setEnabled(true);
    });
}

void SacnQRCode::showHtml(const std::string& page) {
    // For the language "en" this looks in "en.lproj/html" first, then in the plain "html" folder.
    // If neither has the page, the web view keeps what it shows, while the state set by the caller
    // stands.
    const platform::Bundle& bundle = services_.environment.bundle;
    // The page in the user's language, as the bundle's localised folders hold it.
    auto path = bundle.pathForResource(page, "htm", services_.strings.language() + ".lproj/html");
    if (!path) path = bundle.pathForResource(page, "htm", "html");
    if (!path) {
        platform::logf("The page {} is missing from the bundle", page);
        return;
    }
    myWKWebView.loadFile(path->string());
}

void SacnQRCode::clickOKayButton() {
    // The two results are tested separately, and an empty one leaves the opener's control with its
    // earlier value. The opener may also leave any of the three pointers null.
    if (!DingUID.empty() && viewUserID) viewUserID->setText(DingUID);
    if (!UserID.empty()) {
        if (viewUserName) viewUserName->setText(UserID);
        if (btnScanQRCode) btnScanQRCode->setTitle(services_.text(t::QRRescanButton));
    }
    stopWatcher();
    window.close();
}

void SacnQRCode::clickScanAgainButton() {
    // The new scan comes first because it ends the old watcher: a late result of that one can then
    // no longer refill the fields cleared below.
    getScanQRCode();
    lblUserID.setText("");
    txtUserID.setText("");
    UserID.clear();
    DingUID.clear();
    btnOk.setEnabled(false);
}

void SacnQRCode::performClose() {
    stopWatcher();
    window.close();
}

}  // namespace bx::qrsignin
