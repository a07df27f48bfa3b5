/*
 * Turns the side bar's clicks, timer ticks and back-end events into enabled items, captions, page
 * switches and message boxes, through the view and the host. Creation of the view disables the
 * buttons that wait for a device or a login and arms two timers: one for the single start check
 * that tells the back end the UI is ready, one for the popup queue. ProcessEvents lets the base
 * run the handlers and then, if a popup request waits, sets a one-shot timer so that it is served
 * from the message loop. The purchase callback runs outside the UI thread and posts its alert as a
 * closure, guarded by the shared mAlive token.
 */
#include "pages/sidebar/sidebar_control.h"

#include <algorithm>
#include <utility>

#include "backend/zevr_events.h"
#include "baselib/debugtools/debug_logger.h"
#include "pages/framework/modal_counter.h"
#include "pages/sidebar/sidebar_texts.h"
#include "shell/ui_closures.h"

namespace
{
// View ids of the main window's pages.
constexpr int kViewHome = 1;
constexpr int kViewCatalog = 2;
constexpr int kViewDevice = 3;
constexpr int kViewBackup = 4;
// View ids do not follow the item numbers from here on: transfer is item 6 but view 5, settings is
// item 4 but view 6, extras is item 5 but view 7.
constexpr int kViewTransfer = 5;
constexpr int kViewSettings = 6;
constexpr int kViewExtras = 7;
// The view manager keeps the page's mode.
constexpr int kViewModeKeep = 0x40002;
} // namespace

// A null queue selects the process's single queue. mAlive is a shared flag, so a posted closure or
// a running drain that holds a reference can still read it after this object is gone.
CSideBarControl::CSideBarControl(IView* view, std::unique_ptr<ISideBarHost> host, PopupQueHandler* queue)
    : CPageControl(view), mQueue(queue != nullptr ? queue : PopupQueHandler::GetInstance()),
      mHost(std::move(host)), mAlive(std::make_shared<bool>(true))
{
    // Kept in a member because the destructor must name the same functor to unsubscribe it, and
    // then frees it.
    mPurchaseFunctor = MakeMemberFunctor(this, &CSideBarControl::OnPurchaseDone);
    if (mPurchaseFunctor != nullptr)
        ZEVR_SubscribeEvent(nullptr, ZEV_EVENT_PURCHASE_DONE, mPurchaseFunctor, false);
}

CSideBarControl::~CSideBarControl()
{
    // After the unsubscription the hub calls the callback no more.
    if (mPurchaseFunctor != nullptr)
        ZEVR_UnsubscribeEvent(nullptr, ZEV_EVENT_PURCHASE_DONE, mPurchaseFunctor, false);
    // The functor belongs to this object and is freed only once it is unsubscribed. Clearing the
    // token afterwards makes each remaining holder of it see that the controller has ended.
    delete mPurchaseFunctor;
    *mAlive = false;
}

std::u16string CSideBarControl::T(const char16_t* key)
{
    return mHost->Translate(key);
}

void CSideBarControl::Fire(ZEVEventType id, intptr_t first)
{
    ZEVR_FireEvent(nullptr, id, first, nullptr);
}

// Callers pass a logical SIDEBAR_ITEM; the view wants its own control id, so the number is mapped
// first.
void CSideBarControl::Enable(int item, bool enable)
{
    GetView()->EnableItem(GetUIItemID(item), enable);
}

void CSideBarControl::SetCaption(int item, const std::u16string& caption)
{
    GetView()->SetItemText(GetUIItemID(item), caption);
}

void CSideBarControl::SetDeviceText(const std::u16string& text)
{
    SetCaption(SIDEBAR_ITEM_INFO, text);
}

// --- start-up -----------------------------------------------------------------------

void CSideBarControl::RegisterItemIDs()
{
    // The loop needs the enum to run from home (0) to transfer (6) without a gap. The info item
    // has the value 256 and is therefore added on its own.
    for (int index = SIDEBAR_ITEM_HOME; index <= SIDEBAR_ITEM_TRANSFER; ++index)
        AddItemIDPair(GetView()->GetControlId(index), index);
    AddItemIDPair(GetView()->GetControlId(SIDEBAR_ITEM_INFO), SIDEBAR_ITEM_INFO);
}

