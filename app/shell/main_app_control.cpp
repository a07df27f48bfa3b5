// CMainAppControl: the object, the start of the back end, its subscriptions,
// the pending operations and the shared state.
#include "shell/main_app_control.h"

#include <sys/utsname.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <mutex>

#include "backend/ipackage_state_manager.h"
#include "backend/zev_event_hub.h"
#include "backend/zevr.h"
#include "backend/zevr_account.h"
#include "backend/zevr_config.h"
#include "backend/zevr_device.h"
#include "backend/zevr_shell.h"
#include "backend/zevr_update.h"
#include "baselib/callbacks/member_functor.h"
#include "baselib/debugtools/assert.h"
#include "baselib/debugtools/debug_logger.h"
#include "baselib/debugtools/profiler.h"
#include "baselib/lumcore/autogcom.h"
#include "baselib/lumcore/ilumcore_proxy.h"
#include "baselib/lumcore/irk_config.h"
#include "baselib/lumcore/irk_session.h"
#include "baselib/lumcore/irootdir_factory.h"
#include "baselib/text/format.h"
#include "baselib/text/wchar16.h"
#include "registry/iregistry.h"
#include "shell/build_version.h"
#include "shell/config_keys.h"
#include "shell/localization.h"
#include "shell/main_support.h"
#include "shell/string_resources.h"
#include "shell/ui_port.h"
#include "ui/menu.h"

// Brings the back end up in stages and then links it to the windows. The start loads the
// configuration first, because the engine key's path comes from it, and then the localisation, the
// key migration and the removal of old pages. Subscribe binds the handlers to the hub, and
// ZEV_EVENT_UI_READY leads to OnUIInited, which initializes the back end and then announces it
// with two events. Values shared between threads are atomic or have a mutex of their own, while
// dialogs and window state go through the UI port.
CMainAppControl* g_pMainAppControl = nullptr;

