/*
 * Answers the bars' controllers by passing each question on: texts and settings to static calls of
 * CMainAppControl, the device's name and state to its global object, the login name to the back
 * end, and history lines to StatusHistory.
 */
#include "pages/sidebar/bar_host.h"

#include "backend/zevr_account.h"
#include "shell/main_app_control.h"

std::u16string CBarShellHost::Translate(const std::u16string& key)
{
    return CMainAppControl::TranslateText(key, 0);
}

std::u16string CBarShellHost::TranslateById(uint32_t id)
{
    return CMainAppControl::TranslateTextById(id, 0);
}

std::u16string CBarShellHost::GetConnectedDeviceName()
{
    // While there is no global object the name is empty, and GetDeviceConnected likewise answers
    // false.
    return g_pMainAppControl != nullptr ? g_pMainAppControl->GetConnectedDeviceName() : std::u16string();
}

bool CBarShellHost::GetDeviceConnected()
{
    return g_pMainAppControl != nullptr && g_pMainAppControl->GetDeviceConnected();
}

std::u16string CBarShellHost::GetUserName()
{
    // The back end keeps the name of the user its login took over.
    return std::u16string(ZEVR_GetUserLoginName().c_str());
}

bool CBarShellHost::GetConfigBool(const char* section, const char* key, bool def)
{
    return CMainAppControl::GetConfigBool(section, key, def);
}

void CBarShellHost::AppendStatusHistory(const std::u16string& text)
{
    StatusHistory::Append(text);
}
