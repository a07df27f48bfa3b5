/*
 * Stands between the install back end, reached through m_port, and the window, reached through
 * m_view. OnViewCreated arms a timer whose tick starts the install; progress records then pass
 * through OnDataProgress into the two bars, and step reports pass through OnInstallError,
 * ClassifyStep and StoreRow into the result grid. m_resultFlags gathers what went wrong on the
 * way, and OnInstallDone picks the closing message from it and commits the packages written
 * without a failure. m_state and m_resultFlags together settle what the No button does when it is
 * pressed. Progress records, status texts and step reports arrive as raw pointers that the
 * handlers own and free, even when they ignore the content.
 */
#include "pages/install_progress/install_progress_control.h"

#include <algorithm>
#include <iterator>
#include <memory>

#include "baselib/debugtools/assert.h"
#include "pages/install_progress/popup_retry_control.h"

namespace
{

// A null text contains nothing, so callers may pass an operation text that is absent; part must
// not be null.
bool Contains(const char16_t* text, const char16_t* part)
{
    return text != nullptr && std::u16string_view(text).find(part) != std::u16string_view::npos;
}

// What one step report becomes: its step number, the status key, whether a
// successful report makes a row at all, and whether a progress cell shows.
struct STEP_OUTCOME
{
    int32_t stepNumber = 12;
    std::u16string key;
    bool row = true;
};

const uint32_t kTransferOk = ZEVSTATUS_FromTransferResult(0).code;

uint32_t TransferCode(uint32_t result)
{
    return ZEVSTATUS_FromTransferResult(result).code;
}

// key holds "ZEVSTATUS_SYSTEM_ERROR" for a failed report on entry; the
// generic failures keep it.
void ClassifyStep(const INSTALL_STEP_REPORT& r, bool ok, STEP_OUTCOME& out)
{
    const uint32_t code = r.status.code;
    // stepCode is the back end's number, while stepNumber is the page's own and the second half of
    // the row key, so it sets the order of an item's rows in m_rows. For example stepCode 11
    // becomes step 1, 4 becomes 2 and 2 becomes 4, which lists licence, download and device write
    // in that order. Number 10 is left out here because ReportPageRow uses it.
    switch (r.stepCode)
    {
    case 8:
        // One step code covers two different steps, told apart by the target kind: kinds 4 and 1
        // are the preparation (step 12), any other kind is the lookup of the download location
        // (step 0).
        if (r.targetKind == 4 || r.targetKind == 1)
        {
            out.stepNumber = 12;
            if (ok)
            {
                ASSERT_AS(false, "0");
                out.key.clear();
            }
            else
            {
                out.key = u"ZEVSTATUS_INSTALL_EPREPARE_ACTIONS";
            }
        }
        else
        {
            out.stepNumber = 0;
            out.key = ok ? u"ZEVSTATUS_DOWNLOAD_GET_DOWNLOADLOCATION"
                         : u"ZEVSTATUS_SERVER_EDOWNLOAD_DOWNLOADLOCATION";
        }
        break;
    case 4:
        out.stepNumber = 2;
        if (ok)
            out.key = u"ZEVSTATUS_DOWNLOAD_DOWNLOAD";
        else if (code == ZEVSTATUS_TRANSFER_ESOURCE_NOT_FOUND.code)
            out.key = u"ZEVSTATUS_SERVER_EDOWNLOAD_FILE_NOT_FOUND";
        else if (code == TransferCode(108))
            out.key = u"ZEVSTATUS_SERVER_EDOWNLOAD_DOWNLOAD_ERROR";
        // The download cache could not be written: the PC's disk is full or failed.
        else if (code == ZEVSTATUS_TRANSFER_ETARGET_INSUFFICIENT_SPACE.code)
            out.key = u"ZEVSTATUS_TRANSFER_EPC_FULL";
        else if (code == ZEVSTATUS_TRANSFER_ETARGET_OPEN_FAILED.code)
            out.key = u"ZEVSTATUS_TRANSFER_EPC_WRITE_ERROR";
        else
            ASSERT_AS(false, "0");
        break;
    case 6:
        out.stepNumber = 3;
        if (ok)
            out.key = u"ZEVSTATUS_DOWNLOAD_VERIFYING_DATA";
        else if (code == TransferCode(208))
            out.key = u"ZEVSTATUS_SERVER_EDOWNLOAD_MD5_ERROR";
        else
            ASSERT_AS(false, "0");
        break;
    case 11:
        out.stepNumber = 1;
        out.key = ok ? u"ZEVSTATUS_DOWNLOAD_GETLICENCE" : u"ZEVSTATUS_SERVER_EDOWNLOAD_GETLICENCE";
        break;
    // The same transfer codes as in case 4 get other keys here, because source and target have
    // changed sides: a missing source is now the cache file on the PC, not a file on the server,
    // and a full target is the device, not the PC.
    case 2:
        out.stepNumber = 4;
        if (ok)
            out.key = u"ZEVSTATUS_TRANSFER_DEVICE_SAVE";
        else if (code == ZEVSTATUS_TRANSFER_RELATED_FAILED.code)
            out.key = u"ZEVSTATUS_TRANSFER_RELATED_FAILED";
        else if (code == ZEVSTATUS_TRANSFER_ESOURCE_NOT_FOUND.code)
            out.key = u"ZEVSTATUS_TRANSFER_EPC_CACHEFILE_NOT_FOUND";
        // The device could not be written: its card is full, or failed or refused the write.
        else if (code == ZEVSTATUS_TRANSFER_ETARGET_INSUFFICIENT_SPACE.code)
            out.key = u"ZEVSTATUS_TRANSFER_EDEVICE_FULL";
        else if (code == ZEVSTATUS_TRANSFER_ETARGET_OPEN_FAILED.code)
            out.key = u"ZEVSTATUS_TRANSFER_EDEVICE_WRITE";
        else
            ASSERT_AS(false, "0");
        break;
    case 7:
        out.stepNumber = 6;
        out.key = ok ? u"ZEVSTATUS_TRANSFER_DEVICE_EXTRACT" : u"ZEVSTATUS_TRANSFER_EEXTRACT_FAILED";
        break;
    case 5:
        out.stepNumber = 9;
        out.key = ok ? u"ZEVSTATUS_TRANSFER_PC_SAVE" : u"ZEVSTATUS_TRANSFER_EPC_WRITE_ERROR";
        break;
    case 12:
        out.stepNumber = 11;
        if (ok)
            out.key = u"ZEVSTATUS_TRANSFER_MOVE";
        else
            ASSERT_AS(false, "false");
        break;
    case 3:
        out.stepNumber = 5;
        if (r.targetKind == 4 || r.targetKind == 3)
        {
            out.key = ok ? u"ZEVSTATUS_TRANSFER_DEVICE_REMOVE"
                         : (r.targetKind == 4 ? u"ZEVSTATUS_TRANSFER_EDEVICE_REMOVE"
                                              : u"ZEVSTATUS_TRANSFER_EPC_REMOVE");
        }
        else if (ok)
        {
            // Success with a target kind other than 4 or 3 makes no row. The row flag matters for
            // successful reports alone, since OnInstallError stores a row for each failure
            // whatever the flag says.
            out.row = false;
        }
        else if (r.targetKind == 1)
        {
            out.key = u"ZEVSTATUS_TRANSFER_EDEVICE_OVERWRITE";
        }
        else
        {
            ASSERT_AS(false, "0");
        }
        break;
    case 10:
        out.stepNumber = 7;
        if (ok)
            out.row = false;
        else if (r.targetKind == 4)
            out.key = u"ZEVSTATUS_TRANSFER_EDEVICE_REMOVE";
        else if (r.targetKind == 1)
            out.key = u"ZEVSTATUS_TRANSFER_EPC_CACHEFILE_REMOVE";
        else
            ASSERT_AS(false, "0");
        break;
    case 9:
        out.stepNumber = 8;
        if (ok)
            out.row = false;
        else
            out.key = u"ZEVSTATUS_TRANSFER_EDEVICE_RENAME";
        break;
    default:
        out.stepNumber = 12;
        ASSERT_AS(false, "0");
        if (ok)
            out.key.clear();
        break;
    }
}

} // namespace

