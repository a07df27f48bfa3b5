#include "shell/vellicor_app.h"
#include "controls/accessible_names.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <future>
#include <thread>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFontDatabase>
#include <QStringList>

#include <sys/stat.h>
#include <unistd.h>

#include "backend/zevr_config.h"
#include "baselib/lumcore/gcom.h"
#include "framework/gcom_init.h"
#include "pages/framework/modal_dialog.h"
#include "pages/framework/page_control.h"
#include "shell/exit_steps.h"
#include "shell/localization.h"
#include "shell/main_app_control.h"
#include "shell/main_support.h"
#include "shell/module_exports.h"
#include "shell/shell_ui_port.h"
#include "shell/ui_port.h"
#include "skin/pellora_skin.h"
#include "skin/skin_resources.h"
#include "ui/htmlview.h"
#include "ui/kit.h"
#include "win32/registry_store.h"
#include "win32/utf8.h"

// The base library's box (baselib/platform/platform.h, whose result names clash with the window layer's).
int PlatformMessageBox(const char16_t* text, const char16_t* caption, unsigned type);
void SetMessageBoxReplacement(int (*replacement)(const char16_t*, const char16_t*, unsigned));
constexpr unsigned kBoxWarning = 0x30; // its MB_ICONWARNING

namespace
{

// The largest picture read ahead: the skin's pictures but its world maps
// (about 0.7 MB in all, most of which the first frame shows).
constexpr int kPreloadedPixels = 256 * 256;

std::string ToUtf8(const std::u16string& text)
{
    return utf::ToUtf8(text.data(), text.size());
}

// Any thread: the drain timer's message to a page's window (a dead window takes nothing).
void PostDrainTick(uintptr_t window)
{
    ::PostMessage(reinterpret_cast<HWND>(window), WM_TIMER, TIMER_PROCESS_EVENTS, 0);
}

} // namespace

// --- command line ---------------------------------------------------------------

void CVellicorCommandLineInfo::ParseParam(const char16_t* param, BOOL flag, BOOL last)
{
    const std::u16string word = param != nullptr ? param : u"";
    static const std::u16string kSkin = u"skin=";
    auto lower = [](char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c - u'A' + u'a') : c; };
    bool isSkin = flag && word.size() >= kSkin.size();
    for (size_t i = 0; isSkin && i < kSkin.size(); ++i)
        isSkin = lower(word[i]) == kSkin[i];
    if (isSkin)
    {
        m_skinFile = word.substr(kSkin.size());
        return;
    }
    CCommandLineInfo::ParseParam(param, flag, last);
}

// --- the application object -----------------------------------------------------

CVellicorApp::CVellicorApp() : CWinApp(u"Vellicor") {}

CVellicorApp::~CVellicorApp() = default;

bool CVellicorApp::ConfigFilesExist(const std::u16string& folder)
{
    std::u16string path = folder + u"skin\\defaultskin.json";
    for (char16_t& c : path)
    {
        if (c == u'\\')
            c = u'/';
    }
    struct stat info = {};
    return ::stat(ToUtf8(path).c_str(), &info) == 0;
}

std::u16string CVellicorApp::GetProgramFolder()
{
    const std::string path = GetOwnExecutablePath();
    const size_t slash = path.rfind('/');
    if (path.empty() || slash == std::string::npos)
        return {};
    const std::string folder = path.substr(0, slash + 1);
    return utf::ToUtf16(folder.data(), folder.size());
}

bool CVellicorApp::IsDebuggerPresent()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
    {
        if (line.compare(0, 10, "TracerPid:") == 0)
            return std::atoi(line.c_str() + 10) != 0;
    }
    return false;
}