void CSideBarControl::UpdateModuleButtons()
{
    // Each switch is read with true as its default, so a button is hidden by an explicit setting.
    mButtons = {
        {SIDEBAR_ITEM_HOME, mHost->GetConfigBool("modules", "show_home_button", true)},
        {SIDEBAR_ITEM_CATALOG, mHost->GetConfigBool("modules", "show_webcontent_button", true)},
        {SIDEBAR_ITEM_DEVICE, mHost->GetConfigBool("modules", "show_devicecontent_button", true)},
        {SIDEBAR_ITEM_BACKUP, mHost->GetConfigBool("modules", "show_backup_button", true)},
        {SIDEBAR_ITEM_TRANSFER, mHost->GetConfigBool("modules", "show_transfer_button", true)},
        {SIDEBAR_ITEM_SETTINGS, mHost->GetConfigBool("modules", "show_settings_button", true)},
        {SIDEBAR_ITEM_EXTRAS, mHost->GetConfigBool("modules", "show_extras_button", true)},
    };
    // The address of the member is passed, not of a local, so the list lives on after this call.
    GetView()->SetData(SIDEBAR_DATA_BUTTONS, &mButtons);
}

void CSideBarControl::OnViewCreated()
{
    UpdateModuleButtons();
    // These four wait for a later event, such as a device connection or a login. Home, backup and
    // settings are left as the view made them.
    Enable(SIDEBAR_ITEM_CATALOG, false);
    Enable(SIDEBAR_ITEM_DEVICE, false);
    Enable(SIDEBAR_ITEM_EXTRAS, false);
    Enable(SIDEBAR_ITEM_TRANSFER, false);
    SetDeviceText(std::u16string());
    // The start check waits for the window's first picture, which the window
    // system brings only once the loop runs: the bar's first paint makes it
    // due at once (OnViewPainted). The second is for a window never painted.
    GetView()->SetTimer(SIDEBAR_TIMER_STARTUP, 1000);
    // The regular tick of the popup queue. mPopupTimerOn must change together with this timer,
    // since ProcessEvents and the one-shot timer rely on it to know whether popups may still open.
    GetView()->SetTimer(SIDEBAR_TIMER_POPUPS, 1000);
    mPopupTimerOn = true;
    if (mHost->GetConfigBool("features", "disableinstall_withoutlogin", false))
        Enable(SIDEBAR_ITEM_DEVICE, false);
}

void CSideBarControl::OnTimer(int timerId)
{
    if (timerId == SIDEBAR_TIMER_STARTUP)
    {
        // One check: the back end starts only on a writable working folder.
        GetView()->KillTimer(SIDEBAR_TIMER_STARTUP);
        // The paint's tick and the fallback's may both come: one check.
        if (mUiReady || std::exchange(mStartChecked, true))
            return;
        // This answer is final for the timer, as mStartChecked is already set. If the folder is
        // not writable, mUiReady stays false and OnWorkingDirChanged fires ZEV_EVENT_UI_READY
        // later, once another folder is in place.
        if (mHost->IsWorkingDirWritable())
        {
            mUiReady = true;
            Fire(ZEV_EVENT_UI_READY);
        }
        else
        {
            Fire(ZEV_EVENT_WORKING_DIR_NOT_WRITABLE);
        }
    }
    else if (timerId == SIDEBAR_TIMER_POPUPS)
    {
        ServePopupQueue();
    }
    else if (timerId == SIDEBAR_TIMER_POPUPS_NOW)
    {
        // A one-shot use of a timer, so it is killed before anything is served. With the flag
        // cleared, a later drain can set it again.
        GetView()->KillTimer(SIDEBAR_TIMER_POPUPS_NOW);
        mPopupsNowSet = false;
        // An exit killed the popup timer meanwhile: nothing opens during the close.
        if (mPopupTimerOn)
            ServePopupQueue();
    }
}

