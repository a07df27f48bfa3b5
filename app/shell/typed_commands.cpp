// The typed commands of the main frame: words typed anywhere in the main
// window, recognised in the newest keys of a buffer of at most 20.
#include <memory>

#include "backend/ipackage_state_manager.h"
#include "backend/zevr_account.h"
#include "backend/zevr_events.h"
#include "backend/zevr_shell.h"
#include "baselib/debugtools/debug_logger.h"
#include "baselib/lumcore/autogcom.h"
#include "baselib/lumcore/irootdir_factory.h"
#include "baselib/text/format.h"
#include "shell/config_keys.h"
#include "shell/localization.h"
#include "shell/main_app_control.h"
#include "shell/main_frame.h"
#include "ui/shell.h"

namespace
{
// A word longer than this could never match, because OnTypedKey drops the oldest key beyond 20;
// the longest word in the table, REFRESHRIGHTS, has 13 letters.
constexpr size_t kKeyBufferSize = 20;
// Empty until SetInstallListValidator is called; ValidateInstallList tests for that and then does
// nothing.
std::function<void()> g_validateInstallList;

std::u16string ErrorTitle()
{
    return ConfigString("branding", "error_title");
}

// Every occurrence of what in text replaced by with.
void ReplaceAll(std::u16string& text, const std::u16string& what, const std::u16string& with)
{
    // The search resumes behind the inserted text, because with may itself contain what: "&"
    // becomes "\n&&", and a search from the same place would find the new ampersand again and
    // never end. what must not be empty, since an empty string is found at every position.
    for (size_t at = text.find(what); at != std::u16string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}
} // namespace

void CMainFrame::SetInstallListValidator(std::function<void()> validate)
{
    g_validateInstallList = std::move(validate);
}

const std::map<std::u16string, std::function<void()>>& CMainFrame::GetTypedCommands()
{
    // The table is built at the first call and kept in the frame; its actions capture this, so
    // they are valid only as long as the frame lives.
    if (m_commands.empty())
    {
        m_commands = {
            {u"VERSION", [this] { ShowVersion(); }},
            {u"REFRESHRIGHTS", [this] { RefreshRights(); }},
            {u"SHOWURLS", [this] { ShowUrls(); }},
            {u"INSTALLLIST", [this] { ValidateInstallList(); }},
            {u"SHOWHISTORY", [this] { ShowHistoryCommand(); }},
            {u"SHOWERROR", [this] { ShowErrorReport(); }},
            {u"SKINZEV", [this] { SwitchToMakerSkin(); }},
            {u"TESTLUA", [this] { RunTestScript(); }},
            {u"GETALLLANG", [this] { GetAllLanguages(); }},
            {u"CHECKSUM", [this] { CopyChecksumList(); }},
        };
    }
    return m_commands;
}

void CMainFrame::OnTypedKey(char16_t key)
{
    // Fetched before the key is stored, though only the loop needs it; the buffer then takes the
    // key and sheds its oldest one, so it never holds more than 20 after this step.
    const auto& commands = GetTypedCommands();
    m_keys.push_back(key);
    if (m_keys.size() > kKeyBufferSize)
        m_keys.pop_front();
    // The buffer stays: the next key no longer ends the word.
    for (const auto& [word, action] : commands)
    {
        // Must come before the comparison: with fewer keys than letters, end() minus the word's
        // size would point before the start of the buffer.
        if (word.size() > m_keys.size())
            continue;
        // Compares the word with the newest keys only, so what was typed earlier does not matter:
        // after X, V, E, R, S, I, O, N the last seven keys spell VERSION and its action runs. The
        // match is exact, including case. No word in the table ends with another one, so one key
        // starts at most one action.
        if (std::equal(word.begin(), word.end(), m_keys.end() - std::ptrdiff_t(word.size())))
            action();
    }
}

void CMainFrame::ShowVersion()
{
    if (!g_pMainAppControl)
        return;
    // The version number is cast to int to agree with %d in the format.
    const std::u16string text =
        FormatToStd(u"Version: %d\n\nProduct Version: %s", int(g_pMainAppControl->GetVersionNumber()),
                    g_pMainAppControl->GetProductVersion());
    CMainAppControl::ShowInfoMessage(ErrorTitle(), text, false, false);
}

void CMainFrame::RefreshRights()
{
    ZEVR_FireEvent(nullptr, ZEV_EVENT_REFRESH_RIGHTS, 0, nullptr);
}

std::u16string CMainFrame::FormatUrlsText(const std::u16string& serviceUrl, const std::u16string& helpUrl)
{
    std::u16string text;
    const std::pair<const char16_t*, const std::u16string*> blocks[] = {{u"Service URL", &serviceUrl},
                                                                        {u"Help URL", &helpUrl}};
    // Breaks long addresses before each parameter, so that "x=1&y=2" is shown as "x=1", a new line
    // and "&&y=2". The ampersand is doubled because Windows-style texts take a single one as the
    // mark of a shortcut key. Neither replacement inserts the other's character, so their order
    // does not matter.
    for (const auto& [label, url] : blocks)
    {
        std::u16string shown = *url;
        ReplaceAll(shown, u"&", u"\n&&");
        ReplaceAll(shown, u"@", u"\n@");
        text += std::u16string(label) + u": '" + shown + u"'\n\n";
    }
    return text;
}

void CMainFrame::ShowUrls()
{
    WSTRING service, help;
    // Stays in the text when the service address cannot be had, so the box still opens and shows
    // the failure in its place.
    std::u16string serviceText = u"[ERROR]";
    if (!ZEVR_GetServiceUrl(service).Failed())
        serviceText = service.c_str();
    ZEVR_GetHelpUrl(help);
    CMainAppControl::ShowInfoMessage(u"Currently used URLs", FormatUrlsText(serviceText, help.c_str()), false,
                                     false);
}

void CMainFrame::ValidateInstallList()
{
    if (g_validateInstallList)
        g_validateInstallList();
}

void CMainFrame::ShowHistoryCommand()
{
    ZEVR_FireEvent(nullptr, ZEV_EVENT_HISTORY_COMMAND, 0, nullptr);
}

void CMainFrame::ShowErrorReport()
{
    ZEVR_FireEvent(nullptr, ZEV_EVENT_SHOW_ERROR_REPORT, 0, nullptr);
}

void CMainFrame::SwitchToMakerSkin()
{
    SwitchSkin(u"skin\\zevskin.json");
}

void CMainFrame::RunTestScript()
{
    // The script engine runs without files, processes or loading, so a stray script can only compute.
    AUTOGCOM<IROOTDIR_FACTORY> factory;
    if (!factory)
        return;
    // The directory and the file are both owned here. root is declared first and so destroyed
    // last, which keeps the directory alive until the script has run and its file is released.
    std::unique_ptr<IROOTDIR> root(factory->OpenDirectory(WSTRING(u"."), 1, 0, 0));
    if (!root)
        return;
    std::unique_ptr<IROOT_FILE> file(factory->OpenFile(root.get(), UTF8_PATH(PATH(u"test.lua")), 1, 3));
    if (file)
        CMainAppControl::RunCoreScript(file.get());
}

void CMainFrame::GetAllLanguages()
{
    Localization::GetInstance().UpdatePacks(0);
}

void CMainFrame::CopyChecksumList()
{
    // Without a device the list is empty and the clipboard keeps what the user had there.
    std::u16string list;
    if (ZEVR_DeviceChecksumList(list).Failed() || list.empty())
        return;
    // A refused clipboard is only logged; the user gets no message.
    if (!SetClipboardText(CString(list.c_str())))
        DebugLog({"main", 3, __FILE__}, "The clipboard took no checksum list");
}

void CMainFrame::CheatStatusTest()
{
    CMainAppControl::ShowInfoMessage(ErrorTitle(), u"CHEAT_ZEVSTATUS", false, false);
}

void CMainFrame::PackagesTest()
{
    if (IPackageStateManager* packages = GetPackageStates())
        packages->DumpPackageList(0);
    CMainAppControl::ShowInfoMessage(u"PACKAGES TEST: ", u"Unencrypted package list dumped.", false, false);
}

void CMainFrame::RequestRestartTest()
{
    CMainAppControl::RequestRestart();
}

void CMainFrame::UpdateLanguagePacksTest()
{
    Localization::GetInstance().UpdatePacks(1);
}
