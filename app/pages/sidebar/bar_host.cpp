#include "pages/sidebar/bar_host.h"

#include <deque>
#include <mutex>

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

namespace
{
struct HISTORY
{
    std::mutex lock;
    std::deque<std::u16string> lines;
};
HISTORY& History()
{
    static HISTORY history;
    return history;
}
} // namespace

void StatusHistory::Append(const std::u16string& line)
{
    HISTORY& history = History();
    std::lock_guard<std::mutex> hold(history.lock);
    history.lines.push_back(line);
    while (history.lines.size() > kMaxLines)
        history.lines.pop_front();
}

std::u16string StatusHistory::GetText()
{
    HISTORY& history = History();
    std::lock_guard<std::mutex> hold(history.lock);
    std::u16string text;
    for (const std::u16string& line : history.lines)
        text += line + u"\n";
    return text;
}

size_t StatusHistory::GetLineCount()
{
    HISTORY& history = History();
    std::lock_guard<std::mutex> hold(history.lock);
    return history.lines.size();
}

void StatusHistory::Clear()
{
    HISTORY& history = History();
    std::lock_guard<std::mutex> hold(history.lock);
    history.lines.clear();
}
