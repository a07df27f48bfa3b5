// CSideBarControl: the side bar's controller and the program's coordinator
// for what belongs to no page. It starts the back end once the window is up
// (timer 111 fires ZEV_EVENT_UI_READY, or leads the user through a new working
// folder), keeps the module buttons and the device text current, turns device
// and shop events into alerts and message boxes, queues the event-driven
// popups and shows one a tick from timer 333 (or, the queue idle, at once
// after the drain that queued it, at most one a second), and restarts or closes the
// program on request. UI thread, except the purchase callback (hub thread).
#pragma once

#include <chrono>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "pages/framework/page_control.h"
#include "shell/popup_que_handler.h"
#include "pages/sidebar/sidebar_host.h"

// Logical items of the side bar (the view maps them to its dialog items).
enum SIDEBAR_ITEM
{
    SIDEBAR_ITEM_HOME = 0,
    SIDEBAR_ITEM_CATALOG = 1,
    SIDEBAR_ITEM_DEVICE = 2,
    SIDEBAR_ITEM_BACKUP = 3,
    SIDEBAR_ITEM_SETTINGS = 4,
    SIDEBAR_ITEM_EXTRAS = 5,
    SIDEBAR_ITEM_TRANSFER = 6,
    SIDEBAR_ITEM_INFO = 256,
};

inline constexpr int SIDEBAR_TIMER_STARTUP = 111;
inline constexpr int SIDEBAR_TIMER_POPUPS = 333;
// Once, as soon as a drain left a request in the popup queue: the request need
// not wait for the next tick of the popup timer.
inline constexpr int SIDEBAR_TIMER_POPUPS_NOW = 334;
// IView::SetData kind: a std::vector<SIDEBAR_BUTTON_ENTRY> to lay out.
inline constexpr int SIDEBAR_DATA_BUTTONS = 512;
// The desktop alerts' templates.
inline constexpr int SIDEBAR_ALERT_DEVICE = 197;
inline constexpr int SIDEBAR_ALERT_MESSAGE = 216;

// One module button for the layout: its logical item and whether it shows.
struct SIDEBAR_BUTTON_ENTRY
{
    int item = 0;
    bool visible = true;
};
using SIDEBAR_BUTTON_LIST = std::vector<SIDEBAR_BUTTON_ENTRY>;

class CSideBarControl : public CPageControl
{
public:
    // queue null: the process's queue.
    CSideBarControl(IView* view, std::unique_ptr<ISideBarHost> host, PopupQueHandler* queue = nullptr);
    ~CSideBarControl() override;

    // IControls.
    void RegisterItemIDs() override;
    void OnViewCreated() override;
    void OnCommand(int itemId, int code) override;
    void OnTimer(int timerId) override;
    // The start check comes due once the bar, and so the window, has been painted.
    void OnViewPainted() override;
    // The base's drain, then the popup queue served from the loop when a request waits.
    void ProcessEvents() override;

    // The device and free-space text (item 256).
    void FreeSpaceChanged();
    // The module buttons from modules/show_*_button, handed to the view.
    void UpdateModuleButtons();
    const SIDEBAR_BUTTON_LIST& GetModuleButtons() const { return mButtons; }
    int GetCurrentPage() const { return mCurrentPage; }
    bool IsUiReady() const { return mUiReady; }
    bool WasLogUploadAsked() const { return mLogUploadAsked; }

    // The popup consumer: one request off the queue and its action.
    void ServePopupQueue();
    // Whether the request's action shows no popup (it then takes no turn of the timer).
    static bool OpensNothing(const POPUP_REQUEST& request);
    // The exit events: the popup timer and a pending serve end, so no request is taken any more.
    void StopPopups();
    // The action of one request; frees its payload. Public for the dispatch tests.
    void RunPopupRequest(const POPUP_REQUEST& request);

    // The purchase callback (hub thread); always succeeds.
    ZEVSTATUS OnPurchaseDone(ZEVEventType type, intptr_t first, uintptr_t second);

