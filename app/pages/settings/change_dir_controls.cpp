/*
 * Turns button clicks and back-end events into calls on the settings port and on the popups'
 * views. The error popup picks a message by its mode and closes on either button. The progress
 * popup needs SetTarget before OnViewCreated, because the latter starts the move. Copy events then
 * feed the bar until OnDirMoveDone shows the result and enables OK, which closes the popup.
 */
#include "pages/settings/change_dir_controls.h"

#include "backend/zevr_events.h"
#include "backend/zevr_folders.h"
#include "baselib/debugtools/assert.h"
#include "baselib/events/zev_events.h"

// --- change-directory popup ----------------------------------------------------------

PopupChangeDirControl::PopupChangeDirControl(IView* view, SETTINGS_PORT& port)
    : CPageControl(view), mPort(port)
{
}

// Pairs the view's control ids with the item indexes, so OnCommand can switch on an index and
// OnViewCreated can find the label. Without a view there are no ids to pair.
void PopupChangeDirControl::RegisterItemIDs()
{
    if (GetView() == nullptr)
        return;
    for (int index : {ITEM_CHANGE, ITEM_EXIT, ITEM_TEXT})
        AddItemIDPair(GetView()->GetControlId(index), index);
}

void PopupChangeDirControl::OnViewCreated()
{
    // The position in this array is the mode, so mode 2 shows the text about missing space.
    // Reordering the texts means changing the values callers give to SetMode.
    static const char16_t* const kMessages[] = {
        u"Your working directory is currently Read Only.\n\nPlease provide Full Control privileges\nto be "
        u"able to "
        u"run the software.",
        u"The new folder can't be a subfolder of the currently set folders.\nPlease select another.",
        u"You don't have enough space in this folder.\nPlease select another.",
        u"Wrong folder.\nPlease select another.",
    };
    // A mode outside 0 to 3 leaves the label untouched instead of reading past the array.
    if (GetView() == nullptr || mMode < 0 || mMode > 3)
        return;
    GetView()->SetItemText(GetUIItemID(ITEM_TEXT), mPort.TranslateText(kMessages[mMode]));
}

// Both buttons end the popup with 0, so the result doesn't tell the caller which was pressed; the
// choice takes effect through the port. An unknown id returns before EndView and leaves the popup
// open.
void PopupChangeDirControl::OnCommand(int itemId, int)
{
    switch (GetCtrlItemID(itemId))
    {
    case ITEM_CHANGE:
        mPort.FireEvent(ZEV_EVENT_SELECT_BACKUP_FOLDER, 0);
        break;
    case ITEM_EXIT:
        mPort.ExitProgram();
        break;
    default:
        ASSERT(0);
        return;
    }
    if (GetView() != nullptr)
        GetView()->EndView(0);
}

// --- folder-move progress --------------------------------------------------------------

namespace
{
class MOVE_DONE_FUNCTOR final : public ZEV_COMPLETION_FUNCTOR
{
public:
    ZEVSTATUS Invoke(const ZEVSTATUS& status, intptr_t, uintptr_t) override
    {
        // Just the status code travels, as a number inside the event, so nothing of the status has
        // to outlive this call.
        ZEVR_FireEvent(nullptr, ZEV_EVENT_DIR_MOVE_DONE, intptr_t(status.code), nullptr);
        return ZEVSTATUS(0);
    }
    // No object is bound to the functor, so a search by owner doesn't match it.
    bool IsBoundTo(const void*) const override { return false; }
};

enum
{
    ITEM_CANCEL = 0,
    ITEM_OK = 1,
    ITEM_BAR = 3,
};
} // namespace

ZEV_COMPLETION_FUNCTOR* ChangeDirProgressControl::GetCompletion()
{
    // One static object serves all moves, so the caller gets a pointer it must not delete.
    static MOVE_DONE_FUNCTOR completion;
    return &completion;
}

ChangeDirProgressControl::ChangeDirProgressControl(IView* view, SETTINGS_PORT& port)
    : CMyProgressDlgControl(view), mPort(port)
{
}