// m_port is never null after construction when the caller passes a port or leaves it out, so the
// methods use it unchecked; m_view may be null and is tested before use.
InstallProgressControl::InstallProgressControl(IView* view, INSTALL_PROGRESS_PORT* port)
    : CPageControl(view), m_view(view), m_port(port != nullptr ? port : &INSTALL_PROGRESS_PORT::Default())
{
}

InstallProgressControl::~InstallProgressControl() = default;

void InstallProgressControl::RegisterItemIDs()
{
    if (m_view == nullptr)
        return;
    // Relies on the ITEM values running without a gap from ItemOk (0) to ItemOnlyErrors (8). An
    // item added outside that range would get no control id pair, and Item() and OnCommand both
    // depend on these pairs.
    for (int index = ItemOk; index <= ItemOnlyErrors; ++index)
        AddItemIDPair(m_view->GetControlId(index), index);
}

void InstallProgressControl::Show(int index, bool show)
{
    if (m_view != nullptr)
        m_view->ShowItem(Item(index), show);
}

void InstallProgressControl::SetText(int index, const std::u16string& text)
{
    if (m_view != nullptr)
        m_view->SetItemText(Item(index), text);
}

void InstallProgressControl::ShowBars(bool show)
{
    if (m_view == nullptr)
        return;
    if (show)
    {
        m_view->ShowProgress(Item(ItemOverallBar));
        m_view->ShowProgress(Item(ItemItemBar));
    }
    else
    {
        m_view->HideProgress(Item(ItemItemBar));
        m_view->HideProgress(Item(ItemOverallBar));
    }
}

