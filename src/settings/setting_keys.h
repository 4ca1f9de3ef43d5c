#pragma once

namespace bx::settings {

inline constexpr const char* kPreferencesFileName = "com.selbo.Bexomer.plist";

namespace key {
inline constexpr const char* PrinterDescription = "PrinterDescription";
inline constexpr const char* ServerName = "ServerName";
inline constexpr const char* UID = "UID";
inline constexpr const char* LastIP = "LastIP";
inline constexpr const char* LastIPPort = "LastIPPort";
inline constexpr const char* CorpName = "CorpName";
inline constexpr const char* ServerIP1 = "ServerIP1";
inline constexpr const char* ServerIP2 = "ServerIP2";
inline constexpr const char* ServerIP3 = "ServerIP3";
inline constexpr const char* ServerIP4 = "ServerIP4";
inline constexpr const char* ServerPort = "ServerPort";
inline constexpr const char* UseHttps = "UseHttps";
inline constexpr const char* UseProxy = "UseProxy";
inline constexpr const char* ProxyIP1 = "ProxyIP1";
inline constexpr const char* ProxyIP2 = "ProxyIP2";
inline constexpr const char* ProxyIP3 = "ProxyIP3";
inline constexpr const char* ProxyIP4 = "ProxyIP4";
inline constexpr const char* ProxyPort = "ProxyPort";
inline constexpr const char* UserName = "UserName";
inline constexpr const char* Password = "Password";
inline constexpr const char* UseLocalServer = "UseLocalServer";
inline constexpr const char* UseHttpsForLocalServer = "UseHttpsForLocalServer";
inline constexpr const char* LocalServerIP1 = "LocalServerIP1";
inline constexpr const char* LocalServerIP2 = "LocalServerIP2";
inline constexpr const char* LocalServerIP3 = "LocalServerIP3";
inline constexpr const char* LocalServerIP4 = "LocalServerIP4";
inline constexpr const char* LocalServerPort = "LocalServerPort";
inline constexpr const char* DingUID = "DingUID";
}  // namespace key

}  // namespace bx::settings