void CSideBarControl::OnViewPainted()
{
    // Sets the start timer anew with no delay. Later paints do nothing, because mStartChecked
    // stays true once the check has run.
    if (!mStartChecked && GetView() != nullptr)
        GetView()->SetTimer(SIDEBAR_TIMER_STARTUP, 0);
}

void CSideBarControl::ProcessEvents()
{
    // A local reference keeps the token readable even if a handler in the drain destroys this
    // object. That is why it is tested first below, before a member is touched.
    std::shared_ptr<bool> alive = mAlive;
    CPageControl::ProcessEvents();
    // A handler may have ended this controller, or an exit the popup timer.
    if (!*alive || !mPopupTimerOn || mPopupsNowSet || GetView() == nullptr)
        return;
    // One popup a second at the most, as the timer shows them; the timer serves a later one.
    if (mPopupShown && std::chrono::steady_clock::now() - mLastPopup < std::chrono::seconds(1))
        return;
    // This only looks at the queue and takes nothing. Pop makes the modal and close tests again,
    // so a request can still stay queued if a dialog opens before the one-shot timer comes.
    if (mQueue->GetCount() == 0 || CModalCounter::IsModalRunning() || CModalCounter::IsClosePending())
        return;
    // Served from the loop, as the timer serves it: never inside this drain, which a handler's
    // popup would otherwise nest in.
    mPopupsNowSet = true;
    GetView()->SetTimer(SIDEBAR_TIMER_POPUPS_NOW, 0);
}

// --- working folder ------------------------------------------------------------------

void CSideBarControl::ShowChangeDirPopup()
{
    // The mode is remembered in a member, so the popup can be shown again for the same reason
    // after a cancelled folder choice.
    mHost->ShowChangeDir(mChangeDirMode);
}

void CSideBarControl::OnWorkingDirNotWritable()
{
    // Mode 0 stands for the folder that failed the start check; OnDirMoveCheckFailed uses 1 to 3.
    mChangeDirMode = 0;
    ShowChangeDirPopup();
}

void CSideBarControl::OnSelectBackupFolder()
{
    std::u16string folder;
    const std::u16string initial = mHost->GetRuntimeDir();
    // A chosen folder goes to the host's check with 0 as first argument, and the two result
    // handlers below likewise act only on a p1 of 0. A cancelled choice leads back to the popup
    // with its mode unchanged, so the user is not left without a working folder.
    if (GetView()->BrowseForFolder(&folder, &initial, T(u"Select a folder for your backup destination:")))
        mHost->CheckDirectoryMove(0, folder);
    else
        ShowChangeDirPopup();
}

void CSideBarControl::OnDirMoveTargetOk(intptr_t p1, uintptr_t p2)
{
    if (p1 != 0)
        return; // the settings page's move
    // The event carries the target as a pointer to text in p2. It is copied into a string for the
    // call, and a null pointer becomes an empty string.
    const auto* target = reinterpret_cast<const char16_t*>(p2);
    mHost->ShowChangeDirProgress(target != nullptr ? std::u16string(target) : std::u16string(), 0);
}

void CSideBarControl::OnDirMoveCheckFailed(intptr_t p1, uintptr_t p2)
{
    if (p1 != 0)
        return;
    // Shifts the failure code by one, as 0 is taken by the first popup: p2 0 gives mode 1, p2 1
    // gives mode 2, and every other value gives mode 3.
    mChangeDirMode = p2 == 0 ? 1 : p2 == 1 ? 2 : 3;
    ShowChangeDirPopup();
}

void CSideBarControl::OnWorkingDirChanged()
{
    // The flag is set here too: a later folder change must not start the
    // back end a second time.
    if (mUiReady)
        return;
    mUiReady = true;
    Fire(ZEV_EVENT_UI_READY);
}

// --- page buttons --------------------------------------------------------------------

void CSideBarControl::SwitchPage(int page)
{
    // Home and catalog are switched to with force, the other pages without it.
    const bool force = page == kViewHome || page == kViewCatalog;
    // The view id comes from the view's own mode, not from page: a mode of 0 gives view 1. The
    // page argument decides only the force flag and what mCurrentPage records.
    const int viewId = GetView()->GetMode(0) + 1;
    const bool switched = mHost->SwitchToView(viewId, mHost->GetDeviceConnected(), -1, force);
    // Recorded whatever the host answered, while the view is refreshed only after a real switch.
    mCurrentPage = page;
    if (switched)
        GetView()->RefreshView();
}