    // Event handlers.
    void OnDeviceConnected(intptr_t p1) override;
    void OnDeviceDisconnected() override;
    void OnIncompatibleDevice(intptr_t p1) override;
    void OnInconsistentData() override;
    void OnUserLoggedIn(intptr_t p1) override;
    void OnUserLoggedOut() override;
    void OnDeviceInfoReady(const ZEVSTATUS& status) override;
    void OnDeviceReady(bool flag) override;
    void OnEvent90001F(intptr_t p1) override;
    void OnMissingStorageCard() override;
    void OnInstallDone(const ZEVSTATUS& status) override;
    void OnItemsReady() override;
    void OnDeviceRegistered() override;
    void OnSubscriptionsExtended() override;
    void OnBackupStarted() override;
    void OnRestoreStarted() override;
    void OnBackupFinished(intptr_t p1) override;
    void OnRestoreFinished(intptr_t p1) override;
    void OnSwitchView(intptr_t p1) override;
    void OnFreeSpaceChanged() override;
    void OnOpenUrl(intptr_t p1, uintptr_t p2) override;
    void OnRightsUpdated(intptr_t p1) override;
    void OnLoginDone() override;
    void OnWorkingDirChanged() override;
    void OnWorkingDirNotWritable() override;
    void OnLanguageChanged() override;
    void OnRestartRequired() override;
    void OnDirMoveTargetOk(intptr_t p1, uintptr_t p2) override;
    void OnDirMoveCheckFailed(intptr_t p1, uintptr_t p2) override;
    void OnSelectBackupFolder() override;
    void OnExitProgram() override;
    void OnExitRequested() override;
    void OnRunOnUIThread(intptr_t p1, uintptr_t p2) override;
    void OnVinDopRequest(WSTRING* kind, WSTRING* text) override;

    // Producers of the popup queue.
    void OnIrregularShutdown() override;
    void OnWriteProtectedDrive(char16_t* text) override;
    void OnExpiredContent(intptr_t p1) override;
    void OnServerMaintenance(std::u16string* first, std::u16string* second) override;
    void OnError(intptr_t p1) override;
    void OnReregDevice(intptr_t p1) override;
    void OnShowErrorReport() override;
    void OnSelfUpdateAvailable(intptr_t p1) override;
    void OnAskUploadLogs() override;
    void OnSelfUpdateQuestion(bool flag) override;
    void OnShowHistory() override;
    void OnShowAbout() override;
    void OnShowEula() override;
    void OnImportRequest() override;
    void OnBackupRecommended() override;
    void OnShowSwUpdatePage() override;
    void OnPostUpdateSteps() override;
    void OnShowInstallWizard(intptr_t p1) override;
    void OnShowAdvancedInstall() override;
    void OnStartInstall() override;

    // The vehicle-number check's conditions: 1 the back end asked, 2 the
    // device is registered; with both, 4 is added and the check is queued once.
    void MarkVinDopCondition(int bit, const std::u16string* text);
    int GetVinDopConditions() const { return mVinDopBits; }

protected:
    // The action of the queued check: the popup until the user confirms, cancels or leaves.
    virtual void RunVinDopCheck();

private:
    std::u16string T(const char16_t* key);
    void Enable(int item, bool enable);
    void SetCaption(int item, const std::u16string& caption);
    void SetDeviceText(const std::u16string& text);
    void SwitchPage(int page);
    void ShowChangeDirPopup();
    void Fire(ZEVEventType id, intptr_t first = 0);

    // Actions of the dispatch.
    void AskIrregularShutdown();
    void ShowStatusError(ZEVSTATUS* status);
    void AskUploadLogs();
    void RunImport();
    void RecommendBackup();
    void ShowMaintenance(const std::u16string* message, const std::u16string* end);

    std::list<std::u16string> mImportFiles;
    std::u16string mImportFolder; // never assigned; travels with the import
    bool mUiReady = false;
    bool mStartChecked = false; // the start timer's one check has run
    bool mLogUploadAsked = false;
    // The popup timer runs: from the view's creation until an exit event kills it.
    bool mPopupTimerOn = false;
    bool mPopupsNowSet = false;
    // When the last popup the queue opened began (none yet while mPopupShown is false).
    bool mPopupShown = false;
    std::chrono::steady_clock::time_point mLastPopup;
    PopupQueHandler* mQueue = nullptr;
    std::unique_ptr<ISideBarHost> mHost;
    ZEV_EVENT_FUNCTOR* mPurchaseFunctor = nullptr;
    int mChangeDirMode = 0;
    int mCurrentPage = -1;
    SIDEBAR_BUTTON_LIST mButtons;
    std::shared_ptr<bool> mAlive;
    int mVinDopBits = 0;
    std::u16string mVinDopHeader;
};
