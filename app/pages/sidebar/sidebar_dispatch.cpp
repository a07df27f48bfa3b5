// The popup dispatch of the side bar: which event queues which request, and
// what each request shows when the popup timer takes it. Every payload a
// request carries is freed once, after its action (ReleasePopupRequest).
#include "backend/install_records.h"
#include "backend/zev_device_events.h"
#include "backend/zevr_events.h"
#include "baselib/datetime/datetime_formats.h"
#include "baselib/debugtools/debug_logger.h"
#include "pages/sidebar/sidebar_control.h"
#include "shell/main_app_control.h"

namespace
{
// A vehicle number in the log: only its last four characters.
std::u16string MaskedVin(const std::u16string& vin)
{
    // Four or fewer characters are masked whole, since showing the last four would reveal the full
    // number. With 17 characters, shown is 4 and 13 stars precede the last four; with 4, shown is
    // 0 and substr(4) is the valid empty tail.
    const size_t shown = vin.size() > 4 ? 4 : 0;
    return std::u16string(vin.size() - shown, u'*') + vin.substr(vin.size() - shown);
}
} // namespace

// --- producers -----------------------------------------------------------------------

void CSideBarControl::OnIrregularShutdown()
{
    mQueue->Add(ZEV_EVENT_IRREGULAR_SHUTDOWN, POPUP_QUEUE_NORMAL, 0, 0);
}

void CSideBarControl::OnWriteProtectedDrive(char16_t* text)
{
    // The framework's copy of the drive list goes with the request.
    mQueue->Add(ZEV_POPUP_WRITE_PROTECTED, POPUP_QUEUE_NORMAL, reinterpret_cast<intptr_t>(text), 0);
}

// The word is an expired-content list. A null or empty one is queued too; OpensNothing recognises
// it later, so that it costs no popup turn.
void CSideBarControl::OnExpiredContent(intptr_t p1)
{
    mQueue->Add(ZEV_EVENT_EXPIRED_CONTENT, POPUP_QUEUE_NORMAL, p1, 0);
}

// The first string is the message and the second the expected end; ShowMaintenance accepts null
// for either. The queued request keeps the pointers, so the strings must stay alive until its
// action has run.
void CSideBarControl::OnServerMaintenance(std::u16string* first, std::u16string* second)
{
    mQueue->Add(ZEV_EVENT_SERVER_MAINTENANCE, POPUP_QUEUE_PRIORITY, reinterpret_cast<intptr_t>(first),
                reinterpret_cast<intptr_t>(second));
}

void CSideBarControl::OnError(intptr_t p1)
{
    mQueue->Add(ZEV_EVENT_ERROR, POPUP_QUEUE_NORMAL, p1, 0);
}

// Goes through the popup queue although it shows no popup: OpensNothing knows its id, so the next
// request is served in the same call.
void CSideBarControl::OnReregDevice(intptr_t p1)
{
    mQueue->Add(ZEV_EVENT_REREG_DEVICE, POPUP_QUEUE_NORMAL, p1, 0);
}

void CSideBarControl::OnShowErrorReport()
{
    mQueue->Add(ZEV_EVENT_SHOW_ERROR_REPORT, POPUP_QUEUE_NORMAL, 0, 0);
}

void CSideBarControl::OnSelfUpdateAvailable(intptr_t p1)
{
    mQueue->Add(ZEV_EVENT_SELF_UPDATE_AVAILABLE, POPUP_QUEUE_PRIORITY_FIRST, p1, 0);
}

void CSideBarControl::OnAskUploadLogs()
{
    mQueue->Add(ZEV_EVENT_ASK_UPLOAD_LOGS, POPUP_QUEUE_NORMAL, 0, 0);
}

void CSideBarControl::OnSelfUpdateQuestion(bool flag)
{
    mQueue->Add(ZEV_EVENT_SELF_UPDATE_QUESTION, POPUP_QUEUE_NORMAL, flag ? 1 : 0, 0);
}

void CSideBarControl::OnShowHistory()
{
    mQueue->Add(ZEV_EVENT_SHOW_HISTORY, POPUP_QUEUE_NORMAL, 0, 0);
}

