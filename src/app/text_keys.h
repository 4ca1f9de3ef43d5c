#pragma once

#include <array>
#include <string_view>

namespace bx::app {

// Every key of the localized string table that the program looks up, in one place.
namespace text {
inline constexpr const char* TitleUISave = "TitleUISave";
inline constexpr const char* TitleUIIstall = "TitleUIIstall";
inline constexpr const char* TitlePrinterDescriptionName = "TitlePrinterDescriptionName";
inline constexpr const char* TitleServerIPAddress = "TitleServerIPAddress";
inline constexpr const char* TitleServerPort = "TitleServerPort";
inline constexpr const char* TitleProxyIPAddress = "TitleProxyIPAddress";
inline constexpr const char* TitleProxyPort = "TitleProxyPort";
inline constexpr const char* TitleProxyUser = "TitleProxyUser";
inline constexpr const char* TitleProxyPasswd = "TitleProxyPasswd";
inline constexpr const char* TitleUID = "TitleUID";
inline constexpr const char* TitleHelp = "TitleHelp";
inline constexpr const char* TitleServerGroup = "TitleServerGroup";
inline constexpr const char* TitleProxyGroup = "TitleProxyGroup";
inline constexpr const char* TitleServerUseHttps = "TitleServerUseHttps";
inline constexpr const char* TitleProxyUseProxy = "TitleProxyUseProxy";
inline constexpr const char* TitleCheckButton = "TitleCheckButton";
inline constexpr const char* TitleCancleButton = "TitleCancleButton";
inline constexpr const char* TitleInstallButton = "TitleInstallButton";
inline constexpr const char* TitleSaveButton = "TitleSaveButton";
inline constexpr const char* WarnningTitleServerIP = "WarnningTitleServerIP";
inline constexpr const char* WarnningInforServerIP = "WarnningInforServerIP";
inline constexpr const char* WarnningTitleServerPort = "WarnningTitleServerPort";
inline constexpr const char* WarnningInforServerPort = "WarnningInforServerPort";
inline constexpr const char* WarnningTitleProxyPort = "WarnningTitleProxyPort";
inline constexpr const char* WarnningInforProxyPort = "WarnningInforProxyPort";
inline constexpr const char* WarnningTitleUIDPort = "WarnningTitleUIDPort";
inline constexpr const char* WarnningInforUIDPort = "WarnningInforUIDPort";
inline constexpr const char* SaveAlertTitle = "SaveAlertTitle";
inline constexpr const char* SaveAlertMsg = "SaveAlertMsg";
inline constexpr const char* SaveAlertButtonSave = "SaveAlertButtonSave";
inline constexpr const char* SaveAlertButtonUnSave = "SaveAlertButtonUnSave";
inline constexpr const char* ErrorTitle = "ErrorTitle";
inline constexpr const char* ErrorPleaseCheckSettings = "ErrorPleaseCheckSettings";
inline constexpr const char* ErrorTitleConnectSuccess = "ErrorTitleConnectSuccess";
inline constexpr const char* ErrorInforConnectSuccess = "ErrorInforConnectSuccess";
inline constexpr const char* InforInstallingDriver = "InforInstallingDriver";
inline constexpr const char* InforInstallSuccess = "InforInstallSuccess";
inline constexpr const char* TitlButtonFinish = "TitlButtonFinish";
inline constexpr const char* TitleHelpPage1 = "TitleHelpPage1";
inline constexpr const char* TitleHelpPage2 = "TitleHelpPage2";
inline constexpr const char* TitleHelpPage3 = "TitleHelpPage3";
inline constexpr const char* FileNameHelpPage1 = "FileNameHelpPage1";
inline constexpr const char* FileNameHelpPage2 = "FileNameHelpPage2";
inline constexpr const char* FileNameHelpPage3 = "FileNameHelpPage3";

// Beyond the layouts' own: the status line of a wait, and why a save failed ("%@" stands for the
// path or the script's message).
inline constexpr const char* WaitCheckingServer = "WaitCheckingServer";
inline constexpr const char* WaitAdministratorRights = "WaitAdministratorRights";
inline constexpr const char* SaveFailedTitle = "SaveFailedTitle";
inline constexpr const char* SaveFailedFileInTheWay = "SaveFailedFileInTheWay";
inline constexpr const char* SaveFailedWrite = "SaveFailedWrite";
inline constexpr const char* SaveFailedNoRights = "SaveFailedNoRights";
inline constexpr const char* SaveFailedScript = "SaveFailedScript";
// The one button of an alert that names none.
inline constexpr const char* AlertButtonOK = "AlertButtonOK";

// The preferences window, the menu bar, the About alert and the names screen readers speak
// ("%@" stands for a value filled in).
inline constexpr const char* PrefsWindowTitle = "PrefsWindowTitle";
inline constexpr const char* PrefsServerGroup = "PrefsServerGroup";
inline constexpr const char* PrefsCorpName = "PrefsCorpName";
inline constexpr const char* PrefsIPAddress = "PrefsIPAddress";
inline constexpr const char* PrefsPort = "PrefsPort";
inline constexpr const char* PrefsUseHttps = "PrefsUseHttps";
inline constexpr const char* PrefsTestServer = "PrefsTestServer";
inline constexpr const char* PrefsProxyGroup = "PrefsProxyGroup";
inline constexpr const char* PrefsUseProxy = "PrefsUseProxy";
inline constexpr const char* PrefsProxyUser = "PrefsProxyUser";
inline constexpr const char* PrefsProxyPassword = "PrefsProxyPassword";
inline constexpr const char* PrefsLocalServerGroup = "PrefsLocalServerGroup";
inline constexpr const char* PrefsUseLocalServer = "PrefsUseLocalServer";
inline constexpr const char* PrefsTestLocalServer = "PrefsTestLocalServer";
inline constexpr const char* PrefsServerPortTitle = "PrefsServerPortTitle";
inline constexpr const char* PrefsServerPortBlank = "PrefsServerPortBlank";
inline constexpr const char* PrefsProxyPortTitle = "PrefsProxyPortTitle";
inline constexpr const char* PrefsProxyPortBlank = "PrefsProxyPortBlank";
inline constexpr const char* PrefsLocalPortTitle = "PrefsLocalPortTitle";
inline constexpr const char* PrefsLocalPortBlank = "PrefsLocalPortBlank";
inline constexpr const char* PrefsLocalPortNot443 = "PrefsLocalPortNot443";
inline constexpr const char* PrefsConnectedTitle = "PrefsConnectedTitle";
inline constexpr const char* PrefsServerConnected = "PrefsServerConnected";
inline constexpr const char* PrefsLocalServerConnected = "PrefsLocalServerConnected";
inline constexpr const char* PrefsNotConnectedTitle = "PrefsNotConnectedTitle";
inline constexpr const char* PrefsServerNotConnected = "PrefsServerNotConnected";
inline constexpr const char* PrefsLocalServerNotConnected = "PrefsLocalServerNotConnected";
inline constexpr const char* PrefsInstallRunningTitle = "PrefsInstallRunningTitle";
inline constexpr const char* PrefsInstallRunning = "PrefsInstallRunning";
inline constexpr const char* MenuFile = "MenuFile";
inline constexpr const char* MenuPreferences = "MenuPreferences";
inline constexpr const char* MenuQuit = "MenuQuit";
inline constexpr const char* MenuHelp = "MenuHelp";
inline constexpr const char* MenuAbout = "MenuAbout";
inline constexpr const char* AboutNameInstaller = "AboutNameInstaller";
inline constexpr const char* AboutNameSettings = "AboutNameSettings";
inline constexpr const char* AboutVersion = "AboutVersion";
inline constexpr const char* AboutServer = "AboutServer";
inline constexpr const char* AboutNoServer = "AboutNoServer";
inline constexpr const char* SpokenPrinterName = "SpokenPrinterName";
inline constexpr const char* SpokenServerName = "SpokenServerName";
inline constexpr const char* SpokenServerAddressPart = "SpokenServerAddressPart";
inline constexpr const char* SpokenServerPort = "SpokenServerPort";
inline constexpr const char* SpokenProxyAddressPart = "SpokenProxyAddressPart";
inline constexpr const char* SpokenProxyPort = "SpokenProxyPort";
inline constexpr const char* SpokenProxyUserName = "SpokenProxyUserName";
inline constexpr const char* SpokenProxyPassword = "SpokenProxyPassword";
inline constexpr const char* SpokenPrintUserID = "SpokenPrintUserID";
inline constexpr const char* SpokenCorpName = "SpokenCorpName";
inline constexpr const char* SpokenLocalServerAddressPart = "SpokenLocalServerAddressPart";
inline constexpr const char* SpokenLocalServerPort = "SpokenLocalServerPort";
inline constexpr const char* SpokenInstallProgress = "SpokenInstallProgress";

// The help window's own texts: its title, its buttons, and what each page's picture shows, for
// screen readers.
inline constexpr const char* TitleHelpWindow = "TitleHelpWindow";
inline constexpr const char* TitleLastPageButton = "TitleLastPageButton";
inline constexpr const char* TitleNextPageButton = "TitleNextPageButton";
inline constexpr const char* TitleCloseHelpButton = "TitleCloseHelpButton";
inline constexpr const char* DescriptionHelpPage1 = "DescriptionHelpPage1";
inline constexpr const char* DescriptionHelpPage2 = "DescriptionHelpPage2";
inline constexpr const char* DescriptionHelpPage3 = "DescriptionHelpPage3";

// The QR sign-in window and its opener in the preferences window ("%@" stands for a value
// filled in; the Chinese texts are the window's fixed ones).
inline constexpr const char* QRWindowTitle = "QRWindowTitle";
inline constexpr const char* QRScanPrompt = "QRScanPrompt";
inline constexpr const char* QRScanAgainButton = "QRScanAgainButton";
inline constexpr const char* QRConfirmButton = "QRConfirmButton";
inline constexpr const char* QRSignedInUser = "QRSignedInUser";
inline constexpr const char* QRLoginFailed = "QRLoginFailed";
inline constexpr const char* QRRescanButton = "QRRescanButton";
inline constexpr const char* WaitLoadingSignInPage = "WaitLoadingSignInPage";
inline constexpr const char* SpokenSignInPage = "SpokenSignInPage";
inline constexpr const char* SpokenDingUID = "SpokenDingUID";
inline constexpr const char* SpokenSignedInUser = "SpokenSignedInUser";
inline constexpr const char* PrefsScanQRCode = "PrefsScanQRCode";
inline constexpr const char* PrefsSignedInUser = "PrefsSignedInUser";
inline constexpr const char* PrefsDingUID = "PrefsDingUID";
// The box around the sign-in in the preferences window's second column.
inline constexpr const char* PrefsSignInGroup = "PrefsSignInGroup";

// The command line: its usage, its errors and the unattended runs' progress ("%@" stands for a
// value filled in).
inline constexpr const char* CliUsageInstaller = "CliUsageInstaller";
inline constexpr const char* CliUsageSettings = "CliUsageSettings";
inline constexpr const char* CliUnknownOption = "CliUnknownOption";
inline constexpr const char* CliMissingValue = "CliMissingValue";
inline constexpr const char* CliConfigWithoutUnattended = "CliConfigWithoutUnattended";
inline constexpr const char* CliConfigRequired = "CliConfigRequired";
inline constexpr const char* CliNoSuchFile = "CliNoSuchFile";
inline constexpr const char* CliPresetUnreadable = "CliPresetUnreadable";
inline constexpr const char* CliPresetNotSettings = "CliPresetNotSettings";
inline constexpr const char* CliPresetReadableByOthers = "CliPresetReadableByOthers";
inline constexpr const char* CliPresetNotTrusted = "CliPresetNotTrusted";
inline constexpr const char* CliSettingsFrom = "CliSettingsFrom";
inline constexpr const char* CliSettingsSaved = "CliSettingsSaved";
inline constexpr const char* CliNoAdministratorRights = "CliNoAdministratorRights";

// The local server test's status line, the failed code exchange, and why a privileged script
// failed: the reasons fill "%@" of "SaveFailedScript" and "InforInstallFailBecause".
inline constexpr const char* WaitCheckingLocalServer = "WaitCheckingLocalServer";
inline constexpr const char* QRExchangeFailed = "QRExchangeFailed";
inline constexpr const char* InforInstallFailBecause = "InforInstallFailBecause";
inline constexpr const char* ScriptFailureCancelled = "ScriptFailureCancelled";
inline constexpr const char* ScriptFailureNotAuthorized = "ScriptFailureNotAuthorized";
inline constexpr const char* ScriptFailureCannotRun = "ScriptFailureCannotRun";
inline constexpr const char* ScriptFailureArguments = "ScriptFailureArguments";
inline constexpr const char* ScriptFailureNotRoot = "ScriptFailureNotRoot";
inline constexpr const char* ScriptFailureSettingsFileMissing = "ScriptFailureSettingsFileMissing";
inline constexpr const char* ScriptFailureFileInTheWay = "ScriptFailureFileInTheWay";
inline constexpr const char* ScriptFailurePreferencesCopy = "ScriptFailurePreferencesCopy";
inline constexpr const char* ScriptFailureDriverFiles = "ScriptFailureDriverFiles";
inline constexpr const char* ScriptFailurePrintingSystem = "ScriptFailurePrintingSystem";
inline constexpr const char* ScriptFailureQueue = "ScriptFailureQueue";
inline constexpr const char* ScriptFailureDriverInstall = "ScriptFailureDriverInstall";
inline constexpr const char* ScriptFailureOther = "ScriptFailureOther";
// --uninstall: what it removed or kept, a line each.
inline constexpr const char* CliUninstallAlone = "CliUninstallAlone";
inline constexpr const char* CliUninstalling = "CliUninstalling";
inline constexpr const char* CliRemovedQueue = "CliRemovedQueue";
inline constexpr const char* CliRemovedBackend = "CliRemovedBackend";
inline constexpr const char* CliRemovedSpool = "CliRemovedSpool";
inline constexpr const char* CliRemovedState = "CliRemovedState";
inline constexpr const char* CliRemovedSystemPreferences = "CliRemovedSystemPreferences";
inline constexpr const char* CliRemovedUserPreferences = "CliRemovedUserPreferences";
inline constexpr const char* CliRestoredDefault = "CliRestoredDefault";
inline constexpr const char* CliKeptJobs = "CliKeptJobs";
inline constexpr const char* CliJobsWait = "CliJobsWait";
inline constexpr const char* CliUninstalled = "CliUninstalled";
inline constexpr const char* CliUninstallFailed = "CliUninstallFailed";
}  // namespace text

inline constexpr auto kAllTextKeys = std::to_array<std::string_view>({
    text::TitleUISave,
    text::TitleUIIstall,
    text::TitlePrinterDescriptionName,
    text::TitleServerIPAddress,
    text::TitleServerPort,
    text::TitleProxyIPAddress,
    text::TitleProxyPort,
    text::TitleProxyUser,
    text::TitleProxyPasswd,
    text::TitleUID,
    text::TitleHelp,
    text::TitleServerGroup,
    text::TitleProxyGroup,
    text::TitleServerUseHttps,
    text::TitleProxyUseProxy,
    text::TitleCheckButton,
    text::TitleCancleButton,
    text::TitleInstallButton,
    text::TitleSaveButton,
    text::WarnningTitleServerIP,
    text::WarnningInforServerIP,
    text::WarnningTitleServerPort,
    text::WarnningInforServerPort,
    text::WarnningTitleProxyPort,
    text::WarnningInforProxyPort,
    text::WarnningTitleUIDPort,
    text::WarnningInforUIDPort,
    text::SaveAlertTitle,
    text::SaveAlertMsg,
    text::SaveAlertButtonSave,
    text::SaveAlertButtonUnSave,
    text::ErrorTitle,
    text::ErrorPleaseCheckSettings,
    text::ErrorTitleConnectSuccess,
    text::ErrorInforConnectSuccess,
    text::InforInstallingDriver,
    text::InforInstallSuccess,
    text::TitlButtonFinish,
    text::TitleHelpPage1,
    text::TitleHelpPage2,
    text::TitleHelpPage3,
    text::FileNameHelpPage1,
    text::FileNameHelpPage2,
    text::FileNameHelpPage3,
    text::WaitCheckingServer,
    text::WaitAdministratorRights,
    text::SaveFailedTitle,
    text::SaveFailedFileInTheWay,
    text::SaveFailedWrite,
    text::SaveFailedNoRights,
    text::SaveFailedScript,
    text::AlertButtonOK,

    text::PrefsWindowTitle,
    text::PrefsServerGroup,
    text::PrefsCorpName,
    text::PrefsIPAddress,
    text::PrefsPort,
    text::PrefsUseHttps,
    text::PrefsTestServer,
    text::PrefsProxyGroup,
    text::PrefsUseProxy,
    text::PrefsProxyUser,
    text::PrefsProxyPassword,
    text::PrefsLocalServerGroup,
    text::PrefsUseLocalServer,
    text::PrefsTestLocalServer,
    text::PrefsServerPortTitle,
    text::PrefsServerPortBlank,
    text::PrefsProxyPortTitle,
    text::PrefsProxyPortBlank,
    text::PrefsLocalPortTitle,
    text::PrefsLocalPortBlank,
    text::PrefsLocalPortNot443,
    text::PrefsConnectedTitle,
    text::PrefsServerConnected,
    text::PrefsLocalServerConnected,
    text::PrefsNotConnectedTitle,
    text::PrefsServerNotConnected,
    text::PrefsLocalServerNotConnected,
    text::PrefsInstallRunningTitle,
    text::PrefsInstallRunning,
    text::MenuFile,
    text::MenuPreferences,
    text::MenuQuit,
    text::MenuHelp,
    text::MenuAbout,
    text::AboutNameInstaller,
    text::AboutNameSettings,
    text::AboutVersion,
    text::AboutServer,
    text::AboutNoServer,
    text::SpokenPrinterName,
    text::SpokenServerName,
    text::SpokenServerAddressPart,
    text::SpokenServerPort,
    text::SpokenProxyAddressPart,
    text::SpokenProxyPort,
    text::SpokenProxyUserName,
    text::SpokenProxyPassword,
    text::SpokenPrintUserID,
    text::SpokenCorpName,
    text::SpokenLocalServerAddressPart,
    text::SpokenLocalServerPort,
    text::SpokenInstallProgress,

    text::TitleHelpWindow,
    text::TitleLastPageButton,
    text::TitleNextPageButton,
    text::TitleCloseHelpButton,
    text::DescriptionHelpPage1,
    text::DescriptionHelpPage2,
    text::DescriptionHelpPage3,

    text::QRWindowTitle,
    text::QRScanPrompt,
    text::QRScanAgainButton,
    text::QRConfirmButton,
    text::QRSignedInUser,
    text::QRLoginFailed,
    text::QRRescanButton,
    text::WaitLoadingSignInPage,
    text::SpokenSignInPage,
    text::SpokenDingUID,
    text::SpokenSignedInUser,
    text::PrefsScanQRCode,
    text::PrefsSignedInUser,
    text::PrefsDingUID,
    text::PrefsSignInGroup,
    text::CliUsageInstaller,
    text::CliUsageSettings,
    text::CliUnknownOption,
    text::CliMissingValue,
    text::CliConfigWithoutUnattended,
    text::CliConfigRequired,
    text::CliNoSuchFile,
    text::CliPresetUnreadable,
    text::CliPresetNotSettings,
    text::CliPresetReadableByOthers,
    text::CliPresetNotTrusted,
    text::CliSettingsFrom,
    text::CliSettingsSaved,
    text::CliNoAdministratorRights,

    text::WaitCheckingLocalServer,
    text::QRExchangeFailed,
    text::InforInstallFailBecause,
    text::ScriptFailureCancelled,
    text::ScriptFailureNotAuthorized,
    text::ScriptFailureCannotRun,
    text::ScriptFailureArguments,
    text::ScriptFailureNotRoot,
    text::ScriptFailureSettingsFileMissing,
    text::ScriptFailureFileInTheWay,
    text::ScriptFailurePreferencesCopy,
    text::ScriptFailureDriverFiles,
    text::ScriptFailurePrintingSystem,
    text::ScriptFailureQueue,
    text::ScriptFailureDriverInstall,
    text::ScriptFailureOther,
    text::CliUninstallAlone,
    text::CliUninstalling,
    text::CliRemovedQueue,
    text::CliRemovedBackend,
    text::CliRemovedSpool,
    text::CliRemovedState,
    text::CliRemovedSystemPreferences,
    text::CliRemovedUserPreferences,
    text::CliRestoredDefault,
    text::CliKeptJobs,
    text::CliJobsWait,
    text::CliUninstalled,
    text::CliUninstallFailed,
});

}  // namespace bx::app