bool InstallProgressControl::Succeeded(const ZEVSTATUS& status) const
{
    // A transfer's result 0 carries error severity: it is compared by code.
    return status.code == kTransferOk || status.Succeeded();
}

// The install is not started here but from the timer's first tick, so this call returns to the
// view first. The main window stays disabled from here until ClosePage enables it again.
void InstallProgressControl::OnViewCreated()
{
    m_port->EnableMainWindow(false);
    m_countedSize = UINT64_PAIR();
    m_lastFile.clear();
    if (m_view == nullptr)
        return;
    m_view->SetTimer(TIMER_START, 100);
    Show(ItemOk, false);
    Show(ItemMessage, false);
    Show(ItemYes, false);
    Show(ItemNo, false);
}

void InstallProgressControl::OnTimer(int timerId)
{
    if (timerId != TIMER_START)
        return;
    // The timer is killed before StartInstall, so that a further tick cannot begin the install a
    // second time.
    if (m_view != nullptr)
        m_view->KillTimer(TIMER_START);
    int64_t total = m_port->StartInstall();
    // A negative result becomes 0; cast directly, -1 would turn into 18446744073709551615 and
    // serve as the overall bar's total.
    m_totalSize = total > 0 ? uint64_t(total) : 0;
}

// --- progress -------------------------------------------------------------------

void InstallProgressControl::OnDownloadStarted(intptr_t p1)
{
    // Reports for packages the port does not know are ignored. For a known one a fresh default
    // record goes through the normal path, which updates the bars before any real progress
    // arrives; OnDataProgress frees it.
    if (m_port->IsPackageKnown(uint32_t(p1)))
        OnDataProgress(new DATA_PROGRESS());
}

void InstallProgressControl::OnDownloadProgress(intptr_t, DATA_PROGRESS* progress)
{
    OnDataProgress(progress);
}

void InstallProgressControl::OnInstallProgress(intptr_t, DATA_PROGRESS* progress)
{
    OnDataProgress(progress);
}

void InstallProgressControl::OnDeleteProgress(intptr_t, DATA_PROGRESS* progress)
{
    OnDataProgress(progress);
}