void CSideBarControl::OnShowAbout()
{
    mQueue->Add(ZEV_EVENT_SHOW_ABOUT, POPUP_QUEUE_NORMAL, 0, 0);
}

void CSideBarControl::OnShowEula()
{
    mQueue->Add(ZEV_EVENT_SHOW_EULA, POPUP_QUEUE_NORMAL, 0, 0);
}

void CSideBarControl::OnImportRequest()
{
    mQueue->Add(ZEV_EVENT_IMPORT_REQUEST, POPUP_QUEUE_NORMAL, 0, 0);
}

void CSideBarControl::OnBackupRecommended()
{
    // Once per arming by ZEV_EVENT_DEVICE_READY.
    if (!mHost->GetInitialBackup())
        return;
    // Lowered before queueing: a second event before the next arming then leaves at the check
    // above and adds no duplicate request.
    mHost->SetInitialBackup(false);
    mQueue->Add(ZEV_EVENT_BACKUP_RECOMMENDED, POPUP_QUEUE_PRIORITY, 0, 0);
}

void CSideBarControl::OnShowSwUpdatePage()
{
    mQueue->Add(ZEV_EVENT_SHOW_SWUPDATE_PAGE, POPUP_QUEUE_PRIORITY_FIRST, 0, 0);
}

void CSideBarControl::OnPostUpdateSteps()
{
    mQueue->Add(ZEV_EVENT_POST_UPDATE_STEPS, POPUP_QUEUE_NORMAL, 0, 0);
}

// Here the word is a plain mode number, cast back to int by the consumer, not a pointer.
void CSideBarControl::OnShowInstallWizard(intptr_t p1)
{
    mQueue->Add(ZEV_EVENT_SHOW_INSTALL_WIZARD, POPUP_QUEUE_PRIORITY_FIRST, p1, 0);
}

void CSideBarControl::OnShowAdvancedInstall()
{
    mQueue->Add(ZEV_EVENT_SHOW_ADVANCED_INSTALL, POPUP_QUEUE_PRIORITY_FIRST, 0, 0);
}

void CSideBarControl::OnStartInstall()
{
    mQueue->Add(ZEV_EVENT_START_INSTALL, POPUP_QUEUE_PRIORITY_FIRST, 0, 0);
}

void CSideBarControl::OnDeviceRegistered()
{
    // The question needs a device that offers uploads, a configuration that does not switch it
    // off, no earlier question from this object, no consent yet and a stored ask value other than
    // 0. A failed test skips the question but not the vehicle-number step below.
    const bool ask = mHost->DeviceOffersLogUpload() &&
                     mHost->GetConfigBool("features", "settings_showtracklog", true) && !mLogUploadAsked &&
                     !mHost->GetUploadConsent() && mHost->GetAskUploadLogs() != 0;
    if (ask)
    {
        // Set before the event goes out, so that another registration while the question still
        // waits in the queue does not ask twice.
        mLogUploadAsked = true;
        Fire(ZEV_EVENT_ASK_UPLOAD_LOGS);
    }
    // Registration supplies bit 2 of the vehicle-number check; null leaves a header stored by
    // OnVinDopRequest in place.
    MarkVinDopCondition(2, nullptr);
}

// Takes over both heap strings and deletes them at the end whatever the kind is, so a caller must
// not use them afterwards. Other kinds change nothing.
void CSideBarControl::OnVinDopRequest(WSTRING* kind, WSTRING* text)
{
    if (kind != nullptr && kind->EqualsNoCase(u"VinDop"))
    {
        const std::u16string header = text != nullptr ? std::u16string(text->c_str()) : std::u16string();
        MarkVinDopCondition(1, text != nullptr ? &header : nullptr);
    }
    delete kind;
    delete text;
}

