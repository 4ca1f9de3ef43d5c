#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/services.h"
#include "net/web_api.h"
#include "platform/control_models.h"
#include "platform/stop_flag.h"

namespace bx::qrsignin {

// Where the sign-in stands, as the window shows it.
enum class SignInState {
    ConnectFailed,     // the sign-in page did not answer: "ConnectFailed"
    WaitingForScan,    // the sign-in page and the pages it leads to; the watcher runs
    InvalidAddress,    // the web view left them for an address without a code
    ExchangeFailed,    // the code exchange failed; "确认" as it was
    IncompleteAnswer,  // the exchange answered without all three values; "确认" hands nothing on
    SignedIn,          // user ID, name and e-mail address came back
};

// The QR sign-in window: shows the print server's QR sign-in page in a web view, watches the
// web view until it lands on the address carrying a sign-in code, exchanges the code at the
// print server for the user's DingTalk identity and, on Confirm, hands it to the window that
// opened it. It writes no setting.
//
// Threads: everything here runs on the user-interface thread but the URL watcher, a thread of
// its own that reads the web view's address through the UI queue and posts every change it makes
// there. At most one watcher runs; starting a scan, closing the window and destroying the
// controller end it (its request too) and wait for its thread. A change posted by a watcher that
// has been ended is dropped.
class SacnQRCode {
  public:
    explicit SacnQRCode(app::Services& services);
    ~SacnQRCode();
    SacnQRCode(const SacnQRCode&) = delete;
    SacnQRCode& operator=(const SacnQRCode&) = delete;

    // The window layout resource, its frame, and the outlet the GUI puts a real web view in.
    static constexpr const char* kLayoutFile = "qr_sign_in";
    static constexpr const char* kWindowLayout = "SacnQRCode";
    static constexpr const char* kWebViewOutlet = "myWKWebView";

    // Set by the opener before the window loads.
    std::string strHttp;                   // "http" or "https"
    std::string strServerIPAddress;        // host part, with or without ":port"
    std::string strCorpName;               // sent as the cname of both requests
    std::string strUseProxy;               // "1" to use the proxy
    std::string strProxyIPAddressAndPort;  // "host:port"
    std::string strUserNameAndPassword;    // "user:password"
    // The opener's controls Confirm fills; they outlive this window (the opener owns it).
    platform::TextField* viewUserName = nullptr;
    platform::TextField* viewUserID = nullptr;
    platform::Button* btnScanQRCode = nullptr;

    // Results: empty at load, written by the code exchange, handed on by Confirm.
    std::string DingUID;
    std::string UserID;

    // Outlets.
    platform::Window window;
    platform::Label DescptInfor;
    platform::WebView myWKWebView;
    platform::Label lblUserID;
    platform::TextField txtUserID{"txtUserID"};
    platform::Button btnScanAgain;
    platform::Button btnOk;

    // Every outlet by its name, for the layout binding (the web view included).
    std::vector<std::pair<const char*, platform::Control*>> outlets();

    // How long the watcher waits before each look at the web view's address.
    std::chrono::milliseconds urlCheckInterval{std::chrono::seconds(2)};

    // Lifecycle: sets up the controls and starts the first scan.
    void windowDidLoad();
    // Checks that the sign-in page answers, shows it and starts the URL watcher.
    void getScanQRCode();
    // Shows one of the bundle's local pages ("html/<page>.htm", the user's language first).
    void showHtml(const std::string& page);

    // Actions.
    void clickOKayButton();
    void clickScanAgainButton();
    // The close box and Escape: the flow ends and nothing is handed on.
    void performClose();

    // Ends a running watcher and waits for its thread.
    void stopWatcher();

    SignInState state() const { return state_; }

  private:
    // What a watcher needs, copied when it starts: it reads nothing of the window's.
    struct WatchInputs {
        platform::Environment environment;
        platform::UiQueue* uiQueue = nullptr;
        std::string signInAddress;
        std::string dingTalkHost;
        std::string scheme, serverIPAddress, corpName;
        net::ProxyValues proxy;
        std::chrono::milliseconds interval;
        std::string signedInText, loginFailedText, exchangeFailedText;
    };

    void checkUrlChange(const platform::StopToken& stop, const WatchInputs& inputs,
                        const std::string& parameter);
    void getUserIDForVeziRezez(const platform::StopToken& stop, const WatchInputs& inputs,
                               const std::string& code);
    // The web view's address read on the user-interface thread; nothing once stopped.
    std::optional<std::string> currentAddress(const platform::StopToken& stop,
                                              const WatchInputs& inputs);
    // Runs `change` on the user-interface thread unless the watcher has been ended by then.
    void postChange(const platform::StopToken& stop, const WatchInputs& inputs,
                    std::function<void()> change);

    net::ProxyValues proxyValues() const;

    app::Services& services_;
    SignInState state_ = SignInState::WaitingForScan;
    platform::StopSource watcherStop_;
    std::thread watcher_;  // last: ended before anything it may post to goes
};

}  // namespace bx::qrsignin
