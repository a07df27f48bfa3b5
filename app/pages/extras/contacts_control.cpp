/*
 * Runs the contacts transfer as a small state machine: each step change resets the view and then
 * shows that step's controls. Back-end callbacks touch neither the view nor the step; they fire
 * port events, which come back as the OnContacts handlers on the UI thread. The event names need
 * care: PROGRESS delivers the folder list, FINISHED carries a progress record, and DONE and FAILED
 * end the transfer. The normal path is a folder choice, a list request, a row selection, the
 * download and its result.
 */
#include "pages/extras/contacts_control.h"

#include "backend/zevr_extras.h"

namespace
{
// "%s" of a translated text replaced by the argument (never used as a format).
std::u16string Fill(std::u16string format, const std::u16string& value)
{
    // Just the first "%s" is replaced. A text without one comes back unchanged, and the value is
    // then not shown.
    const size_t at = format.find(u"%s");
    if (at != std::u16string::npos)
        format.replace(at, 2, value);
    return format;
}

// What the back end's contacts failures mean to the user; other codes are shown by the panel as they are.
const char16_t* ReasonOf(uint32_t code)
{
    static const struct
    {
        uint32_t code;
        const char16_t* text;
    } reasons[] = {
        {ZEVSTATUS_DEVICE_ENOT_CONNECTED.code, u"No navigation device is connected."},
        {ZEVSTATUS_CONTENT_EEMPTY.code, u"The folder holds no contacts."},
        {ZEVSTATUS_CONTENT_EPARSE_FAILED.code, u"The contacts could not be read."},
        {ZEVSTATUS_TRANSFER_ESOURCE_OPEN_FAILED.code, u"The contacts folder could not be opened."},
        {ZEVSTATUS_TRANSFER_ETARGET_OPEN_FAILED.code, u"The contacts could not be written to the device."},
    };
    for (const auto& reason : reasons)
    {
        if (reason.code == code)
            return reason.text;
    }
    // ShowFailure turns this null into an empty text, leaving the wording to the view.
    return nullptr;
}
} // namespace

DownloadContactsControl::DownloadContactsControl(IView* view, EXTRAS_PORT& port)
    : CPageControl(view), mPort(port),
      mDoneCallback(MakeMemberFunctor(this, &DownloadContactsControl::OnDownloadDone)),
      mFoldersCallback(MakeMemberFunctor(this, &DownloadContactsControl::OnFoldersReady)),
      mProgressSubscriber(MakeMemberFunctor(this, &DownloadContactsControl::OnBackendProgress)),
      mFailureSubscriber(MakeMemberFunctor(this, &DownloadContactsControl::OnBackendFailure))
{
    // The port gets raw pointers while the members keep ownership, so the destructor has to
    // unsubscribe with these same pointers before the members are destroyed.
    mPort.SubscribeEvent(ZEV_EVENT_CONTACTS_SYNC_DONE, mProgressSubscriber.get());
    mPort.SubscribeEvent(ZEV_EVENT_CONTACTS_SYNC_FAILED, mFailureSubscriber.get());
}

DownloadContactsControl::~DownloadContactsControl()
{
    mPort.UnsubscribeEvent(ZEV_EVENT_CONTACTS_SYNC_DONE, mProgressSubscriber.get());
    mPort.UnsubscribeEvent(ZEV_EVENT_CONTACTS_SYNC_FAILED, mFailureSubscriber.get());
    // Done and Retry close without a cancel: the back end may still hold the callbacks and the folder
    // list. When the cancel returns it calls neither again, so both may go.
    mPort.CancelDownloadContacts();
}

void DownloadContactsControl::RegisterItemIDs()
{
    if (IView* view = GetView())
    {
        // Pairs each window control id with its ITEM_ index. The view's id table therefore has to
        // follow the order of that enum; Id() and GetCtrlItemID translate between the two.
        for (int index = 0; index < ITEM_COUNT; ++index)
            AddItemIDPair(view->GetControlId(index), index);
    }
}

void DownloadContactsControl::OnViewCreated()
{
    SetStep(STEP_INTRO);
}

void DownloadContactsControl::SetStep(int step)
{
    mStep = step;
    UpdateStep();
}