// Collects two conditions that may come in either order: bit 1 for the request, bit 2 for the
// registration. Bit 4 marks the popup as queued. Registration first gives 2, the request then
// gives 3, the popup is queued and the value becomes 7. Repeated events leave it at 7, which is
// not 3, so no second popup follows until RunVinDopCheck clears the bits.
void CSideBarControl::MarkVinDopCondition(int bit, const std::u16string* text)
{
    mVinDopBits |= bit;
    if (text != nullptr && !text->empty())
        mVinDopHeader = *text;
    if (mVinDopBits == 3)
    {
        mVinDopBits |= 4;
        mQueue->Add(ZEV_POPUP_VINDOP, POPUP_QUEUE_NORMAL, 0, 0);
    }
}

// --- consumer ------------------------------------------------------------------------

void CSideBarControl::ServePopupQueue()
{
    // A request that opens nothing uses no turn: the next one is taken at once.
    POPUP_REQUEST request;
    // Ends with the first request that may open a popup, so one call serves at most one of those;
    // an empty queue leaves the state untouched.
    while (mQueue->Pop(request))
    {
        // Must be worked out before the action: RunPopupRequest releases the payload at its end,
        // and the list behind arg1 may not be read after that.
        const bool opensNothing = OpensNothing(request);
        if (!opensNothing)
        {
            // Flag and time are set before the action because the popups are modal; mLastPopup is
            // therefore the time of opening, not of closing.
            mPopupShown = true;
            mLastPopup = std::chrono::steady_clock::now();
        }
        RunPopupRequest(request);
        if (!opensNothing)
            return;
    }
}

bool CSideBarControl::OpensNothing(const POPUP_REQUEST& request)
{
    if (request.requestId == ZEV_EVENT_REREG_DEVICE)
        return true;
    if (request.requestId != ZEV_EVENT_EXPIRED_CONTENT)
        return false;
    const auto* list = reinterpret_cast<const ZEV_EXPIRED_CONTENT_LIST*>(request.arg1);
    return list == nullptr || list->empty();
}

// Runs the vehicle-number check from the first popup to the sent answer. The values are prepared
// once, then the loop shows the popup and a confirmation until the user accepts, leaves or closes.
// The rounds share one values object, so entries survive a return to the popup.
void CSideBarControl::RunVinDopCheck()
{
    const DATE_FORMAT_DMY format('/');
    const SIDEBAR_VINDOP_SOURCE source = mHost->GetVinDopSource();
    const std::u16string serverVin = source.hasServerRecord ? source.serverVin : std::u16string();
    VINDOP_VALUES values;
    DATETYPE purchase;
    // A date of 0 means unknown, and one beyond 4294967295 would wrap in the cast to 32 bits. In
    // those cases, or when the conversion fails, the date text keeps its initial value.
    if (source.hasServerRecord && source.purchaseDate > 0 && source.purchaseDate <= int64_t(UINT32_MAX) &&
        purchase.SetFromUnixTime(uint32_t(source.purchaseDate)))
        values.date = purchase.ToWSTRING(format).c_str();
    // The device's own number wins and is locked against editing; the server's number, possibly
    // empty, is offered for editing when the device has none.
    if (!source.hasDeviceRecord || source.deviceVin.empty())
    {
        values.vin = serverVin;
        values.vinEditable = true;
    }
    else
    {
        values.vin = source.deviceVin;
        values.vinEditable = false;
        if (!serverVin.empty() && serverVin != source.deviceVin)
            DebugLog({"main", 2, __FILE__},
                     "VIN in DEVICE.ZEV (%ls) differs from VIN has been got from server (%ls)!",
                     MaskedVin(source.deviceVin).c_str(), MaskedVin(serverVin).c_str());
    }
    values.header = mVinDopHeader;
    // A change counts across the runs: confirming "Incorrect" and accepting again keeps it.
    bool changed = false;
    for (;;)
    {
        const int result = mHost->RunVinDopPopup(values);
        mHost->RedrawMainWindow();
        // A close of the main window ends the popups it waits for: the check must not open them again.
        if (mHost->IsClosePending())
            return;
        changed = changed || values.changed;
        // Result 1 ends the program. The force flag has to be set before CloseUI, or the main
        // window could still ask about running work.
        if (result == 1)
        {
            mHost->SetForceExit();
            mHost->CloseUI(false);
            return;
        }
        // Result 2 drops the check for now. Clearing the bits means that a new request and a new
        // registration are both needed to queue it again.
        if (result == 2)
        {
            mVinDopBits = 0;
            return;
        }
        if (result != 0)
            continue;
        const std::u16string text = u"\n" + T(u"VIN") + u":\n\n^" + values.vin + u"^\n\n\n" +
                                    T(u"Date of Purchase") + u":\n\n^" + values.date + u"^";
        bool checked = false;
        const int answer =
            mHost->ShowMessageWithCheckbox(3, T(u"Please confirm"), text, 6, true, std::u16string(), checked,
                                           {{4, T(u"OK")}, {2, T(u"Incorrect")}});
        if (mHost->IsClosePending())
            return;
        if (answer != 4)
            continue;
        mHost->ShowInfoMessage(std::u16string(), T(values.message.c_str()), false, false);
        // Without a change the message is shown but nothing is sent. The bits stay set after
        // acceptance, so later events do not queue the check again.
        if (changed)
        {
            // The check refused what the calendar lacks; a date that still does not parse is never sent.
            DATETYPE date;
            // The source is asked again because the server record may have gone while the popups
            // were open; without one no answer is fired.
            if (format.Parse(WSTRING(values.date.c_str()), date) && mHost->GetVinDopSource().hasServerRecord)
                mHost->FireVinDopAnswer(values.vin, int64_t(date.ToUnixTime()));
        }
        return;
    }
}

