// CMainAppControl, the back-end controller: the bridge between the windows
// and the back end. Two instances live until the process ends: the support
// instance (start-up calls, the facade's forwarders; never subscribed) and the
// document instance (g_pMainAppControl), which receives the back end's events
// and keeps the lists the pages read. It reaches the windows only through the
// UI port (shell/ui_port.h). The text operations and the settings accessors
// are static: they need no instance. Any thread unless said otherwise.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "baselib/buffers/string_tmpl.h"
#include "baselib/events/zev_events.h"
#include "baselib/records/zevobject.h"
#include "baselib/status/zevstatus.h"
#include "pages/framework/urls_to_open.h"

// The first word of ZEV_EVENT_SELF_UPDATE_AVAILABLE, made on the heap; the one
// receiver that takes it over deletes it.
struct SELF_UPDATE_REQUEST
{
    int32_t code;
    WSTRING text;
    uint32_t value;
    uint32_t reserved1;
    uint32_t reserved2;
    uint32_t reserved3;
    uint32_t reserved4;
};

class IPackageStateManager;
class IROOT_FILE;
class ZEV_EVENT_HUB;

class CMainAppControl
{
public:
    CMainAppControl();
    // Never run by the program (both instances live to the end); a test's
    // controller drops its subscriptions and waits for its workers here.
    ~CMainAppControl();
    CMainAppControl(const CMainAppControl&) = delete;
    CMainAppControl& operator=(const CMainAppControl&) = delete;

    // --- start (UI thread) ----------------------------------------------------
    // The back end's configuration, the localisation, the engine-key migration,
    // the old offline pages; returns the engine key's "debug_multiple".
    int InitBackEnd();
    // The same in two halves around the single-instance decision: the
    // configuration (returns "debug_multiple"), then the localisation, the
    // migration and the old offline pages, which a start that then ends must
    // not touch under the running instance. The second half needs no window:
    // the start runs it on a worker while the browser starts.
    int LoadBackEndConfig();
    void FinishBackEndStart();
    // The licence agreement; false ends the start.
    bool CheckFirstStart();
    // Deletes the window layer's workspace key.
    void DeleteWorkspaceKey();
    void Subscribe();
    void Unsubscribe();
    // Waits for the update and folder checks' threads (the program's end).
    void JoinWorkers();
    // Copies the machine-wide engine key when its version differs; true when copied.
    static bool MigrateEngineKey();
    // Deletes the generated offline pages ("html/??_????") under the working folder.
    static void RemoveOfflinePages();
    // "ProductName CSDVersion, build: Version.Build (BuildLab)" of this system.
    static std::u16string GetOperatingSystemText();

    // --- pending asynchronous operations (any thread) -------------------------
    void IncPendingOperations();
    void DecPendingOperations();
    // Without wait: the count. With wait: marks the back end as exiting and
    // waits for 0, returning with the pending lock held (final shut-down only).
    int WaitForPendingOperations(bool wait);
    bool HasPendingOperations();

    // --- links to open (any thread) -------------------------------------------
    // Queues a link for the ZEV_EVENT_OPEN_URL the caller fires next; each such
    // event takes one, oldest first, so links sent in one drain all open.
    void SetUrlToOpen(const std::u16string& url);
    // A copy of the newest link not yet taken (empty when none).
    std::u16string GetUrlToOpen() const;
    // The oldest link not yet taken, removed; false when none is pending.
    bool TakeUrlToOpen(std::u16string& url);

    // --- shared state (UI thread) ---------------------------------------------
    void SetForceExit();
    bool IsForceExit() const;
    const uint32_t& GetVersionNumber() const { return mVersionNumber; }
    std::u16string GetProductVersion() const { return mProductVersion; }
    std::u16string GetCoreVersion() const;
    std::u16string GetStartupSkinFile() const;
    void SetStartupSkinFile(const std::u16string& file);
    void SetModalRunning(bool running);
    bool IsModalRunning() const;
    bool IsCloseRequested() const;
    void EnableMainWindow(bool enable);
    static std::u16string GetRuntimeDir();
    // Runs a core script file (borrowed) through the framework's script engine.
    static bool RunCoreScript(IROOT_FILE* file);
    IPackageStateManager* GetPackageStateManager() const { return mPackageStateManager.load(); }

    // --- event handlers of the document instance --------------------------------
    ZEVSTATUS OnUIInited(ZEVEventType id, intptr_t first, uintptr_t second);
    ZEVSTATUS OnDeviceInfoReady(ZEVEventType id, intptr_t first, uintptr_t second);
    ZEVSTATUS OnConnect(ZEVEventType id, intptr_t first, uintptr_t second);
    ZEVSTATUS OnDeviceDisconnected(ZEVEventType id, intptr_t first, uintptr_t second);
    ZEVSTATUS OnDeviceContentReady(ZEVEventType id, intptr_t first, uintptr_t second);
    ZEVSTATUS OnDVDChanged(ZEVEventType id, intptr_t first, uintptr_t second);
    ZEVSTATUS OnPotentialSoftwareFound(ZEVEventType id, intptr_t first, uintptr_t second);
    ZEVSTATUS OnDeviceChange(ZEVEventType id, intptr_t first, uintptr_t second);

