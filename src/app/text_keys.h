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
inline constexpr const char* InforInstallFail = "InforInstallFail";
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
    text::InforInstallFail,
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
});

}  // namespace bx::app