// Runs one request to its end. A case that uses the two words turns them back into the types its
// producer packed, so a producer and its case must be changed together. The cases leave with
// break, not return, because the release below the switch must be reached.
void CSideBarControl::RunPopupRequest(const POPUP_REQUEST& request)
{
    switch (request.requestId)
    {
    case ZEV_EVENT_IRREGULAR_SHUTDOWN:
        AskIrregularShutdown();
        break;
    case ZEV_EVENT_EXPIRED_CONTENT:
    {
        const auto* list = reinterpret_cast<const ZEV_EXPIRED_CONTENT_LIST*>(request.arg1);
        // Still needed although OpensNothing made the same test: ServePopupQueue runs such a
        // request too, so that its payload is released.
        if (list != nullptr && !list->empty())
            mHost->ShowCleanExpired(*list);
        break;
    }
    case ZEV_EVENT_SERVER_MAINTENANCE:
        ShowMaintenance(reinterpret_cast<const std::u16string*>(request.arg1),
                        reinterpret_cast<const std::u16string*>(request.arg2));
        break;
    case ZEV_EVENT_ERROR:
        ShowStatusError(reinterpret_cast<ZEVSTATUS*>(request.arg1));
        break;
    case ZEV_EVENT_REREG_DEVICE:
        DebugLog({"main", 2, __FILE__}, "ZEV_EVENT_REREG_DEVICE PopupInfo disabled.");
        mHost->ReregisterDevice();
        break;
    case ZEV_EVENT_SHOW_ERROR_REPORT:
        if (mHost->GetDeviceConnected())
            mHost->ShowIssueReport(ZEVSTATUS(ZEVSTATUS_SYSTEM_INFO));
        else
            mHost->ShowInfoMessage(T(u"Info"), T(u"CONNECT_DEVICE_TO_SEND_REPORT"), false, false);
        break;
    case ZEV_EVENT_ROOTSW_UPDATE:
        if (const auto* record = reinterpret_cast<const ROOTSW_UPDATE_REQUEST*>(request.arg1))
            mHost->ShowRootSwUpdate(*record);
        break;
    case ZEV_EVENT_ROOTSW_POSTINSTALL:
        mHost->ShowInfoMessage(T(u"Exit software"), mHost->GetPostInstallInstruction(), false, false);
        break;
    case ZEV_EVENT_SELF_UPDATE_AVAILABLE:
        mHost->ShowSelfUpdate(reinterpret_cast<const SELF_UPDATE_REQUEST*>(request.arg1));
        break;
    case ZEV_EVENT_ASK_UPLOAD_LOGS:
        AskUploadLogs();
        break;
    case ZEV_EVENT_SELF_UPDATE_QUESTION:
        mHost->AskSelfUpdate(request.arg1 != 0);
        break;
    case ZEV_EVENT_SHOW_HISTORY:
        mHost->ShowHistory();
        break;
    case ZEV_EVENT_SHOW_ABOUT:
        mHost->ShowAbout();
        break;
    case ZEV_EVENT_SHOW_EULA:
        mHost->ShowEula(1);
        break;
    case ZEV_EVENT_IMPORT_REQUEST:
        RunImport();
        break;
    case ZEV_EVENT_BACKUP_RECOMMENDED:
        RecommendBackup();
        break;
    case ZEV_EVENT_SHOW_SWUPDATE_PAGE:
        mHost->ShowSwUpdatePage();
        break;
    case ZEV_EVENT_SHOW_INSTALL_WIZARD:
        mHost->ShowInstallWizard(int(request.arg1));
        break;
    case ZEV_EVENT_SHOW_ADVANCED_INSTALL:
        mHost->ShowInstallAdvanced();
        break;
    case ZEV_EVENT_START_INSTALL:
        mHost->StartInstall();
        break;
    case ZEV_EVENT_POST_UPDATE_STEPS:
        mHost->DetachDeviceVolume();
        mHost->ShowInfoMessage(
            T(u"Exit software"),
            T(u"Your navigation software was successfully updated.\n\nIMPORTANT: In order to continue using "
              u"the "
              u"software, please follow these mandatory steps before doing anything else:\n\n1. Disconnect "
              u"your "
              u"device/SD card reader from the computer.\n2. Start your navigation software on your the "
              u"device.\n3. Once the navigation software has started, exit the software\n4. Reconnect your "
              u"device/SD card reader to the PC.\n5. Restart Pellora.\n"),
            false, false);
        break;
    case ZEV_POPUP_VINDOP:
        RunVinDopCheck();
        break;
    case ZEV_POPUP_WRITE_PROTECTED:
    {
        const auto* drives = reinterpret_cast<const char16_t*>(request.arg1);
        mHost->ShowErrorMessage(
            T(u"Write protected drive detected!"),
            T(u"Write protected drive is detected on your navigation device. In order to be able to apply "
              u"any "
              u"updates to your device, please remove write protection from the following drives!") +
                u"\n\n" + (drives != nullptr ? std::u16string(drives) : std::u16string()));
        break;
    }
    default:
        DebugLog({"main", 2, __FILE__}, "Dropped an unknown popup request 0x%X.",
                 unsigned(request.requestId));
        break;
    }
    ReleasePopupRequest(request);
}