    // --- device and content -----------------------------------------------------
    void ListDeviceContent();
    ZEVSTATUS ListDeviceContentCallback(const ZEVSTATUS& status, intptr_t first, uintptr_t second);
    void ListDeviceContentFlat();
    void ClearPackageLists();
    std::list<_ZEVROBJECT> GetDevicePackages();
    std::list<_ZEVROBJECT> GetStorePackages();
    std::list<_ZEVROBJECT> GetContentList();
    static void GetContentDisplayName(const _ZEVROBJECT& object, std::u16string& name);
    static std::u16string GetContentCountry(const _ZEVROBJECT& object);
    static int GetIconTypeIdx(const std::u16string& type);
    void GetContentStatusText(std::u16string& text, int kind, bool upgrade, bool download, uint32_t handle);
    // 2 when the system has a network connection, else 1.
    static int GetInternetState();
    // Whether the service in use is the live one (no test-server banner): the built-in demo service
    // (configured service "embedded" or none) is, as is the configured live address.
    static bool IsLiveService(const std::u16string& configured, const std::u16string& serviceUrl,
                              const std::u16string& liveUrl);
    static bool IsServiceReachable();
    // The login check behind the toolbar's login button and Ctrl+L (UI thread).
    static bool CheckLogin();

    // --- user settings (static: the frame reads them before any controller) ---
    static bool GetUserSetting(const char16_t* name, bool def);
    static void ReadUserSetting(const char16_t* name, uint32_t& value);
    // Writes, then fires ZEV_EVENT_SETTING_CHANGED with the name (also when the write failed).
    static void SetUserSetting(const char16_t* name, uint32_t value);
    static bool GetUserFlag(const std::u16string& name);
    static void SetUserFlag(const std::u16string& name, bool value);
    // The settings key (registry/regpath_settings), as configured.
    static std::u16string GetSettingsKey();

    static bool GetDragEnabled();
    static void SetDragEnabled(bool on);
    static bool GetShowLocalContent();
    static bool GetShowTooltips();
    static void SetShowTooltips(bool on);
    static bool GetPopupDetailShowText();
    static void SetPopupDetailShowText(bool on);
    static bool GetDownloadNewItems();
    static void SetDownloadNewItems(bool on);
    static bool GetShowStatusline();
    static void SetShowStatusline(bool on);
    static bool GetKeepCache();
    static void SetKeepCache(bool on);
    static bool GetUseUpdateDisc();
    static void SetUseUpdateDisc(bool on);
    static bool GetShowConnectMessage();
    static bool IsSelfUpdateIgnored();

    bool GetBackupDoNotBotherMeAgain();
    void SetBackupDoNotBotherMeAgain(bool on);
    bool GetSdWarningDoNotBotherMeAgain();
    void SetSdWarningDoNotBotherMeAgain(bool on);
    bool GetDeviceConnected() const;
    void SetDeviceConnected(bool connected);
    bool GetDeviceInfoReady() const;
    void SetDeviceInfoReady();
    void SetSoftwareUpdated();
    void ClearSoftwareUpdated();
    bool IsSoftwareUpdated() const;
    // Cleared by every message dialog's end.
    void ClearPotentialSoftwareNotice();
    bool GetInitialBackup() const;
    void SetInitialBackup(bool armed);
    std::u16string GetConnectedDeviceName();
    const std::u16string& GetBackupDir();
    bool GetRestrictValidation() const { return false; }

    // --- update and folder checks ----------------------------------------------
    void StartUpdateCheck();
    void SelfUpdateQuestion(bool mandatory);
    bool IsUpdateAvailable() const;
    void SaveSkinForSelfUpdate();
    static std::u16string ReadSkinBeforeSelfUpdate();
    static void DeleteSkinBeforeSelfUpdate();
    // Checks on a worker whether target can take the folder of kind (0 or 1
    // working, else backup); answered by ZEV_EVENT_DIR_MOVE_TARGET_OK or
    // ZEV_EVENT_DIR_MOVE_CHECK_FAILED.
    void CheckDirectoryMove(int kind, const std::u16string& target);
    // Whether target may take the folder of kind (no overlap with either folder).
    static bool IsValidMoveTarget(int kind, const std::u16string& target);
    // Bytes of every file below folder.
    static uint64_t GetFolderSize(const std::u16string& folder);
    // The working folder; logs its disk's figures and the time the first time
    // per drive.
    static std::u16string GetWorkingDir();
    // Builds an error report with the logs and uploads it to the service;
    // blocks the calling thread for the upload.
    bool UploadErrorReport(const ZEVSTATUS* status, const WSTRING& message);