void CSideBarControl::OnCommand(int itemId, int code)
{
    switch (GetCtrlItemID(itemId))
    {
    case SIDEBAR_ITEM_HOME:
    {
        // Read before SwitchPage overwrites mCurrentPage. The first click on home, with
        // mCurrentPage at -1, only switches; a second one finds 1 and also fires the event for the
        // home page.
        const bool shown = mCurrentPage == kViewHome;
        SwitchPage(kViewHome);
        if (shown)
            Fire(ZEV_EVENT_SHOW_HOME_PAGE);
        break;
    }
    case SIDEBAR_ITEM_CATALOG:
    {
        // The same rule as for home: the event is fired only when the catalog was already the
        // current page.
        const bool shown = mCurrentPage == kViewCatalog;
        SwitchPage(kViewCatalog);
        if (shown)
            Fire(ZEV_EVENT_SHOW_CATALOG_PAGE);
        break;
    }
    case SIDEBAR_ITEM_DEVICE:
        SwitchPage(kViewDevice);
        break;
    case SIDEBAR_ITEM_BACKUP:
        SwitchPage(kViewBackup);
        break;
    case SIDEBAR_ITEM_SETTINGS:
        SwitchPage(kViewSettings);
        break;
    case SIDEBAR_ITEM_EXTRAS:
        SwitchPage(kViewExtras);
        break;
    case SIDEBAR_ITEM_TRANSFER:
        SwitchPage(kViewTransfer);
        break;
    default:
        break;
    }
}

void CSideBarControl::OnSwitchView(intptr_t p1)
{
    // Here p1 is the view id itself, and the switch is forced for every page. mCurrentPage
    // follows, so that the next click on home or catalog can tell whether its page is already
    // current.
    const bool switched = mHost->SwitchToView(int(p1), mHost->GetDeviceConnected(), -1, true);
    mCurrentPage = int(p1);
    if (switched)
        GetView()->RefreshView();
}

// --- device --------------------------------------------------------------------------

void CSideBarControl::FreeSpaceChanged()
{
    SIDEBAR_DEVICE_INFO device;
    if (!mHost->GetConnectedDevice(device))
    {
        // Without a connected device the text is emptied, so no figures of an earlier device
        // remain.
        SetDeviceText(std::u16string());
        return;
    }
    std::u16string text = ReplaceFirstArgument(T(u"My Navigation device:\n%s\n"), PlainCaptionText(device.displayName));
    SIDEBAR_DRIVE_MAP free;
    SIDEBAR_DRIVE_MAP total;
    mHost->GetDriveSpace(free, total);
    // The two maps are walked in step and paired by position, not by key, so the host has to fill
    // both with the same drives. The loop ends with the shorter map.
    for (auto f = free.begin(), t = total.begin(); f != free.end() && t != total.end(); ++f, ++t)
    {
        const std::u16string freeText = mHost->FormatSize(int64_t(f->second));
        const std::u16string totalText = mHost->FormatSize(int64_t(t->second));
        // A drive's figures hold together: a line too wide for the label breaks after the drive's name,
        // never inside "6.5 GB / 252 GB".
        std::u16string figures = freeText + u" / " + totalText;
        std::replace(figures.begin(), figures.end(), u' ', u'\u00A0');
        // The drive's map key doubles as a text key: it is translated for the caption, while the
        // log line below keeps it as it is.
        text += T(f->first.c_str()) + u": " + figures + u"\n";
        DebugLog({"main", 3, __FILE__}, "Free space of %ls: %ls / %ls (%llu / %llu)", f->first.c_str(),
                 freeText.c_str(), totalText.c_str(), static_cast<unsigned long long>(f->second),
                 static_cast<unsigned long long>(t->second));
    }
    SetDeviceText(text);
}

void CSideBarControl::OnFreeSpaceChanged()
{
    FreeSpaceChanged();
}