// --- actions -------------------------------------------------------------------------

void CSideBarControl::ShowMaintenance(const std::u16string* message, const std::u16string* end)
{
    // The patterns are used as they stand; the texts are appended, not formatted.
    const std::u16string text = message != nullptr ? *message : std::u16string();
    const std::u16string body = end != nullptr ? text + u"\n\nExpected end of server maintenance is " + *end
                                               : text + u"\n\nExpected end of server maintenance is unknown.";
    mHost->ShowInfoMessage(T(u"Server is unavailable"), body, false, false);
}

void CSideBarControl::ShowStatusError(ZEVSTATUS* status)
{
    if (status == nullptr)
        return;
    std::u16string message = status->message.c_str();
    if (message.empty())
        message = T(status->name.c_str());
    switch (status->GetSeverity())
    {
    case 3:
        mHost->ShowErrorReport(*status, message);
        break;
    case 2:
        mHost->ShowWarningMessage(T(u"Attention"), message);
        break;
    default:
        mHost->ShowInfoMessage(T(u"Info"), message, false, false);
        break;
    }
    // Runs after the box has closed. The status can still be read because RunPopupRequest releases
    // it after this call.
    if (*status == ZEVSTATUS(ZEVSTATUS_SERVER_WSOFTWARE_BLACKLISTED))
        Fire(ZEV_EVENT_CONTENT_REVALIDATE);
}