// Records carry a running count per file, while the overall bar needs the sum over all files, so
// the difference to the previous count is added each time. File a at 100 and then 250 adds 100 and
// 150; a drop to 200 adds nothing and keeps 250 as the reference; 300 then adds 50. File b at 40
// starts again from 0 and adds 40, giving 340.
void InstallProgressControl::OnDataProgress(DATA_PROGRESS* record)
{
    std::unique_ptr<DATA_PROGRESS> p(record);
    if (p == nullptr)
        return;
    const char16_t* operation = p->GetOperationText();
    const char16_t* file = p->GetFileName();
    UINT64_PAIR increment;
    if (file != nullptr)
    {
        // These operations return before anything is counted or drawn, so their counts neither
        // enter the overall sum nor disturb m_lastFile and m_lastProgress for the file being
        // transferred. A move is skipped only when its total is exactly 1.
        if (Contains(operation, u"Cleaning up") || Contains(operation, u"Renaming") ||
            (Contains(operation, u"Moving") && p->itemTotal.Value() == 1))
            return;
        const std::u16string name(file);
        const std::u16string part = u".filepart";
        // A name with and without ".filepart" is taken as one file, in either order. When
        // "a.zip.filepart" is followed by "a.zip", m_lastProgress is kept; resetting it would add
        // the whole file to the sum a second time.
        const bool newFile = m_lastFile != name && m_lastFile != name + part && m_lastFile + part != name;
        if (newFile)
        {
            m_lastFile = name;
            m_lastProgress = UINT64_PAIR();
        }
        if (ASSERT_AS(p->curr_completed >= m_lastProgress, "dataProgress->curr_completed >= m_lastProgress"))
            increment = p->curr_completed - m_lastProgress;
    }
    // A count that went back adds nothing, and the highest count stays the
    // reference, so the bytes in between are not counted twice.
    if (file == nullptr || p->curr_completed >= m_lastProgress)
        m_lastProgress = p->curr_completed;
    m_countedSize += increment;

    if (m_view == nullptr)
        return;
    const uint64_t itemTotal = p->itemTotal.Value();
    // Clamped so that the item bar cannot run past its end when a record reports more than its
    // total.
    const uint64_t itemDone = std::min(p->curr_completed.Value(), itemTotal);
    // As long as no byte has been counted, the item bar shows the connecting text in place of a
    // file name. Once counting has begun, a record with neither operation nor file leaves the item
    // bar as it was.
    if (m_countedSize.Value() == 0)
    {
        // The view receives the bare address of this string's buffer as an integer, and the buffer
        // is gone when the block ends.
        const std::u16string connecting = Tr(u"Connecting server...");
        m_view->SetProgress(Item(ItemItemBar), itemTotal, itemDone, uintptr_t(connecting.c_str()), nullptr, 0,
                            0);
    }
    else if (operation != nullptr)
    {
        std::u16string caption = Tr(operation);
        if (file != nullptr)
            caption += u": ";
        m_view->SetProgress(Item(ItemItemBar), itemTotal, itemDone, uintptr_t(file), caption.c_str(), 0, 0);
    }
    else if (file != nullptr)
    {
        m_view->SetProgress(Item(ItemItemBar), itemTotal, itemDone, uintptr_t(file), nullptr, 0, 0);
    }
    // The overall bar never shows more than its total.
    const std::u16string working = Tr(u"Working...");
    m_view->SetProgress(Item(ItemOverallBar), m_totalSize, std::min(m_countedSize.Value(), m_totalSize),
                        uintptr_t(u""), working.c_str(), 0, 0);
}

void InstallProgressControl::OnStatusMessage(intptr_t p1, std::u16string* text)
{
    // Taken over before the test of p1, so the text is freed for ignored messages too. A null text
    // shows the prefix alone.
    std::unique_ptr<std::u16string> owned(text);
    if (p1 != 26)
        return;
    SetText(ItemItemCaption, Tr(u"Getting download location for: ") + (owned ? *owned : std::u16string()));
}

// --- rows -----------------------------------------------------------------------

void InstallProgressControl::StoreRow(const ROW_KEY& key, INSTALL_RESULT_ROW& row, bool show, bool numbered)
{
    // emplace keeps a number that is already there, so a step reported again retains its row id.
    // New keys count up from 1: with two keys known, the third gets 3. Id 0 therefore stays free
    // for the page's own rows.
    auto number = m_rowNumbers.emplace(key, uint32_t(m_rowNumbers.size() + 1)).first;
    if (numbered)
        row.id = number->second;
    m_rows[key] = row;
    if (!show || m_view == nullptr)
        return;
    // The address handed over is that of the map's entry, not of the caller's row, which is
    // usually a local. Entries of a std::map do not move when others are inserted, and nothing
    // here erases them, so the address stays valid while the controller lives.
    m_view->AddListItem(0, &m_rows[key]);
    m_view->EndFillList(0);
}