void CSideBarControl::OnInstallDone(const ZEVSTATUS&)
{
    // The status is not looked at: the figures are read again whether the installation succeeded
    // or failed.
    FreeSpaceChanged();
}

void CSideBarControl::OnDeviceConnected(intptr_t)
{
    // A reconnect skips the alert, the switch to home, the connected flag and the warning, so the
    // user stays on the current page. The buttons below are set in both cases.
    if (!mHost->IsReconnectingDevice() && !IsReconnectEvent())
    {
        const std::u16string alert = T(u"Device Connected");
        GetView()->ShowAlertPopup(SIDEBAR_ALERT_DEVICE, alert.c_str());
        // The connected state is passed as a plain true, because the host's own flag is set only
        // on the next line.
        mHost->SwitchToView(kViewHome, true, kViewModeKeep, true);
        mHost->SetDeviceConnected(true);
        FreeSpaceChanged();
        SIDEBAR_DEVICE_INFO device;
        // Kind 2 is the ActiveSync link that both texts name. The variant for a device with a
        // storage card adds the advice to use a card reader.
        if (mHost->GetDevice(device) && device.connectionKind == 2)
        {
            const char16_t* text =
                device.storageCard
                    ? u"Your device is connected via ActiveSync protocol, which is extremely slow for "
                      u"content "
                      u"transfer. Pellora is running in limited mode now, thus some content types are not "
                      u"supported.\n You can use Pellora much faster if you remove the SD card from your "
                      u"navigation device, and put it into an SD card reader on your PC."
                    : u"Your device is connected via ActiveSync protocol, which is extremely slow for "
                      u"content "
                      u"transfer. Pellora is running in limited mode now, thus some content types are not "
                      u"supported. Thank you for your understanding.";
            mHost->ShowWarningMessage(T(u"Warning"), T(text));
        }
    }
    Enable(SIDEBAR_ITEM_DEVICE, true);
    Enable(SIDEBAR_ITEM_CATALOG, true);
    Enable(SIDEBAR_ITEM_EXTRAS, true);
    // When this is true, backup and transfer are both disabled; otherwise both are enabled along
    // with the three buttons above.
    const bool quenlo = mHost->IsQuenlo();
    Enable(SIDEBAR_ITEM_BACKUP, !quenlo);
    Enable(SIDEBAR_ITEM_TRANSFER, !quenlo);
}

void CSideBarControl::OnDeviceDisconnected()
{
    // Backup can be used without a device, and OnDeviceConnected may have disabled it for the one
    // that has just left. Transfer has to wait.
    Enable(SIDEBAR_ITEM_BACKUP, true);
    Enable(SIDEBAR_ITEM_TRANSFER, false);
    // Goes back to the start-up skin, or to the default file if none is set. This happens on a
    // reconnect too, and a file that does not exist leaves the current skin in place.
    std::u16string skin = mHost->GetStartupSkinFile();
    if (skin.empty())
        skin = u"skin\\zevskin.json";
    if (mHost->FileExists(skin))
        mHost->SwitchSkin(skin);
    if (!mHost->IsReconnectingDevice() && !IsReconnectEvent())
    {
        const std::u16string alert = T(u"Device Disconnected");
        GetView()->ShowAlertPopup(SIDEBAR_ALERT_DEVICE, alert.c_str());
        mHost->SwitchToView(kViewHome, false, kViewModeKeep, true);
        mHost->SetDeviceConnected(false);
        FreeSpaceChanged();
        // Whatever FreeSpaceChanged wrote, the text ends up empty, even if the host still reports
        // a connected device.
        SetDeviceText(std::u16string());
    }
    SetCaption(SIDEBAR_ITEM_DEVICE, u"{:Updates:}");
    Enable(SIDEBAR_ITEM_DEVICE, false);
    Enable(SIDEBAR_ITEM_CATALOG, false);
    Enable(SIDEBAR_ITEM_EXTRAS, false);
    // These belong to one connection. After the reset, both conditions of the vehicle-number check
    // must be met again before it is queued for the next device.
    mLogUploadAsked = false;
    mVinDopBits = 0;
    mVinDopHeader.clear();
}