void CSideBarControl::AskIrregularShutdown()
{
    bool checked = false;
    const int result = mHost->ShowMessageWithCheckbox(
        3, T(u"Irregular shutdown detected"),
        T(u"Your navigation software was not closed properly!\n\nIn case the device was suspended only, "
          u"please "
          u"disconnect it from the PC now, resume your navigation software and shut it down properly by "
          u"clicking "
          u"the Exit button in the Main Menu. After that, please reconnect your device to Pellora!\n\n\nBy "
          u"ignoring this warning and proceeding with any installation, the file system of your navigation "
          u"device may become corrupted!"),
        6, true, std::u16string(), checked, {{4, T(u"IgnoreShutdownWarning")}, {2, T(u"Disconnect")}});
    // Disconnect (2) is sent as 1; other results, including IgnoreShutdownWarning (4), are sent as
    // 0. The checkbox state is not read.
    Fire(ZEV_EVENT_IRREGULAR_SHUTDOWN_ANSWER, result == 2 ? 1 : 0);
}

void CSideBarControl::AskUploadLogs()
{
    bool checked = false;
    const int result = mHost->ShowMessageWithCheckbox(
        3, T(u"Info"),
        T(u"Your navigation application can collect GPS logs and usage statistics on your device. This "
          u"information may be used for improving the quality of maps and the navigation software. These "
          u"logs are "
          u"processed anonymously, no one will be able to track any personal information.\n\nDo you allow "
          u"uploading the logs for anonymous processing?"),
        6, true, u"Do not show this warning again", checked, {{4, T(u"Yes")}, {2, T(u"No")}});
    if (result == 4)
    {
        mHost->SetUploadConsent(true);
        if (mHost->GetConfigBool("branding", "sync_catalog_with_tracklog", false))
            mHost->SyncCatalogWithTracklog();
    }
    // Stored for both answers: a ticked box writes 0, which keeps OnDeviceRegistered from asking
    // again; an unticked one writes 1.
    mHost->SetAskUploadLogs(checked ? 0 : 1);
}

void CSideBarControl::RunImport()
{
    // Needed because the view appends: paths from an earlier import would otherwise be imported
    // again.
    mImportFiles.clear();
    // The view appends every chosen path to the list at the second word; a
    // view that only fills the text gives one path.
    std::u16string chosen;
    if (!GetView()->BrowseForFile(&chosen, reinterpret_cast<intptr_t>(&mImportFiles)))
        return;
    if (mImportFiles.empty() && !chosen.empty())
        mImportFiles.push_back(chosen);
    // 0 cancels the import, 1 runs the backup wizard first, and other results go on without a
    // backup.
    const int backup = mHost->AskMakeBackup();
    if (backup == 0)
        return;
    if (backup == 1)
        mHost->ShowBackupWizard(1);
    mHost->ShowImport(0, false, mImportFolder, mImportFiles);
}

void CSideBarControl::RecommendBackup()
{
    // Tested when the request is served, not when it is queued: a backup made in between, or a
    // warning switched off, cancels the box.
    if (!mHost->GetConfigBool("modules", "show_backup_button", true) || mHost->IsQuenlo() ||
        !mHost->HasNoBackups() || mHost->IsBackupWarningSuppressed())
        return;
    bool checked = false;
    const int result = mHost->ShowMessageWithCheckbox(
        1, T(u"Attention"),
        T(u"As of yet you have not made a backup of your device.\nWe strongly recommend that you start the "
          u"backup "
          u"process immediately.\nPlease be aware that you cannot restore your device without having "
          u"previously "
          u"done a backup!"),
        6, true, u"Do not show this warning again", checked, {{4, T(u"Backup now!")}, {2, T(u"Later")}});
    // Saved before the answer is looked at, so the tick counts with Later as well as with Backup
    // now!
    mHost->SetBackupWarningSuppressed(checked);
    if (result != 4)
        return;
    if (mHost->CheckBackupSpace())
    {
        mHost->SwitchToView(4, mHost->GetDeviceConnected(), -1, false);
        mHost->ShowBackupWizard(0);
    }
    else
    {
        mHost->ShowWarningMessage(T(u"Warning"), T(u"There is not enough space on the disk for the backup!"));
    }
}