namespace
{

// The default ends in a backslash and MigrateEngineKey appends a subkey name directly, so a
// configured path needs the closing backslash too.
std::u16string EngineKey()
{
    return CMainAppControl::GetConfigString("registry", "regpath_engine_full",
                                            u"Software\\Quorvex\\engine\\");
}

// A DWORD of the engine key, or def when it cannot be read.
uint32_t ReadEngineDword(const char16_t* name, uint32_t def)
{
    // Preset to def, so the caller still gets its default when there is no registry object.
    DWORD value = def;
    AUTOGCOM<IREGISTRY> registry;
    if (registry)
        registry->GetDWORD(EngineKey().c_str(), name, &value);
    return value;
}

// The value of one "KEY=value" line of /etc/os-release, quotes taken off.
std::string OsReleaseValue(const std::string& key)
{
    std::ifstream file("/etc/os-release");
    std::string line;
    while (std::getline(file, line))
    {
        // The "=" is part of the comparison so that a longer key with the same beginning does not
        // match: "VERSION" is compared as "VERSION=" and passes over "VERSION_ID=12". A file that
        // cannot be opened gives no lines and ends in the empty string.
        if (line.compare(0, key.size() + 1, key + "=") != 0)
            continue;
        std::string value = line.substr(key.size() + 1);
        // Quotes come off only as a matching pair. The length test keeps a lone quote from
        // counting as both ends and the length size - 2 from wrapping below zero; a quoted value
        // of 9 characters keeps the 7 in between.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return std::string();
}

std::u16string OrDefault(const std::string& value, const char16_t* def)
{
    return value.empty() ? std::u16string(def) : ToWideText(value);
}

} // namespace

CMainAppControl::CMainAppControl() : mHub(std::make_unique<ZEV_EVENT_HUB>())
{
    RegisterShellStrings();
    const BUILD_VERSION& version = GetBuildVersion();
    // Build 1234 gives 2000001234. OnUIInited logs the number as a signed int, which holds it up
    // to build 147483647.
    mVersionNumber = 2000000000u + version.build;
    mProductVersion = version.wideText;
    ZEVR_SetProgramVersion(version.major, version.minor, version.patch);
}

CMainAppControl::~CMainAppControl()
{
    // The subscriptions go first, because the hub's functors point to this object. The workers are
    // joined next, since destroying a std::thread that is still joinable terminates the process.
    mHub->UnsubscribeAll(1);
    JoinWorkers();
}

void CMainAppControl::JoinWorkers()
{
    {
        // Taking and releasing the lock waits for a thread that is inside a section guarded by it.
        // It is not held during the join, where a worker needing the same lock could never finish.
        std::lock_guard<std::mutex> lock(mUpdateLock);
    }
    // A thread that was never started or is already joined is not joinable, so JoinWorkers may be
    // called again, as the destructor does after a normal end.
    if (mUpdateThread.joinable())
        mUpdateThread.join();
    if (mFolderCheckThread.joinable())
        mFolderCheckThread.join();
}

int CMainAppControl::InitBackEnd()
{
    const int debugMultiple = LoadBackEndConfig();
    FinishBackEndStart();
    // Comes last because it works from the active pack, which the Load in FinishBackEndStart has
    // chosen. It also ties InitBackEnd to the UI thread.
    Localization::GetInstance().InstallToolkitTranslation();
    return debugMultiple;
}

int CMainAppControl::LoadBackEndConfig()
{
    ZEVR_LoadConfig();
    ZEVR_LoadAreaConfig();
    ZEVR_Rk2SupInit(0);
    // Read after the configuration is loaded, since EngineKey asks the configuration for the path.
    // A missing value gives 0.
    return int(ReadEngineDword(u"debug_multiple", 0));
}

void CMainAppControl::FinishBackEndStart()
{
    // Runs on a worker at the program's start: the toolkit's translation is
    // installed by the caller, on the UI thread (it sends events to every
    // window and its translator belongs to the thread that made it).
    Localization::GetInstance().Load(u"config\\localization\\");
    MigrateEngineKey();
    RemoveOfflinePages();
}

bool CMainAppControl::MigrateEngineKey()
{
    const std::u16string key = EngineKey();
    AUTOGCOM<IREGISTRY> registry;
    // False means either that there is no registry or that the versions agree; in both cases
    // nothing is copied or deleted.
    if (!registry || !registry->MachineVersionDiffers(key.c_str()))
        return false;
    registry->CopyMachineToUser(key.c_str());
    char16_t url[260] = {};
    // Only a service_url naming "quorvex", in upper or lower case, is dropped after the copy,
    // together with the value of that name under "services". Any other configured service stays as
    // it was copied.
    if (registry->GetString(key.c_str(), u"service_url", url, 260) && _wcsicmp(url, u"quorvex") == 0)
    {
        registry->DeleteValue(key.c_str(), u"service_url");
        registry->DeleteValue((key + u"services\\").c_str(), u"quorvex");
    }
    return true;
}

void CMainAppControl::RemoveOfflinePages()
{
    const std::u16string working = GetWorkingDir();
    AUTOGCOM<IROOTDIR_FACTORY> factory;
    if (!factory || working.empty())
        return;
    // The unique_ptr owns the opened folder, as the one below owns the listing, so each early
    // return releases what was obtained so far.
    std::unique_ptr<IROOTDIR> root(factory->OpenDirectory(WSTRING(working.c_str()), 1, 0, 0));
    if (!root)
        return;
    std::unique_ptr<DIR_LISTING> pages(root->Enumerate(UTF8_PATH(PATH(u"html")), CSTRING("??_????")));
    if (!pages)
        return;
    // The paths are handed to the root that made the listing, not to a root opened on "html".
    for (const DIR_ENTRY& page : *pages)
        root->DeleteEntry(UTF8_PATH(page.relativePath));
}

bool CMainAppControl::CheckFirstStart()
{
    // The default of 1 makes a missing value count as agreed, so the dialog appears only for a
    // stored 0. A refusal writes nothing, and the next start asks again.
    if (ReadEngineDword(u"eula_ok", 1) != 0)
        return true;
    if (GetUiPort().ShowEula(0) != 1)
        return false;
    AUTOGCOM<IREGISTRY> registry;
    if (registry)
        registry->SetDWORD(EngineKey().c_str(), u"eula_ok", 1);
    return true;
}

void CMainAppControl::DeleteWorkspaceKey()
{
    CString title;
    AfxLoadString(IDS_APP_TITLE, title);
    const std::u16string root = GetConfigString("registry", "regpath_pellora_root", u"quorvex\\pellora");
    // With the default root the key is "Software\quorvex\pellora\" followed by the application
    // title. DeleteTree takes everything below it as well.
    const std::u16string key = u"Software\\" + root + u"\\" + std::u16string(title.c_str());
    AUTOGCOM<IREGISTRY> registry;
    if (registry)
        registry->DeleteTree(key.c_str());
}

void CMainAppControl::Subscribe()
{
    ZEV_EVENT_HUB& hub = *mHub;
    // Each functor holds this object's plain pointer, so the object must outlive its
    // subscriptions. Several events share one handler, which can tell them apart only by the id it
    // receives.
    auto on = [&](ZEVEventType id, ZEVSTATUS (CMainAppControl::*handler)(ZEVEventType, intptr_t, uintptr_t))
    { hub.Subscribe(nullptr, id, MakeMemberFunctor(this, handler), false); };
    on(ZEV_EVENT_DEVICE_INFO_READY, &CMainAppControl::OnDeviceInfoReady);
    on(ZEV_EVENT_DEVICE_CONNECTED, &CMainAppControl::OnConnect);
    on(ZEV_EVENT_DEVICE_DISCONNECTED, &CMainAppControl::OnDeviceDisconnected);
    on(ZEV_EVENT_POTENTIAL_SOFTWARE_FOUND, &CMainAppControl::OnPotentialSoftwareFound);
    on(ZEV_EVENT_DEVICE_CHANGED, &CMainAppControl::OnDeviceChange);
    on(ZEV_EVENT_DEVICE_READY, &CMainAppControl::OnDeviceChange);
    on(ZEV_EVENT_DEVICE_CONTENT_CHANGED, &CMainAppControl::OnDeviceChange);
    on(ZEV_EVENT_DEVICE_CONTENT_READY, &CMainAppControl::OnDeviceContentReady);
    on(ZEV_EVENT_CONTENT_LIST_READY, &CMainAppControl::OnDeviceContentReady);
    on(ZEV_EVENT_DVD_CHANGED, &CMainAppControl::OnDVDChanged);
    on(ZEV_EVENT_UI_READY, &CMainAppControl::OnUIInited);
}

void CMainAppControl::Unsubscribe()
{
    // Dropped before the disc scan call, so that an event raised by it no longer reaches the
    // handlers here.
    mHub->UnsubscribeAll(1);
    ZEVR_DVD_Scan(0);
    Profiler::GetInstance().Report();
}

ZEVSTATUS CMainAppControl::OnDeviceInfoReady(ZEVEventType, intptr_t, uintptr_t)
{
    return ZEVSTATUS_SYSTEM_SUCCESS;
}

std::u16string CMainAppControl::GetOperatingSystemText()
{
    struct utsname names = {};
    // When uname fails, each of its three parts takes its own placeholder, so the text keeps its
    // shape. Without PRETTY_NAME and with release 6.1.0, machine x86_64 and version "#1 SMP" the
    // result is "Linux , build: 6.1.0.x86_64 (#1 SMP)".
    const bool haveNames = ::uname(&names) == 0;
    const std::u16string product = OrDefault(OsReleaseValue("PRETTY_NAME"), u"Linux");
    const std::u16string version = OrDefault(haveNames ? names.release : "", u"?.?");
    const std::u16string build = OrDefault(haveNames ? names.machine : "", u"????");
    const std::u16string label = OrDefault(haveNames ? names.version : "", u"NO BUILD LABEL!!");
    return product + u" " + u", build: " + version + u"." + build + u" (" + label + u")";
}

bool CMainAppControl::IsLiveService(const std::u16string& configured, const std::u16string& serviceUrl,
                                    const std::u16string& liveUrl)
{
    if (configured.empty() || configured == u"embedded")
        return true;
    // Takes off all closing slashes, so "host/" and "host//" both equal "host". The rest is
    // compared exactly, including upper and lower case.
    auto bare = [](std::u16string url)
    {
        while (!url.empty() && url.back() == u'/')
            url.pop_back();
        return url;
    };
    return bare(serviceUrl) == bare(liveUrl);
}

// The order matters: the back end is initialized before its logger, and the logger is ready before
// the early missing keys are logged again. The error boxes for a failed folder move come before
// the two events that announce the back end.
ZEVSTATUS CMainAppControl::OnUIInited(ZEVEventType, intptr_t, uintptr_t)
{
    ProfilerScope scope("CMainDoc::OnUIInited");
    IUiPort& port = GetUiPort();
    port.SetWaitCursor(true);
    {
        ProfilerScope init("CMainDoc::OnUIInited: ZEVR_Initialize");
        ZEVR_Initialize(u"pellora");
    }
    ZEVR_InitLogger();
    {
        // LogEarlyMissingKeys works on the same lists that Translate fills, and other threads may
        // be translating at this moment.
        std::lock_guard<std::recursive_mutex> lock(GetTranslationLock());
        Localization::GetInstance().LogEarlyMissingKeys();
    }
    DebugLog({"main", 3, __FILE__}, "Current Pellora version is %ls (%d)", mProductVersion.c_str(),
             int(mVersionNumber));
    DebugLog({"main", 3, __FILE__}, "UI: %ls",
             GetConfigString("design", "skinfile", u"skin\\zevskin.json").c_str());

    WSTRING url;
    // When the address cannot be had, the title and the banner stay as they are and the start goes
    // on.
    if (ZEVR_GetServiceUrl(url).Succeeded())
    {
        const std::u16string serviceUrl(url.c_str());
        DebugLog({"main", 3, __FILE__}, "Service URL: %ls", serviceUrl.c_str());
        const std::u16string configured(
            ZEVR_GetConfigData("service", "url", RkStringVariant(u"embedded")).AsString().c_str());
        if (!IsLiveService(configured, serviceUrl, ConfigString("web", "live_url")))
        {
            port.SetDocumentTitle(serviceUrl);
            port.ShowServerBanner(serviceUrl);
        }
    }
    DebugLog({"main", 3, __FILE__}, "OS version : %ls", GetOperatingSystemText().c_str());

    {
        AUTOGCOM<IRK_SESSION> session;
        if (session)
            session->Start(ZEVR_GetChannel(), ZEVR_GetServiceUrl());
    }
    uint32_t coreVersion = 0;
    {
        AUTOGCOM<IRK_CONFIG> config;
        if (config)
        {
            config->Load();
            coreVersion = config->GetVersion();
        }
    }
    ZEVR_RestartDeviceManager();
    {
        std::lock_guard<std::mutex> lock(mCoreVersionLock);
        // The high 16 bits are the major and the low 16 bits the minor number, and the last "d" is
        // a literal letter: 0x00040007 gives "4.7d". Without a configuration object the version
        // stays 0 and the text is "0.0d".
        mCoreVersion = FormatToStd(u"%d.%dd", int(coreVersion >> 16), int(coreVersion & 0xFFFF));
    }
    StartUpdateCheck();

    if (ZEVR_CheckWorkingDirectory() == 0)
        ShowErrorMessage(TranslateText(u"Couldn't change working directory."),
                         TranslateText(u"An error has occurred during working directory transfer.\nWorking "
                                       u"directory has been restored to previous setting."));
    if (ZEVR_CheckBackupDirectory() == 0)
        ShowErrorMessage(
            TranslateText(u"Couldn't change backup directory."),
            TranslateText(u"An error has occurred during backup directory transfer.\nBackup directory "
                          u"has been restored to previous setting."));
    ZEVR_FireEvent(nullptr, ZEV_EVENT_BACKEND_STARTED, 0, nullptr);
    ZEVR_FireEvent(nullptr, ZEV_EVENT_SERVICE_READY, 0, nullptr);

    IPackageStateManager* manager = nullptr;
    ZEVR_GetAbstractionLayer(manager);
    // GetPackageStateManager gives null until this store, which comes after the two events, so its
    // callers must allow for null.
    mPackageStateManager.store(manager);
    port.SetWaitCursor(false);
    return ZEVSTATUS(0);
}

// --- pending operations ------------------------------------------------------

void CMainAppControl::IncPendingOperations()
{
    // After the final wait this lock is never released, so a late call blocks here instead of
    // starting new work.
    std::lock_guard<std::mutex> lock(mPendingLock);
    ++mPendingOperations;
}

void CMainAppControl::DecPendingOperations()
{
    std::lock_guard<std::mutex> lock(mPendingLock);
    // Each call must match one IncPendingOperations. The final wait looks for exactly 0, so a
    // count below zero would not end it.
    --mPendingOperations;
    if (mPendingOperations < 0)
        ASSERT_MSG(false, "This really shouldn't have happened!");
}

int CMainAppControl::WaitForPendingOperations(bool wait)
{
    if (!wait)
    {
        std::lock_guard<std::mutex> lock(mPendingLock);
        return mPendingOperations;
    }
    g_WeAreExiting = 1;
    for (;;)
    {
        // Locked by hand, not with a guard, because the successful return must leave the mutex
        // held. After that, no thread may use the pending-operation methods again.
        mPendingLock.lock();
        if (mPendingOperations == 0)
            return 0; // the lock stays held: nothing may start after the final wait
        // Released before the sleep so that DecPendingOperations can get in; otherwise the count
        // could never reach 0.
        mPendingLock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool CMainAppControl::HasPendingOperations()
{
    // Only a snapshot: another thread may start or end an operation before the caller acts on the
    // answer.
    return WaitForPendingOperations(false) != 0;
}

// --- shared state --------------------------------------------------------------

void CMainAppControl::SetUrlToOpen(const std::u16string& url)
{
    mUrlsToOpen.Store(url);
}

std::u16string CMainAppControl::GetUrlToOpen() const
{
    return mUrlsToOpen.Newest();
}

bool CMainAppControl::TakeUrlToOpen(std::u16string& url)
{
    return mUrlsToOpen.Take(url);
}

void CMainAppControl::SetForceExit()
{
    mForceExit = true;
}

bool CMainAppControl::IsForceExit() const
{
    return mForceExit;
}

std::u16string CMainAppControl::GetCoreVersion() const
{
    // The copy is made under the lock, because OnUIInited may be replacing the string; a returned
    // reference would outlive the lock. The text is empty until that handler has set it.
    std::lock_guard<std::mutex> lock(mCoreVersionLock);
    return mCoreVersion;
}

std::u16string CMainAppControl::GetStartupSkinFile() const
{
    std::lock_guard<std::mutex> lock(mSkinLock);
    return mStartupSkinFile;
}

void CMainAppControl::SetStartupSkinFile(const std::u16string& file)
{
    // Only remembers the name for GetStartupSkinFile; no skin is loaded here.
    std::lock_guard<std::mutex> lock(mSkinLock);
    mStartupSkinFile = file;
}

void CMainAppControl::SetModalRunning(bool running)
{
    // The state lives in the UI port, not in this object, so both instances give the same answer.
    GetUiPort().SetModalRunning(running);
}

bool CMainAppControl::IsModalRunning() const
{
    return GetUiPort().IsModalRunning();
}

bool CMainAppControl::IsCloseRequested() const
{
    return GetUiPort().IsCloseRequested();
}

void CMainAppControl::EnableMainWindow(bool enable)
{
    GetUiPort().EnableMainWindow(enable);
}

std::u16string CMainAppControl::GetRuntimeDir()
{
    return ZEVR_GetRuntimeDir();
}

bool CMainAppControl::RunCoreScript(IROOT_FILE* file)
{
    AUTOGCOM<ILUMCORE_PROXY> proxy;
    // False covers a missing script engine, a null file and a failed run alike; the first two are
    // ruled out before the file is touched.
    return proxy && file != nullptr && proxy->RunScript(file);
}

// --- message boxes ---------------------------------------------------------------

int CMainAppControl::ShowMessage(int severity, const std::u16string& caption, const std::u16string& text,
                                 int buttonMask, bool linkOption, bool closeOnDisconnect)
{
    return GetUiPort().ShowMessage(severity, caption, text, buttonMask, linkOption, closeOnDisconnect);
}

int CMainAppControl::ShowErrorMessage(const std::u16string& caption, const std::u16string& text)
{
    return ShowMessage(0, caption, text, 1, false, false);
}

int CMainAppControl::ShowWarningMessage(const std::u16string& caption, const std::u16string& text)
{
    return ShowMessage(1, caption, text, 1, false, false);
}

int CMainAppControl::ShowQuestionMessage(const std::u16string& caption, const std::u16string& text)
{
    // The mask 14 is 2 + 4 + 8 and shares no button with the mask 1 of the other helpers, so the
    // caller has to look at the returned value.
    return ShowMessage(2, caption, text, 14, false, false);
}

int CMainAppControl::ShowInfoMessage(const std::u16string& caption, const std::u16string& text,
                                     bool linkOption, bool closeOnDisconnect)
{
    return ShowMessage(3, caption, text, 1, linkOption, closeOnDisconnect);
}

int CMainAppControl::ShowMessageWithCheckbox(int severity, const std::u16string& caption,
                                             const std::u16string& text, int buttonMask,
                                             bool closeOnDisconnect, const std::u16string& checkText,
                                             bool& checked,
                                             const std::vector<std::pair<int, std::u16string>>& buttonTexts)
{
    // The variable behind checked is passed on by reference and must stay alive until the call
    // returns.
    return GetUiPort().ShowMessageWithCheckbox(severity, caption, text, buttonMask, closeOnDisconnect,
                                               checkText, checked, buttonTexts);
}