void CSideBarControl::OnIncompatibleDevice(intptr_t)
{
    SIDEBAR_DEVICE_INFO device;
    // A device pulled before its event came here (one plugged in and out in
    // quick turns) leaves no box telling of it behind.
    if (!mHost->GetDevice(device))
    {
        DebugLog({"main", 3, __FILE__}, "the incompatible device left before it was told");
        return;
    }
    if (mHost->IsReconnectingDevice() || IsReconnectEvent())
        return;
    const std::u16string alert = T(u"Device Connected");
    GetView()->ShowAlertPopup(SIDEBAR_ALERT_DEVICE, alert.c_str());
    // The tag is preferred, and the brand's text serves only when the tag is empty.
    const std::u16string brand = !device.brandTag.empty() ? device.brandTag : device.brandText;
    // An address that fails the test below costs the message its link, not its text.
    const std::u16string address = mHost->GetProductDownloadUrl(brand);
    std::u16string message =
        T(u"Your connected device cannot be recognized by this software.\nPlease, download "
          u"the compatible application.");
    // Only a plain web address becomes a link: the markup must not be steered by the server's text.
    if (IsPlainWebAddress(address))
        message += u"\n\n<a href=" + address + u">" + T(u"Download Pellora") + u"</a>";
    mHost->ShowInfoMessage(T(u"Incompatible Device"), message, true, true);
}

void CSideBarControl::OnItemsReady()
{
    bool built = false, hasRegions = false;
    // The assertion passes its condition through, so a failed build is reported and the caption
    // stays as it was.
    if (!ASSERT_AS(mHost->BuildItemModel(built, hasRegions), "g_InstallData"))
        return;
    // A model still waiting for its collection knows no regions yet: "Device"
    // now would flip to "Updates" when it tells again, once built.
    if (!built)
        return;
    SetCaption(SIDEBAR_ITEM_DEVICE, hasRegions ? u"{:^Updates^:}" : u"{:Device:}");
}

void CSideBarControl::OnMissingStorageCard()
{
    if (mHost->IsSdWarningSuppressed())
        return;
    SIDEBAR_DEVICE_INFO device;
    if (!ASSERT_AS(mHost->GetDevice(device), "false"))
        return;
    // All missing storages share the single %s: two names A and B appear as "A, B".
    const std::u16string names = JoinTexts(device.missingStorages, u", ");
    const std::u16string text = ReplaceFirstArgument(
        T(u"Your navigation device is capable of handling multiple storage media. %s can not be found at the "
          u"moment. Please, make sure that the card is inserted into your navigation device properly.\n\nYou "
          u"will have significantly less storage capacity on your device if you keep on using it like this."),
        names);
    bool checked = false;
    mHost->ShowMessageWithCheckbox(1, T(u"Missing Storage Card"), text, 1, true,
                                   u"Do not show this warning again", checked, {{1, T(u"Ok")}});
    // The warning was not suppressed on entry, so storing an unticked box changes nothing, while a
    // ticked one makes the next event return at the top.
    mHost->SetSdWarningSuppressed(checked);
}

void CSideBarControl::OnInconsistentData()
{
    mHost->ShowErrorMessage(
        T(u"Inconsistent data detected"),
        T(u"Inconsistent data was found on the transfer media that you took from your car!\nEither it was "
          u"manipulated since the last synchronization, or the drive itself is corrupted.\n\nPlease take it "
          u"back "
          u"to your wehicle, and refresh the data with Quenlo!"));
}

void CSideBarControl::OnDeviceInfoReady(const ZEVSTATUS&)
{
    mHost->SetDeviceInfoReady();
}

void CSideBarControl::OnDeviceReady(bool)
{
    // The event's flag is ignored; the configuration alone decides, with true as its default.
    mHost->SetInitialBackup(mHost->GetConfigBool("features", "initial_backup_warning", true));
}

void CSideBarControl::OnEvent90001F(intptr_t p1)
{
    // The sense is inverted: 0 enables the catalog, any other value disables it.
    Enable(SIDEBAR_ITEM_CATALOG, p1 == 0);
}