// Receives successful steps as well as failed ones, despite its name. A success becomes a normal
// row or none; a failure also marks the package, ends the item's unfinished rows and, with the
// proxy active, stops the install.
void InstallProgressControl::OnInstallError(INSTALL_ERROR_DATA* data)
{
    std::unique_ptr<INSTALL_ERROR_DATA> r(data);
    if (r == nullptr)
        return;
    INSTALL_RESULT_ROW row;
    row.name = std::u16string(r->name.c_str());
    const bool ok = Succeeded(r->status);
    STEP_OUTCOME outcome;
    if (ok)
    {
        row.failed = false;
        // These are the step codes whose rows carry a progress bar. EndUnfinishedRows looks at
        // such rows only.
        row.hasProgress = r->stepCode == 2 || r->stepCode == 4 || r->stepCode == 5 || r->stepCode == 7;
    }
    else
    {
        row.failed = true;
        outcome.key = u"ZEVSTATUS_SYSTEM_ERROR";
        m_port->MarkVersionFailed(r->handle);
        m_failedKeys.insert(r->handle);
    }
    // Done for success and failure alike, and ahead of the IsProxyActive test further down, which
    // decides whether a failed step stops the whole install.
    if (r->stepCode == 8 && r->targetKind != 4 && r->targetKind != 1 && m_port->IsProxyActive())
        m_port->DeactivateProxy();
    ClassifyStep(*r, ok, outcome);
    if (ok && !outcome.row)
        return;
    // Being written is not enough to count as installed: OnInstallDone drops the handles that also
    // stand in m_failedKeys, whichever of the two was recorded first.
    if (ok && (r->stepCode == 2 || r->stepCode == 7))
        m_writtenKeys.insert(r->handle);

    row.stepNumber = outcome.stepNumber;
    row.statusKey = outcome.key;
    row.current = r->current;
    // A zero total is replaced by a nonzero one, so a progress row always has something to measure
    // its current count against.
    row.total = r->total.Value() == 0 ? UINT64_PAIR(1, 0) : r->total;
    const ROW_KEY key(r->handle, row.stepNumber);
    if (!row.failed)
    {
        // A success is stored even while the errors-only filter hides it, so that RefillResultList
        // can bring it back when the filter is switched off.
        StoreRow(key, row, !m_onlyErrors);
        return;
    }
    m_resultFlags |= StepFailed;
    // A later file of the item failed: its steps under way end here too, for the same reason.
    EndUnfinishedRows(r->handle, false, row.statusKey);
    // Under an outside caller the first failure stops the whole install.
    if (m_port->IsProxyActive())
    {
        // Stored without being handed to the view; a later RefillResultList will list it.
        StoreRow(key, row, false);
        StopOnError();
        return;
    }
    StoreRow(key, row, true);
}

void InstallProgressControl::EndUnfinishedRows(uint32_t handle, bool all, const std::u16string& statusKey)
{
    for (auto& [key, row] : m_rows)
    {
        if ((all || key.first == handle) && !row.failed && row.hasProgress &&
            row.current.Value() < row.total.Value())
        {
            // Works on a copy and writes it back through StoreRow under the same key. The key
            // already exists, so the map does not grow during the loop and the row keeps its id. A
            // row at 40 of 100 turns into a failure; one at 100 of 100 is left alone.
            INSTALL_RESULT_ROW ended = row;
            ended.failed = true;
            ended.hasProgress = false;
            ended.statusKey = statusKey;
            StoreRow(key, ended, true);
        }
    }
}

void InstallProgressControl::ReportPageRow(const std::u16string& nameKey, const std::u16string& statusKey)
{
    INSTALL_RESULT_ROW row;
    row.id = 0;
    row.name = Tr(nameKey);
    row.statusKey = statusKey;
    row.stepNumber = 10;
    row.failed = true;
    // Handle 0 with step 10 is a key no step report can have, as ClassifyStep never yields 10.
    // User abort and device loss share it, so the later report replaces the earlier one in m_rows.
    StoreRow(ROW_KEY(0, 10), row, true, false);
}