    // --- message boxes (UI thread, through the UI port) -------------------------
    static int ShowMessage(int severity, const std::u16string& caption, const std::u16string& text,
                           int buttonMask, bool linkOption, bool closeOnDisconnect);
    static int ShowErrorMessage(const std::u16string& caption, const std::u16string& text);
    static int ShowWarningMessage(const std::u16string& caption, const std::u16string& text);
    static int ShowQuestionMessage(const std::u16string& caption, const std::u16string& text);
    static int ShowInfoMessage(const std::u16string& caption, const std::u16string& text,
                               bool linkOption = false, bool closeOnDisconnect = false);
    static int ShowMessageWithCheckbox(int severity, const std::u16string& caption,
                                       const std::u16string& text, int buttonMask, bool closeOnDisconnect,
                                       const std::u16string& checkText, bool& checked,
                                       const std::vector<std::pair<int, std::u16string>>& buttonTexts);

    // FormatSize flags.
    static constexpr int SIZE_ZERO_IS_UNKNOWN = 1;
    static constexpr int SIZE_NEGATIVE_ALLOWED = 2;
    static constexpr int SIZE_LONG_UNITS = 4;

    // The translation of key, from the cache or the localisation. The pointer
    // stays valid until the process ends (also after a language change), and
    // the same key gives the same pointer until the next language change.
    static const char16_t* TranslateText(const char16_t* key, int unused = 0);
    static const char16_t* TranslateText(const std::u16string& key, int unused = 0)
    {
        return TranslateText(key.c_str(), unused);
    }
    // The translation of the string resource id (its text is the key); an
    // id without a resource translates the empty key.
    static const char16_t* TranslateTextById(uint32_t id, int unused = 0);
    // The translation lock: held around every use of the cache and of
    // Localization::Translate and Reset (recursive).
    static std::recursive_mutex& GetTranslationLock();
    // Empties the cache and makes the localisation load again.
    static void ClearTranslationCache();
    // The language change: outdated offline pages removed, cache cleared, generation raised, the shell's
    // redraw hook run, ZEV_EVENT_LANGUAGE_CHANGED fired.
    static void OnLanguageChanged();
    // Raised by one at each language change.
    static uint32_t GetTranslationGeneration();
    // What the shell does to draw every window again after a language change
    // (it hands the work to the UI thread itself). None by default.
    static void SetRedrawHook(void (*hook)());
    // The back end's own translation.
    static void TranslateString(const std::u16string& key, std::u16string& out);
    static void RequestRestart();

    // "0 B", "1.5 KB", "10 MB", "1.0 kilobyte", ...; see the flags above.
    static std::u16string& FormatSize(std::u16string& out, int64_t bytes, int flags);
    // The date in the order the language names through the key "yyyy.mm.dd";
    // empty for a year field of 0 or an unknown order.
    static void FormatDate(const std::tm& time, std::u16string& out);
    static std::u16string GetStatusString(const ZEVSTATUS& status);

    // The back end's configuration value with the default of the caller; a
    // value that cannot be read as the type gives false, 0 or 0.0.
    static std::u16string GetConfigString(const char* section, const char* key, const std::u16string& def);
    static bool GetConfigBool(const char* section, const char* key, bool def);
    static int GetConfigInt(const char* section, const char* key, int def);
    static double GetConfigDouble(const char* section, const char* key, double def);

private:
    void FolderCheck();
    void UpdateCheck();
    bool GetPerDeviceFlag(const char16_t* kind, const char16_t* value);
    void SetPerDeviceFlag(const char16_t* kind, const char16_t* value, bool on);

    std::recursive_mutex mLock; // the two package lists
    std::list<_ZEVROBJECT> mDevicePackages;
    std::list<_ZEVROBJECT> mStorePackages;
    bool mPackagesListed = false;
    uint64_t mListedGeneration = 0;
    std::mutex mPendingLock;
    int32_t mPendingOperations = 0;
    CUrlsToOpen mUrlsToOpen;
    std::unique_ptr<ZEV_EVENT_HUB> mHub;
    std::atomic<uint32_t> mSoftwareUpdated{0};
    std::atomic<bool> mPotentialSoftwareNotice{false};
    bool mInitialBackup = false;
    uint32_t mDeviceConnected = 0;
    uint32_t mDeviceInfoReady = 0;
    uint32_t mVersionNumber = 0;
    std::u16string mProductVersion;
    mutable std::mutex mCoreVersionLock;
    std::u16string mCoreVersion;
    std::recursive_mutex mContentLock; // the content list
    std::list<_ZEVROBJECT> mContentList;
    std::atomic<IPackageStateManager*> mPackageStateManager{nullptr};
    std::mutex mUpdateLock;
    std::thread mUpdateThread;
    bool mUpdateThreadRecorded = false;
    std::atomic<uint32_t> mUpdateAvailable{0};
    mutable std::mutex mSkinLock;
    std::u16string mStartupSkinFile;
    std::mutex mFolderCheckLock;
    std::thread mFolderCheckThread;
    bool mFolderCheckRecorded = false;
    int mFolderCheckKind = 0;
    std::u16string mFolderCheckTarget;
    std::atomic<bool> mForceExit{false};
    std::u16string mBackupDir;
};

// The document instance, from the document's construction to the end; null before.
extern CMainAppControl* g_pMainAppControl;
