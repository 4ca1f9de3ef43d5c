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
// The spool's limits, in MiB (decimal digits; "0": none), which the install and the copy script
// hand to the backend through /var/lib/bexomer/spool-limits.
inline constexpr const char* SpoolMaxJobMB = "SpoolMaxJobMB";
inline constexpr const char* SpoolMinFreeMB = "SpoolMinFreeMB";
}  // namespace key

// What the backend takes when a spool limit is not set: the largest job it keeps, and the free
// space it leaves on the spool's disk. The backend (src/backend/lintora.cpp) takes them from here;
// bexomer-common.sh holds the same.
inline constexpr const char* kDefaultSpoolMaxJobMB = "256";
inline constexpr const char* kDefaultSpoolMinFreeMB = "1024";

}  // namespace bx::settings