void InstallProgressControl::ReportUserAbort()
{
    ReportPageRow(u"User abort", u"ZEVSTATUS_TRANSFER_EUSER_INTERRUPT");
}

void InstallProgressControl::ReportDeviceLost()
{
    ReportPageRow(u"Device lost", u"ZEVSTATUS_DEVICE_EDEVICE_LOST");
}

// Rebuilds the grid from m_rows, which holds rows in both filter settings, and keeps the filter
// for the successes that OnInstallError stores later.
void InstallProgressControl::RefillResultList(bool onlyErrors)
{
    m_onlyErrors = onlyErrors;
    if (m_view == nullptr)
        return;
    m_view->BeginFillList(0);
    for (const auto& [key, row] : m_rows)
    {
        if (!m_onlyErrors || row.failed)
            m_view->AddListItem(0, &row);
    }
    m_view->EndFillList(0);
}

// --- commands -------------------------------------------------------------------

void InstallProgressControl::OnCommand(int itemId, int code)
{
    switch (GetCtrlItemID(itemId))
    {
    case ItemOk:
        ClosePage();
        if (m_view != nullptr)
            m_view->EnableItem(Item(ItemOk), false);
        break;
    case ItemCancel:
        // The question can be asked only while the install runs and has not been aborted. The
        // install is paused until Yes or No answers it.
        if (m_state != Running || m_abortedByUser)
            break;
        m_state = AskingInterrupt;
        m_port->PauseInstall(true);
        Show(ItemOk, false);
        Show(ItemCancel, false);
        Show(ItemYes, true);
        Show(ItemNo, true);
        Show(ItemMessage, true);
        SetText(ItemMessage,
                Tr(u"It's not recommended to interrupt the operation. The navigation software might "
                   u"not work correctly afterwards.\nAre you sure you want to interrupt?"));
        ShowBars(false);
        break;
    case ItemYes:
        // Set before anything is stopped: StopOnError reads it to add the user abort row, and
        // OnInstallStatus reads it to keep from offering a retry for a stop the user asked for.
        m_abortedByUser = true;
        if (m_port->IsProxyActive())
        {
            StopOnError();
            break;
        }
        m_port->StopInstall();
        m_resultFlags |= InterruptedByUser;
        m_state = Ended;
        Show(ItemYes, false);
        Show(ItemNo, false);
        Show(ItemOk, true);
        SetText(ItemMessage, Tr(u"The requested operation was interrupted by the user."));
        Show(ItemMessage, true);
        m_refreshOnClose = true;
        ShowBars(false);
        ReportUserAbort();
        break;
    case ItemNo:
        // The button has two roles. While the interrupt question is open, or as long as no step
        // has failed, it resumes the install; after OnInstallDone has ended a run with failed
        // steps, it sends the error report.
        if (m_state == AskingInterrupt || (m_resultFlags & StepFailed) == 0)
        {
            m_state = Running;
            m_port->PauseInstall(false);
            Show(ItemNo, false);
            Show(ItemYes, false);
            ShowBars(true);
            Show(ItemCancel, true);
            Show(ItemMessage, false);
            break;
        }
        // The button is "Send error report." now: one report per page.
        if (m_reportSent)
            break;
        // Set before the upload, so a failed upload uses up the one attempt as well.
        m_reportSent = true;
        {
            const bool sent = m_port->UploadErrorReport(
                ZEVSTATUS_SYSTEM_ERROR, u"Pellora says: There were some errors during the install.");
            SetText(ItemMessage,
                    m_port->TranslateGridText(sent ? u"Error report has been succesfully sent. Thank you!"
                                                   : u"Failed to upload the error report!"));
        }
        if (m_view != nullptr)
            m_view->EnableItem(Item(ItemNo), false);
        break;
    case ItemOnlyErrors:
        RefillResultList(code != 0);
        break;
    default:
        break;
    }
}

int InstallProgressControl::OnListNotify(int, int, uintptr_t cellData, uint32_t itemData)
{
    // itemData is the row id given out by StoreRow. The done cell returns 1 like the error cell
    // but opens nothing; other cells return 0.
    if (cellData == uintptr_t(NOTIFY_ERROR_CELL))
    {
        OpenErrorsPage(itemData);
        return 1;
    }
    return cellData == uintptr_t(NOTIFY_DONE_CELL) ? 1 : 0;
}