void CSideBarControl::OnLanguageChanged()
{
    CPageControl::OnLanguageChanged();
    // The device text is put together from translated pieces, so it has to be built again in the
    // new language.
    FreeSpaceChanged();
}

// --- login, backups ------------------------------------------------------------------

void CSideBarControl::OnUserLoggedIn(intptr_t)
{
    // Both buttons are enabled without asking whether a device is connected.
    Enable(SIDEBAR_ITEM_CATALOG, true);
    Enable(SIDEBAR_ITEM_DEVICE, true);
}

void CSideBarControl::OnUserLoggedOut()
{
    // Logging out disables the device button only where installing requires a login. The catalog
    // button is not touched.
    if (mHost->GetConfigBool("features", "disableinstall_withoutlogin", false))
        Enable(SIDEBAR_ITEM_DEVICE, false);
}

void CSideBarControl::OnBackupStarted()
{
    // Transfer and extras stay locked while a backup or a restore runs; a restore shares this
    // state, caption included.
    Enable(SIDEBAR_ITEM_TRANSFER, false);
    Enable(SIDEBAR_ITEM_EXTRAS, false);
    SetCaption(SIDEBAR_ITEM_BACKUP, T(u"Backup^\n(working)^"));
}

void CSideBarControl::OnRestoreStarted()
{
    OnBackupStarted();
}

void CSideBarControl::OnBackupFinished(intptr_t)
{
    // Undoes OnBackupStarted. The event's argument is ignored, so the buttons come back after a
    // failed run as well as after a good one.
    Enable(SIDEBAR_ITEM_TRANSFER, true);
    Enable(SIDEBAR_ITEM_EXTRAS, true);
    SetCaption(SIDEBAR_ITEM_BACKUP, T(u"Backup"));
}

void CSideBarControl::OnRestoreFinished(intptr_t p1)
{
    OnBackupFinished(p1);
}

void CSideBarControl::OnSubscriptionsExtended()
{
    const std::u16string text = T(u"Your subscriptions have been extended.");
    GetView()->ShowAlertPopup(SIDEBAR_ALERT_MESSAGE, text.c_str());
}

ZEVSTATUS CSideBarControl::OnPurchaseDone(ZEVEventType, intptr_t, uintptr_t)
{
    std::vector<std::u16string> names;
    // Without any package name there is nothing to thank for, and no closure is posted.
    if (mHost->GetBoughtPackageNames(names) && !names.empty())
    {
        // The alert window belongs to the UI thread: only the text is made here.
        std::u16string text = u"Thank you for buying:\n" + JoinTexts(names, u", ");
        // A weak reference, since the closure may run after the controller has ended. The view is
        // captured as a bare pointer and is used only while the token still reads true; the text
        // is captured by value because this function has returned by then.
        std::weak_ptr<bool> alive = mAlive;
        IView* view = GetView();
        PostUiClosure(
            [alive, view, text]
            {
                auto token = alive.lock();
                if (token && *token && view != nullptr)
                    view->ShowAlertPopup(SIDEBAR_ALERT_MESSAGE, text.c_str());
            });
    }
    return ZEVSTATUS(ZEVSTATUS_SYSTEM_SUCCESS);
}

void CSideBarControl::OnRunOnUIThread(intptr_t p1, uintptr_t)
{
    // Runs what PostUiClosure queued, such as the purchase alert. A p1 that RunUiClosure does not
    // accept is only logged.
    if (!RunUiClosure(p1))
        DebugLog({"main", 2, __FILE__}, "Refused a UI-thread call that was not posted here.");
}

// --- web pages -----------------------------------------------------------------------