BOOL CVellicorApp::InitApplication()
{
    if (!ConfigFilesExist(u""))
    {
        const std::u16string folder = GetProgramFolder();
        if (folder.empty() || !ConfigFilesExist(folder) || ::chdir(ToUtf8(folder).c_str()) != 0)
        {
            PlatformMessageBox(kConfigMissingText, m_pszAppName, 0);
            return FALSE;
        }
    }
    g_pRepository = GCOMInit();
    // The program is its own module host: the module's services come up with the repository.
    InitModule(g_pRepository);
    if (g_pMainSupport == nullptr)
        g_pMainSupport = new CMainSupport();
    CreatePopupLauncher();
    // The configuration first; what changes the user's folders and keys waits
    // until this process knows that it may run.
    const int debugMultiple = g_pMainSupport->LoadBackEndConfig();
    if (!MayRun(debugMultiple))
        return FALSE;
    // Open to later starts as soon as this one may run: they wait 4 s for it,
    // and the browser's start alone may take longer on a loaded machine.
    OpenHiddenWindow();
    // A settings store that is no database would refuse every write, so the
    // licence would be asked at every start: it is kept aside and the program
    // starts on fresh settings, and says so once it speaks the user's language.
    const std::string setAside = win32::RegistryStoreSetAsideIfUnreadable();
    // The browser's start is the start's longest wait (the UI thread waits for
    // its helper processes), so it comes first, as in a bare browser window; a
    // worker meanwhile reads the font list, finishes the back end's start
    // (language packs, engine key, old offline pages) and reads the skin with
    // its pictures (all but the map-sized ones), none of which needs a window.
    // The environment is made final before the worker runs: the browser's
    // start adds variables, and an added one could free the environment under
    // the worker's reading of it (a crash now and then on a loaded machine).
    CHtmlView::PrepareBrowserEnvironment();
    std::thread warmUp(
        [this]
        {
            QFontDatabase::families();
            g_pMainSupport->FinishBackEndStart();
            if (g_SkinResources != nullptr)
                return;
            m_startSkin = std::make_unique<PelloraSkin>(CSkinResources::ConfiguredSkinFile().c_str());
            for (const std::u16string& path : m_startSkin->GetImagePaths())
                CImageFile::Preload(path.c_str(), kPreloadedPixels);
        });
    CHtmlView::StartBrowser();
    warmUp.join();
    Localization::GetInstance().InstallToolkitTranslation();
    if (!setAside.empty())
    {
        const std::u16string text =
            std::u16string(CMainAppControl::TranslateText(u"The program's settings could not be read, so it starts "
                                                          u"with fresh settings. The unreadable file was kept as:")) +
            u"\n" + utf::ToUtf16(setAside.data(), setAside.size());
        PlatformMessageBox(text.c_str(), CMainAppControl::TranslateText(u"Warning"), kBoxWarning);
    }
    return TRUE;
}

bool CVellicorApp::MayRun(int debugMultiple)
{
    if (IsDebuggerPresent() && debugMultiple != 0)
        return true;
    if (!m_instanceGuard.IsOtherInstanceRunning())
        return true;
    return m_instanceGuard.MayStart();
}

BOOL CVellicorApp::InitInstance()
{
    if (g_SkinResources == nullptr)
        g_SkinResources = new CSkinResources(std::move(m_startSkin));
    OpenHiddenWindow();
    g_pMainSupport->DeleteWorkspaceKey();
    // A page's events reach its handlers once queued, not at its drain timer's next tick.
    CPageControl::SetDrainWake(&PostDrainTick);
    CWinApp::InitInstance();
    InstallAccessibleNames();
    SetRegistryKey(g_pMainSupport->GetRegistryRoot().c_str());

    CVellicorCommandLineInfo commandLine;
    ParseCommandLine(commandLine);
    std::u16string skinFile = commandLine.m_skinFile;
    if (skinFile.empty())
        skinFile = CMainAppControl::ReadSkinBeforeSelfUpdate();
    if (!skinFile.empty())
    {
        CMainAppControl::DeleteSkinBeforeSelfUpdate();
        if (g_Skin != nullptr)
            g_Skin->Load(skinFile.c_str());
        g_SkinResources->LoadFonts();
    }

    return CreateMainWindow(skinFile);
}

void CVellicorApp::OpenHiddenWindow()
{
    if (m_pHiddenWindowThread != nullptr)
        return;
    m_pHiddenWindowThread = new CHiddenWindow();
    if (!m_pHiddenWindowThread->Start(MakeMainFrameTarget()))
        m_instanceGuard.ServeWithoutWindow();
}

int CVellicorApp::ExitInstance()
{
    SetMainFrameReady(false);
    CloseFirstDocument();
    m_pMainWnd = nullptr;
    // Every thread the program started ends before it does: the model's
    // jobs (the registered exit steps) and the shell's checks, then the back
    // end's own threads, then the channel to other instances. They end on a
    // thread of their own while this one keeps answering: a job may be
    // waiting on the UI thread.
    RunExitReleaseSteps();
    std::atomic<bool> ended{false};
    std::thread ending(
        [&ended]
        {
            RunExitJoinSteps();
            if (g_pMainAppControl != nullptr)
                g_pMainAppControl->JoinWorkers();
            ZEVR_Shutdown();
            ended = true;
        });
    while (!ended)
    {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ending.join();
    if (m_pHiddenWindowThread != nullptr)
        m_pHiddenWindowThread->Stop();
    delete g_SkinResources;
    g_SkinResources = nullptr;
    CPageControl::SetDrainWake(nullptr);
    return CWinApp::ExitInstance();
}

void CVellicorApp::Restart()
{
    const std::u16string skin = g_pMainAppControl != nullptr ? g_pMainAppControl->GetStartupSkinFile() : u"";
    m_instanceGuard.Restart(skin, CMainAppControl::GetRuntimeDir());
}

void InstallMessageBox()
{
    SetMessageBoxReplacement(&ShowPlatformMessageBox);
}
