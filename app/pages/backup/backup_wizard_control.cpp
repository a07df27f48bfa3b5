/*
 * Steers a popup through naming, running and finishing a backup, with the view and the port as its
 * two partners. OK in the name state goes through Start, which asks the port for the backup; then
 * the popup either closes or waits in the running state for the backup events. The finish and
 * failure events and Cancel lead to the finished state, where OK turns m_error into the result.
 * m_state decides which clicks and events count, so a handler that ends the run changes it through
 * SetState.
 */
#include "pages/backup/backup_wizard_control.h"

#include "baselib/debugtools/assert.h"

namespace
{

// "%s" of a translated text replaced by the argument.
std::u16string Fill(std::u16string format, const std::u16string& value)
{
    // Just the first "%s" is replaced, and a text without one comes back unchanged.
    const size_t at = format.find(u"%s");
    if (at != std::u16string::npos)
        format.replace(at, 2, value);
    return format;
}

constexpr int kDialogOk = 1;
constexpr int kDialogCancel = 0;

} // namespace

PopupBackupNameControl::PopupBackupNameControl(IView* view, bool stayOpen, BACKUP_PAGE_PORT* port)
    : CPageControl(view), m_port(port != nullptr ? port : &BACKUP_PAGE_PORT::Default()), m_stayOpen(stayOpen)
{
}

// Works character by character: a full stop is dropped, a blank or colon becomes an underscore and
// everything else is kept. "9:05 a.m." becomes "9_05_am". An empty input gives an empty name,
// which leaves OK disabled.
std::u16string PopupBackupNameControl::MakeDefaultBackupName(const std::u16string& localDateTime)
{
    std::u16string out;
    for (char16_t c : localDateTime)
    {
        if (c == u'.')
            continue;
        out += c == u' ' || c == u':' ? u'_' : c;
    }
    return out;
}

void PopupBackupNameControl::RegisterItemIDs()
{
    // A new ITEM value belongs in this list too: Id and GetCtrlItemID translate between items and
    // control ids through the pairs registered here.
    for (int index : {ITEM_OK, ITEM_CANCEL, ITEM_PROMPT, ITEM_NAME, ITEM_PANEL, ITEM_HINT, ITEM_PROGRESS,
                      ITEM_DESTINATION})
        AddItemIDPair(GetView()->GetControlId(index), index);
}

void PopupBackupNameControl::OnViewCreated()
{
    SetState(STATE_NAME);
    GetView()->SetItemText(Id(ITEM_DESTINATION), L(u"Backup destination") + u": " + Port().GetBackupDir());
    const std::u16string name = MakeDefaultBackupName(Port().FormatNow24());
    GetView()->SetItemText(Id(ITEM_NAME), name);
    // Called directly so that OK matches the default name without relying on the view to report a
    // text set from code.
    OnEditChanged(Id(ITEM_NAME), name);
    GetView()->HideProgress(Id(ITEM_PROGRESS));
}

void PopupBackupNameControl::OnEditChanged(int, std::u16string text)
{
    GetView()->EnableItem(Id(ITEM_OK), !text.empty());
}

// Each case changes just the items it names and leaves the rest as the state before left them.
// STATE_NAME, for instance, does not touch the prompt, so the reason Start puts there stays
// visible.
void PopupBackupNameControl::SetState(int state)
{
    m_state = state;
    IView* view = GetView();
    switch (state)
    {
    case STATE_NAME:
        view->ShowItem(Id(ITEM_NAME), true);
        view->ShowItem(Id(ITEM_DESTINATION), true);
        break;
    case STATE_RUNNING:
        view->ShowProgress(Id(ITEM_PROGRESS));
        view->SetItemText(Id(ITEM_PROMPT), L(u"Do not disconnect your device!"));
        view->ShowItem(Id(ITEM_NAME), false);
        view->ShowItem(Id(ITEM_DESTINATION), false);
        view->EnableItem(Id(ITEM_OK), false);
        break;
    case STATE_FINISHED:
        view->ShowItem(Id(ITEM_PROMPT), false);
        view->HideProgress(Id(ITEM_PROGRESS));
        view->ShowItem(Id(ITEM_PANEL), true);
        // Undoes the disabling done by STATE_RUNNING, since OK is now the way to close the popup.
        view->EnableItem(Id(ITEM_OK), true);
        view->EnableItem(Id(ITEM_CANCEL), false);
        break;
    default:
        ASSERT_AS(false, "0");
        break;
    }
}