void CSideBarControl::OnOpenUrl(intptr_t p1, uintptr_t p2)
{
    // Each event that opens a link takes the oldest one stored (the senders
    // store, then fire): links sent before this drain all open, in order.
    std::u16string url;
    // With p1 0 the link goes to the external browser, and p2 is not looked at.
    if (p1 == 0)
    {
        if (mHost->TakeUrlToOpen(url))
            mHost->OpenExternalUrl(url);
        else
            DebugLog({"main", 2, __FILE__}, "An open-link event came without a link.");
        return;
    }
    if (p1 == 2)
    {
        // The mode is set first because SwitchPage asks the view for it to choose the view id.
        GetView()->SetMode(0, kViewHome);
        SwitchPage(kViewHome);
    }
    else if (p1 == 3)
    {
        GetView()->SetMode(0, kViewCatalog);
        SwitchPage(kViewCatalog);
    }
    // p2 chooses what to tell the pages, independently of the switch above. With p1 3 and p2 3 the
    // catalog is brought up and its show event fired, and no link is taken from the store; only
    // the default case takes one.
    switch (p2)
    {
    case 2:
        Fire(ZEV_EVENT_SHOW_HOME_PAGE);
        break;
    case 3:
        Fire(ZEV_EVENT_SHOW_CATALOG_PAGE);
        break;
    case 4:
        Fire(ZEV_EVENT_SHOW_PROFILE_PAGE);
        break;
    default:
        // The home page hears this with every other page: the link goes
        // with the event rather than back into the shared store.
        if (mHost->TakeUrlToOpen(url))
            ZEVR_FireEvent2(nullptr, ZEV_EVENT_OPEN_URL_INTERNAL, 0, uintptr_t(url.c_str()));
        else
            DebugLog({"main", 2, __FILE__}, "An open-link event came without a link.");
        break;
    }
}

void CSideBarControl::OnRightsUpdated(intptr_t p1)
{
    switch (p1)
    {
    case 4:
        Fire(ZEV_EVENT_REFRESH_RIGHTS);
        // The device's button shows the page now shown, as after a click on it.
        GetView()->SetMode(0, kViewDevice);
        // Calls the host directly with the view id and without force, so the result does not
        // depend on the view's mode as it does in SwitchPage.
        mHost->SwitchToView(kViewDevice, mHost->GetDeviceConnected(), -1, false);
        mCurrentPage = kViewDevice;
        DebugLog({"main", 3, __FILE__}, "Shopping completed successfully.");
        break;
    case 2:
        DebugLog({"main", 3, __FILE__}, "Browser job completed successfully.");
        break;
    case 3:
        DebugLog({"main", 3, __FILE__}, "Browser login completed successfully.");
        break;
    default:
        // Every value other than 2, 3 and 4 is logged as the reason for a cancelled job.
        DebugLog({"main", 3, __FILE__}, "Browser job cancelled with reason %d.", int(p1));
        break;
    }
}

void CSideBarControl::OnLoginDone()
{
    // Only pages that are not current get their event: with home current just the catalog's is
    // fired, with settings current both are.
    if (mCurrentPage != kViewHome)
        Fire(ZEV_EVENT_SHOW_HOME_PAGE);
    if (mCurrentPage != kViewCatalog)
        Fire(ZEV_EVENT_SHOW_CATALOG_PAGE);
}

// --- restart and exit ----------------------------------------------------------------

void CSideBarControl::OnRestartRequired()
{
    mHost->ShowInfoMessage(T(u"Restarting Pellora"),
                           T(u"Pellora is going to be restarted now in order to apply your changes!"), false,
                           false);
    // The restart is asked for only after the call that shows the message has returned.
    mHost->Restart();
}

void CSideBarControl::StopPopups()
{
    GetView()->KillTimer(SIDEBAR_TIMER_POPUPS);
    // With the flag down, ProcessEvents sets no new one-shot timer, and a one-shot tick that still
    // arrives serves nothing.
    mPopupTimerOn = false;
    // The one-shot timer is killed only if it is pending, so a second call of StopPopups finds the
    // flag false and skips it.
    if (std::exchange(mPopupsNowSet, false))
        GetView()->KillTimer(SIDEBAR_TIMER_POPUPS_NOW);
}

void CSideBarControl::OnExitRequested()
{
    // Popups end before the exit event is fired, so that none opens while that event is on its
    // way.
    StopPopups();
    Fire(ZEV_EVENT_EXIT_PROGRAM);
}

void CSideBarControl::OnExitProgram()
{
    // Repeated here so that this handler does not depend on OnExitRequested having run before it.
    StopPopups();
    mHost->CloseUI(false);
}