void ChangeDirProgressControl::SetTarget(const std::u16string& target, int kind)
{
    m_workingDir = target;
    mKind = kind;
    // Read before the move starts, while the port still reports the old folder; OnDirMoveDone
    // needs it to tell whether the active language pack lay inside. It stays empty for a backup
    // move.
    mPreviousWorkingDir = kind == 0 ? mPort.GetWorkingDir() : std::u16string();
}

void ChangeDirProgressControl::OnViewCreated()
{
    IView* view = m_progressView;
    if (view == nullptr)
        return;
    // The buttons are set before the move is started. Done afterwards, this could disable the OK
    // that an early completion had just enabled.
    view->ShowItem(GetUIItemID(ITEM_CANCEL), false);
    view->EnableItem(GetUIItemID(ITEM_OK), false);
    ASSERT(m_workingDir.has_value());
    const std::u16string target = m_workingDir.value_or(std::u16string());
    // The back end calls the completion exactly once, also for a refused move, so OK is always enabled in the
    // end.
    if (mKind != 0)
    {
        view->SetTitleText(mPort.TranslateText(u"Changing backup directory.."));
        mPort.MoveBackupDirectory(target.c_str(), GetCompletion());
    }
    else
    {
        view->SetTitleText(mPort.TranslateText(u"Changing working directory.."));
        mPort.MoveWorkingDirectory(target.c_str(), GetCompletion());
    }
}

void ChangeDirProgressControl::OnCommand(int itemId, int)
{
    switch (GetCtrlItemID(itemId))
    {
    case ITEM_OK:
        if (m_progressView != nullptr)
            m_progressView->EndView(1);
        break;
    default:
        // Nothing interrupts a move: Cancel is hidden, Escape does nothing.
        ASSERT(0);
        break;
    }
}

// Owns the data and frees it on every path, also when there is no view or the status is a failure.
// The bar moves while the count is below the total: 30 of 100 is drawn, 100 of 100 or a total of 0
// is not.
void ChangeDirProgressControl::OnCopyProgress(COPY_PROGRESS_DATA* data)
{
    if (data != nullptr && m_progressView != nullptr && data->status.Succeeded())
    {
        const uint64_t total = CopyProgressTotal(*data);
        const uint64_t done = CopyProgressDone(*data);
        if (total != 0 && total > done)
            m_progressView->SetProgress(GetUIItemID(ITEM_BAR), total, done, 0, nullptr, 0, 0);
    }
    delete data;
}

void ChangeDirProgressControl::OnCopyMessage(WSTRING* text)
{
    if (text != nullptr && m_progressView != nullptr)
        m_progressView->GetProgressText(GetUIItemID(ITEM_BAR), 0, text->c_str());
    // The text is owned here and is freed even if no view was there to show it.
    delete text;
}

void ChangeDirProgressControl::OnDirMoveDone(const ZEVSTATUS& status)
{
    IView* view = m_progressView;
    if (view == nullptr)
        return;
    const bool backup = mKind != 0;
    // This one code counts as success; any other takes the branch that reports the restored
    // setting.
    if (status.code == ZEVSTATUS_TRANSFER_SUCCESS.code)
    {
        view->SetProgressText(GetUIItemID(ITEM_BAR),
                              mPort
                                  .TranslateText(backup ? u"Backup directory has been changed successfully."
                                                        : u"Working directory has been changed successfully.")
                                  .c_str());
        // The packs moved with the working folder when the active one was read from inside it: read them
        // again from the new place. The back end's move has already removed what it moved, so nothing is
        // deleted here.
        if (!backup && ZEVR_IsStrictlyInside(mPort.GetActivePackPath(), mPreviousWorkingDir))
            mPort.ReloadLanguagePacks();
        mPort.FireEvent(ZEV_EVENT_WORKING_DIR_CHANGED, 0);
    }
    else
    {
        view->SetProgressText(
            GetUIItemID(ITEM_BAR),
            mPort
                .TranslateText(
                    backup ? u"An error has occurred during backup directory transfer.\nBackup directory "
                             u"has been restored to previous setting."
                           : u"An error has occurred during working directory transfer.\nWorking "
                             u"directory has been restored to previous setting.")
                .c_str());
    }
    // Comes last and for both outcomes, so the user can't close the popup before the result text
    // is set.
    view->EnableItem(GetUIItemID(ITEM_OK), true);
}