// Starts from a common base with texts, grid and Forward hidden and Cancel usable, so a step need
// only state what differs and nothing of the previous step stays visible.
void DownloadContactsControl::UpdateStep()
{
    IView* view = GetView();
    if (view == nullptr)
        return;
    view->ShowItem(Id(ITEM_QUESTION), false);
    view->ShowItem(Id(ITEM_INFO), false);
    view->ShowItem(Id(ITEM_FORWARD), false);
    view->ShowItem(Id(ITEM_CANCEL), true);
    view->EnableItem(Id(ITEM_CANCEL), true);
    view->HideProgress(Id(ITEM_CAPTION));
    view->ShowItem(Id(ITEM_GRID), false);
    switch (mStep)
    {
    case STEP_INTRO:
        view->SetItemText(Id(ITEM_INFO),
                          T(u"You can transfer your outlook contacts to your device.\nThe "
                            u"contacts on the device will be overwritten.\nTo continue press next."));
        view->ShowItem(Id(ITEM_INFO), true);
        // Opens the filling of the grid long before any row exists; OnContactsProgress adds the
        // rows and ends it.
        view->BeginFillList(Id(ITEM_GRID));
        view->ShowItem(Id(ITEM_FORWARD), true);
        view->EnableItem(Id(ITEM_FORWARD), true);
        view->SetItemText(Id(ITEM_FORWARD), T(u"Next"));
        break;
    case STEP_FOLDERS:
        view->SetItemText(Id(ITEM_QUESTION), T(u"Please select which outlook folder you want to transfer."));
        view->ShowItem(Id(ITEM_QUESTION), true);
        view->ShowItem(Id(ITEM_GRID), true);
        view->ShowItem(Id(ITEM_FORWARD), true);
        // The rows may arrive after this step is shown, so Forward follows the current selection
        // here and the selection handlers afterwards.
        view->EnableItem(Id(ITEM_FORWARD), view->HasListSelection(Id(ITEM_GRID)));
        break;
    case STEP_DOWNLOAD:
        view->ShowProgress(Id(ITEM_CAPTION));
        // Both buttons are disabled while the transfer runs; the step is left through the back
        // end's result events.
        view->EnableItem(Id(ITEM_CANCEL), false);
        view->ShowItem(Id(ITEM_FORWARD), true);
        view->EnableItem(Id(ITEM_FORWARD), false);
        break;
    case STEP_DONE:
        view->SetItemText(Id(ITEM_INFO),
                          T(u"Your Outlook contacts were transfered\nsuccessfully to the device."));
        view->EnableItem(Id(ITEM_CANCEL), false);
        view->ShowItem(Id(ITEM_CANCEL), false);
        view->ShowItem(Id(ITEM_INFO), true);
        view->SetItemText(Id(ITEM_FORWARD), T(u"Done"));
        view->EnableItem(Id(ITEM_FORWARD), true);
        view->ShowItem(Id(ITEM_FORWARD), true);
        break;
    // The text is not set here: ShowFailure writes it before it switches to this step.
    case STEP_FAILED:
        view->ShowItem(Id(ITEM_INFO), true);
        view->EnableItem(Id(ITEM_FORWARD), true);
        view->ShowItem(Id(ITEM_FORWARD), true);
        view->SetItemText(Id(ITEM_FORWARD), T(u"Retry"));
        break;
    default:
        break;
    }
}

bool DownloadContactsControl::ChooseFolder()
{
    IView* view = GetView();
    if (view == nullptr)
        return false;
    const std::u16string initial = mPort.GetContactsFolder();
    std::u16string chosen;
    // A dismissed dialog and an empty path both count as no choice, and the stored folder then
    // stays as it was.
    if (!view->BrowseForFolder(&chosen, &initial,
                               T(u"Please select the folder that holds your contacts (vCard files).")) ||
        chosen.empty())
        return false;
    mPort.SetContactsFolder(chosen);
    return true;
}

void DownloadContactsControl::RequestFolders()
{
    // The list must exist before the request, because the back end fills it through the raw
    // pointer. Its address also serves later to recognise the answer.
    mFolders = std::make_unique<std::vector<std::u16string>>();
    mPort.GetContactFolders(mFolders.get(), mFoldersCallback.get());
}

void DownloadContactsControl::StartDownload()
{
    mPort.DownloadContacts(mFolderIndex, mDoneCallback.get());
}

void DownloadContactsControl::OnCommand(int itemId, int)
{
    IView* view = GetView();
    switch (GetCtrlItemID(itemId))
    {
    case ITEM_CANCEL:
        // Cancelling comes before closing the view, so the back end is told to stop while this
        // controller and its callbacks still exist.
        mPort.CancelDownloadContacts();
        if (view != nullptr)
            view->EndView(0);
        break;
    case ITEM_FORWARD:
        switch (mStep)
        {
        case STEP_INTRO:
            // The address book is a folder of vCard files: the user picks it first; without a choice
            // the introduction stays.
            if (!ChooseFolder())
                break;
            RequestFolders();
            SetStep(STEP_FOLDERS);
            break;
        case STEP_FOLDERS:
            // Forward is enabled here only with a row selected, so mFolderIndex already holds the
            // user's choice.
            StartDownload();
            SetStep(STEP_DOWNLOAD);
            break;
        case STEP_DOWNLOAD:
            SetStep(STEP_DONE);
            break;
        default:
            // Reached from the done and failed steps: both end the view with 1, where Cancel ends
            // it with 0.
            if (view != nullptr)
                view->EndView(1);
            break;
        }
        break;
    default:
        ASSERT_AS(false, "0");
        break;
    }
}