void InstallProgressControl::OnListSelChanged(int, uint32_t itemData)
{
    OpenErrorsPage(itemData);
}

void InstallProgressControl::OpenErrorsPage(uint32_t rowId)
{
    std::u16string statusKey;
    for (const auto& [key, row] : m_rows)
    {
        // A row that succeeded ends the call without opening a page. An id that matches no row
        // leaves statusKey empty, and the errors page then opens without a message id.
        if (row.id != rowId)
            continue;
        if (!row.failed)
            return;
        statusKey = row.statusKey;
        break;
    }
    std::u16string url = m_port->GetErrorsPageUrl();
    if (url.empty())
        return;
    // The key is appended both as a parameter and as the fragment, which gives
    // "&messageid=KEY#KEY". The leading "&" presumes that the port's URL already has a query part.
    if (!statusKey.empty())
        url += u"&messageid=" + statusKey + u"#" + statusKey;
    // The URL has to be set first, because the event itself carries only 0.
    m_port->SetUrlToOpen(url);
    m_port->FireEvent(ZEV_EVENT_OPEN_URL, 0);
}

void InstallProgressControl::ClosePage()
{
    m_port->FireEvent(m_refreshOnClose ? ZEV_EVENT_REFRESH_DEVICE_CONTENTS : ZEV_EVENT_WIZARD_CLOSED, 0);
    if (m_view != nullptr)
        m_view->EndView(1);
    m_port->EnableMainWindow(true);
}

// --- the install's course -------------------------------------------------------

void InstallProgressControl::OnInstallStatus(const ZEVSTATUS& status)
{
    if (Succeeded(status))
        return;
    // A retry is offered only for a failure the user did not cause and while the device is still
    // connected.
    if (!m_abortedByUser && m_port->IsDeviceConnected() && m_port->GetQuenloBehavior() == 1)
        OfferRetry();
}

void InstallProgressControl::OfferRetry()
{
    // Any answer other than 4 leaves the page as it is.
    if (m_port->ShowPopupRetry() != 4)
        return;
    m_port->NotifyRetry();
    m_state = Running;
    if (m_view != nullptr)
        m_view->ClearList(0);
    // OnInstallDone may have renamed this button to "Send error report."; it needs its old text
    // back before it can answer the interrupt question again.
    SetText(ItemNo, Tr(u"No"));
    Show(ItemOk, false);
    Show(ItemMessage, false);
    Show(ItemYes, false);
    Show(ItemNo, false);
    ShowBars(true);
    Show(ItemItemCaption, true);
    Show(ItemCancel, true);
    m_countedSize = UINT64_PAIR();
    // With no last file, the next named file counts as new and OnDataProgress zeroes
    // m_lastProgress itself. Otherwise a retry that begins with the same file would be measured
    // against the count of the failed run.
    m_lastFile.clear();
    int64_t total = m_port->StartInstall();
    m_totalSize = total > 0 ? uint64_t(total) : 0;
}

