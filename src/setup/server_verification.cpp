// The setup window's check of its form against the print server.

#include <optional>
#include <string_view>

#include <fmt/format.h>

#include "app/text_keys.h"
#include "net/web_api.h"
#include "platform/interface_list.h"
#include "platform/log.h"
#include "settings/octet_address.h"
#include "setup/view_controller.h"

namespace bx::setup {

namespace t = app::text;

std::string ViewController::getIPAddress() {
    auto list = services_.interfaces ? services_.interfaces->addresses() : std::nullopt;
    if (!list) return "error";
    for (const auto& entry : *list) {
        if (entry.hasAddress && entry.ipv4 && platform::isWiredOrWireless(entry.name))
            return *entry.ipv4;
    }
    return "error";
}

std::string ViewController::scheme() const {
    return btnChkHttps.isOn() ? "https" : "http";
}

net::ProxyValues ViewController::proxyValues() const {
    return {btnChkProxy.flagString(),
            fmt::format("{}:{}",
                        settings::octetAddress({txtFldProxyIP1.text(), txtFldProxyIP2.text(),
                                                txtFldProxyIP3.text(), txtFldProxyIP4.text()}),
                        txtFldProxyPort.text()),
            fmt::format("{}:{}", txtFldUserName.text(), txtFldPassword.text())};
}

void ViewController::showVerificationFailure() {
    platform::Alert alert;  // the platform's default (warning) style
    alert.messageText = services_.text(app::text::ErrorTitle);
    alert.informativeText = services_.text(app::text::ErrorPleaseCheckSettings);
    services_.alerts->runModal(alert);
}

bool ViewController::isServerIPAddressAccesible() {
    // Everything the requests need is read from the form now: the work runs off this thread
    // and touches no control.
    const std::string serverName = txtServerName.text();
    const std::string port = txtFldServerPort.text();
    const std::string localIP = getIPAddress();
    if (localIP == "error") {
        showVerificationFailure();
        return false;
    }
    const std::string requestScheme = scheme();
    const net::ProxyValues proxy = proxyValues();
    const platform::Environment& environment = services_.environment;
    auto answer =
        platform::wait(*services_.waiter, window, services_.text(t::WaitCheckingServer), [&] {
            return net::getServerIP(environment, requestScheme, serverName, port, localIP, proxy);
        });
    if (!answer.answered) {
        showVerificationFailure();
        return false;
    }
    platform::logf("code={},message={}", answer.code, answer.msg);
    if (!answer.success) {
        showVerificationFailure();
        return false;
    }
    // The server answered with success: the check passes whatever follows. The login, though,
    // carries the access key and the print user ID to the address handed out, so it goes only
    // to four dotted octets; anything else (a name, a path, nothing) gets no request at all.
    const std::string serverIP = answer.serverIP.value_or("");
    if (!net::isDottedIPv4(serverIP)) {
        platform::logf(
            "[ERROR] The print server handed out no IPv4 address (ServerIP={}); the "
            "print user is not logged in there and the distributed address stays.",
            answer.serverIP ? "\"" + serverIP + "\"" : std::string("none"));
        return true;
    }
    if (testDistributeIP(serverIP)) {
        DistributedIP = serverIP;
        // Without a usable port in the answer, the one the login has just succeeded on.
        DistributedIPPort = net::isPortNumber(answer.port.value_or("")) ? *answer.port : port;
    }
    return true;
}

bool ViewController::testDistributeIP(const std::string& distributedIP) {
    const std::string requestScheme = scheme();
    const std::string port = txtFldServerPort.text();
    const std::string printUserID = txtPrintUserID.text();
    const net::ProxyValues proxy = proxyValues();
    const platform::Environment& environment = services_.environment;
    auto answer =
        platform::wait(*services_.waiter, window, services_.text(t::WaitCheckingServer), [&] {
            return net::vorundUserLogin(environment, requestScheme, distributedIP, port,
                                        printUserID, proxy);
        });
    if (!answer.answered) return false;
    platform::logf("code={},message={}", answer.code, answer.msg);
    return answer.success;
}

void ViewController::testServerConnection() {
    if (!checkUISettingIsNotEmpty()) return;
    if (!isServerIPAddressAccesible()) return;
    platform::log("[SUCCEED] Connected to server successfully.");
    showInformational(app::text::ErrorTitleConnectSuccess, app::text::ErrorInforConnectSuccess);
}

}  // namespace bx::setup