void DownloadContactsControl::OnListSelChanged(int, uint32_t itemData)
{
    // The row data is the folder's zero-based place in the list, which StartDownload passes on as
    // the folder index.
    mFolderIndex = itemData;
    if (IView* view = GetView())
        view->EnableItem(Id(ITEM_FORWARD), true);
}

void DownloadContactsControl::OnListSelCleared(int)
{
    // mFolderIndex keeps its old value; disabling Forward is what stops it from being used without
    // a selection.
    if (IView* view = GetView())
        view->EnableItem(Id(ITEM_FORWARD), false);
}

void DownloadContactsControl::OnContactsProgress(intptr_t p1)
{
    // Only the list this popup asked for: a stale or foreign address is never read.
    if (p1 == 0 || mFolders == nullptr || p1 != reinterpret_cast<intptr_t>(mFolders.get()))
        return;
    // Taking the list out of the member makes a repeated event with the same address fail the
    // check above, and frees the list when this function ends.
    std::unique_ptr<std::vector<std::u16string>> folders = std::move(mFolders);
    if (IView* view = GetView())
    {
        for (const std::u16string& name : *folders)
            view->AddListItem(Id(ITEM_GRID), &name);
        view->EndFillList(Id(ITEM_GRID));
    }
}

void DownloadContactsControl::OnContactsDone(const ZEVSTATUS& status)
{
    // The completed transfer is recognised by this particular code, compared before the general
    // failure test.
    if (status.code == ZEVSTATUS_SYSTEM_INFO.code)
    {
        SetStep(STEP_DONE);
        return;
    }
    // A failure told only by the end would leave the popup on its disabled download screen.
    if (status.Failed() && mStep == STEP_DOWNLOAD)
        ShowFailure(status.code);
}

void DownloadContactsControl::OnContactsFailed(intptr_t p1)
{
    ShowFailure(uint32_t(p1));
}

void DownloadContactsControl::ShowFailure(uint32_t code)
{
    IView* view = GetView();
    if (view == nullptr)
        return;
    const char16_t* known = ReasonOf(code);
    // The temporary string made by T() lives until the end of this whole statement, so its c_str()
    // stays valid during the call.
    const std::u16string reason =
        view->GetProgressText(Id(ITEM_CAPTION), int(code), known != nullptr ? T(known).c_str() : u"");
    mMessage = Fill(T(u"Contacts downloading failed:\n%s\n\nPlease check your setup and try again."), reason);
    view->SetItemText(Id(ITEM_INFO), mMessage);
    SetStep(STEP_FAILED);
}

void DownloadContactsControl::OnContactsFinished(CONTACTS_RESULT_DATA* data)
{
    // Ownership is taken before any check, so the record is freed on the early returns too.
    std::unique_ptr<CONTACTS_RESULT_DATA> record(data);
    IView* view = GetView();
    if (record == nullptr || view == nullptr || !record->status.Succeeded())
        return;
    const uint64_t total = ContactsProgressTotal(*record);
    const uint64_t done = ContactsProgressDone(*record);
    // With a total of 10, 4 done updates the bar but 10 done does not: completion is shown by the
    // done step. A total of 0 gives no scale to draw.
    if (total == 0 || total <= done)
        return;
    view->SetProgress(Id(ITEM_CAPTION), total, done, 0, T(u"contacts").c_str(), 0, 0);
}

ZEVSTATUS DownloadContactsControl::OnFoldersReady(const ZEVSTATUS&, intptr_t value, uintptr_t)
{
    // The value is the address of the list that was filled. It is passed on unread, and
    // OnContactsProgress compares it with mFolders before using it.
    mPort.FireEvent(ZEV_EVENT_CONTACTS_PROGRESS, value);
    return ZEVSTATUS_SYSTEM_SUCCESS;
}

ZEVSTATUS DownloadContactsControl::OnDownloadDone(const ZEVSTATUS& status, intptr_t, uintptr_t)
{
    // Just the numeric code travels with the event, so OnContactsDone decides by the code alone.
    mPort.FireEvent(ZEV_EVENT_CONTACTS_DONE, intptr_t(status.code));
    return ZEVSTATUS_SYSTEM_SUCCESS;
}

ZEVSTATUS DownloadContactsControl::OnBackendProgress(ZEVEventType, intptr_t value, uintptr_t)
{
    // The record is the firer's during this call only; the page queue copies it.
    mPort.FireEvent(ZEV_EVENT_CONTACTS_FINISHED, value);
    return ZEVSTATUS_SYSTEM_SUCCESS;
}

ZEVSTATUS DownloadContactsControl::OnBackendFailure(ZEVEventType, intptr_t value, uintptr_t)
{
    mPort.FireEvent(ZEV_EVENT_CONTACTS_FAILED, value);
    return ZEVSTATUS_SYSTEM_SUCCESS;
}