void InstallProgressControl::OnInstallDone(const ZEVSTATUS& status)
{
    m_state = Ended;
    Show(ItemYes, false);
    Show(ItemNo, false);
    Show(ItemCancel, false);
    Show(ItemOk, true);
    Show(ItemMessage, true);
    if (m_view != nullptr)
        m_view->EnableItem(Item(ItemOk), true);
    // Checked before the flags are used, so a lost device that was not reported through
    // OnDeviceDisconnected still decides the message and the reason given to unfinished rows.
    if (!m_port->IsDeviceConnected())
        m_resultFlags |= DeviceLost;
    // An install cut short (interrupted, the device lost, stopped) leaves no bar half full.
    if (m_resultFlags != 0 || !Succeeded(status))
        EndUnfinishedRows(0, true,
                          (m_resultFlags & DeviceLost)          ? u"ZEVSTATUS_DEVICE_EDEVICE_LOST"
                          : (m_resultFlags & InterruptedByUser) ? u"ZEVSTATUS_TRANSFER_EUSER_INTERRUPT"
                                                                : u"ZEVSTATUS_TRANSFER_RELATED_FAILED");

    std::u16string message;
    // Several flags can be set, and the first match wins: device lost, then user interrupt, then
    // stopped on error, then failed step. With DeviceLost and StepFailed both set (0x6), the
    // disconnect text appears and no error report is offered.
    if (m_resultFlags == 0)
    {
        if (Succeeded(status))
        {
            std::set<uint32_t> installed;
            // Both sets are sorted, as set_difference requires. Written {3, 5, 8} with failed {5}
            // commits {3, 8}.
            std::set_difference(m_writtenKeys.begin(), m_writtenKeys.end(), m_failedKeys.begin(),
                                m_failedKeys.end(), std::inserter(installed, installed.end()));
            m_port->CommitInstalledVersions(installed);
            message = Tr(u"SUCCESSFUL_INSTALL_EXPLANATION");
            PopupRetryControl::ResetCountdown();
        }
        else
        {
            ASSERT_AS(false, "0");
        }
    }
    else if (m_resultFlags & DeviceLost)
    {
        message =
            Tr(u"The requested operation has been interrupted because the device was disconnected.\nPlease "
               u"connect the device and try again.\n");
    }
    else if (m_resultFlags & InterruptedByUser)
    {
        message = Tr(u"The requested operation was interrupted by the user.\n");
    }
    else if (m_resultFlags & StoppedOnError)
    {
        message =
            Tr(u"There were some errors during the process. Please check the details for more information.");
    }
    else if (m_resultFlags & StepFailed)
    {
        message =
            Tr(u"The requested operation was finished.\n") +
            Tr(u"There were some errors during the process. Please check the details for more information.");
        // The No button is reused. With m_state at Ended and StepFailed set, OnCommand takes its
        // report branch instead of resuming.
        SetText(ItemNo, Tr(u"Send error report."));
        Show(ItemNo, true);
        SetText(ItemOk, Tr(u"Close"));
    }
    SetText(ItemMessage, message);
    if (m_view != nullptr)
    {
        m_view->HideProgress(Item(ItemOverallBar));
        m_view->HideProgress(Item(ItemItemBar));
    }
    // Replaces whatever an interrupt or a stop put there earlier: closing refreshes the device
    // contents only when the port has no install pending.
    m_refreshOnClose = !m_port->HasPendingInstall(true);
}

void InstallProgressControl::OnTransferSpaceWarning()
{
    Show(ItemOk, true);
    Show(ItemCancel, false);
    Show(ItemMessage, true);
    if (m_view != nullptr)
        m_view->EnableItem(Item(ItemOk), true);
    SetText(
        ItemMessage,
        Tr(u"You chose to transfer some items to your PC, but it seems that you don't have enough space on "
           u"your "
           u"hard drive to complete this operation.\nPlease make some room, or change the location of your "
           u"working directory on the settings page, or select fewer items to move."));
    ShowBars(false);
    m_refreshOnClose = true;
}

// Reached from the first failed step and from the user's Yes, in both cases with the proxy active.
// The state is left unchanged here; OnInstallDone sets it to Ended.
void InstallProgressControl::StopOnError()
{
    m_port->StopInstall();
    m_resultFlags |= StoppedOnError;
    Show(ItemYes, false);
    Show(ItemNo, false);
    Show(ItemOk, true);
    SetText(ItemMessage,
            Tr(u"There were some errors during the process. Please check the details for more information."));
    Show(ItemMessage, true);
    m_refreshOnClose = false;
    ShowBars(false);
    // Only the user's own stop gets the abort row; after a failed step the failure's row already
    // tells the reason.
    if (m_abortedByUser)
        ReportUserAbort();
    m_port->DeactivateProxy();
    m_port->FireEvent(ZEV_EVENT_DETACH_VOLUME, 1500);
}

void InstallProgressControl::OnDeviceDisconnected()
{
    // After OnDetachVolume a disconnect is expected and is not recorded as a loss here.
    // OnInstallDone still asks the port about the connection on its own.
    if (m_detachPending)
        return;
    m_resultFlags |= DeviceLost;
    ReportDeviceLost();
}

void InstallProgressControl::OnDetachVolume(intptr_t)
{
    m_detachPending = true;
}