bool PopupBackupNameControl::Start()
{
    std::u16string name;
    GetView()->GetItemText(Id(ITEM_NAME), &name);
    // Both answers are taken before StartBackup, because the attempt itself may change what the
    // port reports. They do not block the attempt; they just choose the reason if it is refused,
    // with a used name going before a busy manager.
    const bool nameInUse = Port().HasBackupNamed(name);
    const bool busy = Port().IsBackupRunning() || Port().IsRestoreRunning() || Port().IsReconnectingDevice();
    if (Port().StartBackup(name))
        return true;
    // Refused: the popup stays on the name, saying why, and never reports a backup.
    const char16_t* reason =
        nameInUse ? u"A backup with this name already exists. Please enter another name."
        : busy    ? u"Making backup is in progress. You can not make any other backup operations "
                 u"simultaneously. Please try again later."
               : u"The backup could not be started. Please check that your device is connected.";
    GetView()->SetItemText(Id(ITEM_PROMPT), L(reason));
    SetState(STATE_NAME);
    return false;
}

void PopupBackupNameControl::OnOk()
{
    switch (m_state)
    {
    case STATE_NAME:
        if (!Start())
            return;
        if (m_stayOpen)
        {
            // Cleared before the run so that the result OnOk reads later belongs to this backup.
            m_error = false;
            SetState(STATE_RUNNING);
        }
        else
        {
            GetView()->EndView(kDialogOk);
            SetState(STATE_FINISHED);
        }
        return;
    case STATE_FINISHED:
        GetView()->EndView(m_error ? kDialogCancel : kDialogOk);
        return;
    default:
        ASSERT_AS(false, "0");
        return;
    }
}

void PopupBackupNameControl::OnCommand(int itemId, int)
{
    switch (GetCtrlItemID(itemId))
    {
    case ITEM_OK:
        OnOk();
        return;
    case ITEM_CANCEL:
        if (m_state == STATE_RUNNING)
            Port().Stop(true); // the partial backup is deleted
        SetState(STATE_FINISHED);
        GetView()->EndView(kDialogCancel);
        return;
    default:
        ASSERT_AS(false, "0");
        return;
    }
}

void PopupBackupNameControl::OnBackupProgress()
{
    BACKUP_RECORD_PTR record = Port().GetCurrentRecord();
    if (record == nullptr || m_state != STATE_RUNNING)
        return;
    std::u16string name = record->Name();
    // A name of 46 characters is shown as its first 42 plus three dots, 45 in all, while one of 45
    // is shown whole.
    if (name.size() >= kLongName)
        name = name.substr(0, kShownName) + u"...";
    const std::u16string text = Fill(L(u"Backup in progress: %s"), name);
    // Negative counts are raised to 0 first, as the cast to unsigned would turn -1 into a huge
    // number.
    GetView()->SetProgress(Id(ITEM_PROGRESS), uint64_t(std::max<int64_t>(Port().GetProgressTotal(), 0)),
                           uint64_t(std::max<int64_t>(Port().GetProgressDone(), 0)), 0, text.c_str(), 0, 0);
}

void PopupBackupNameControl::OnBackupFinished(intptr_t p1)
{
    // Only the backup this popup started ends it; a finish without a record
    // is the manager's refusal and has been reported by Start already.
    if (m_state != STATE_RUNNING || p1 == 0)
        return;
    if (!m_error)
    {
        // p1 carries the address of the record. Its name is copied into the hint text here, so the
        // controller keeps no pointer to it.
        const auto* record = reinterpret_cast<const BACKUP_RECORD*>(p1);
        GetView()->SetItemText(Id(ITEM_HINT), Fill(L(u"Saving: %s\nis completed."), record->Name()));
        GetView()->SetItemText(Id(ITEM_PANEL), L(u"Device backup finished successfully."));
    }
    SetState(STATE_FINISHED);
}

void PopupBackupNameControl::OnBackupFailed(ZEVSTATUS* status)
{
    Port().Stop(true);
    const char16_t* caption = Port().IsBackupRunning()    ? u"Backup error"
                              : Port().IsRestoreRunning() ? u"Restore error"
                                                          : u"Backup / Restore error";
    GetView()->SetItemText(Id(ITEM_PANEL), L(caption));
    GetView()->SetItemText(Id(ITEM_HINT),
                           status != nullptr ? Port().GetStatusText(*status) : std::u16string());
    SetState(STATE_FINISHED);
    // Makes OnOk end the view with 0 instead of 1 when the user closes the popup.
    m_error = true;
    // The handler owns status, so it is freed after its last use, the hint text above. Deleting
    // null is harmless.
    delete status;
}
