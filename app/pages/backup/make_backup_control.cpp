/*
 * Answers the make-backup question by ending its view with a result code and, on Cancel alone,
 * resets the install round and may ask for the system-update page. The port stands between the
 * controller and the global install model, so Cancel still ends the question when no model exists:
 * GetRoundMode returns false and the whole reset is skipped. Commands are matched through the id
 * pairs added in RegisterItemIDs, so that must run before the first command arrives.
 */
#include "pages/backup/make_backup_control.h"

#include "backend/zevr_events.h"
#include "baselib/debugtools/assert.h"
#include "install_model/install_data.h"

bool MAKE_BACKUP_PORT::GetRoundMode(int& mode)
{
    // The caller's mode stays untouched here, so the result must be tested before the mode is
    // used.
    if (g_InstallData == nullptr)
        return false;
    mode = g_InstallData->GetInstallRoundMode();
    return true;
}

void MAKE_BACKUP_PORT::SetRoundMode(int mode)
{
    if (g_InstallData != nullptr)
        g_InstallData->SetInstallRoundMode(mode);
}

bool MAKE_BACKUP_PORT::IsMultiRoundInstall()
{
    return g_InstallData != nullptr && g_InstallData->IsMultiRoundInstall();
}

void MAKE_BACKUP_PORT::FireEvent(uint32_t id, intptr_t first)
{
    ZEVR_FireEvent(nullptr, id, first, nullptr);
}

MAKE_BACKUP_PORT& MAKE_BACKUP_PORT::Default()
{
    // Built on first use and kept until the program ends, so controllers can hold a plain pointer
    // to it.
    static MAKE_BACKUP_PORT port;
    return port;
}

PopupMakeBackupControl::PopupMakeBackupControl(IView* view, MAKE_BACKUP_PORT* port)
    : CPageControl(view), m_port(port != nullptr ? port : &MAKE_BACKUP_PORT::Default())
{
}

void PopupMakeBackupControl::RegisterItemIDs()
{
    for (int index : {ITEM_NO, ITEM_YES, ITEM_CANCEL, ITEM_TEXT})
        AddItemIDPair(GetView()->GetControlId(index), index);
}

void PopupMakeBackupControl::OnCommand(int itemId, int)
{
    switch (GetCtrlItemID(itemId))
    {
    case ITEM_YES:
        GetView()->EndView(RESULT_BACKUP);
        return;
    case ITEM_NO:
        GetView()->EndView(RESULT_NO_BACKUP);
        return;
    case ITEM_CANCEL:
    {
        // The plan goes back to its round's defaults; in the first round of a
        // multi-round install the system-update page comes next.
        int mode = 0;
        if (m_port->GetRoundMode(mode))
        {
            m_port->SetRoundMode(mode);
            if (m_port->IsMultiRoundInstall() && mode == 0)
                m_port->FireEvent(ZEV_EVENT_SHOW_SWUPDATE_PAGE, 0);
        }
        GetView()->EndView(RESULT_CANCEL);
        return;
    }
    default:
        ASSERT_AS(false, "0");
        return;
    }
}

void PopupMakeBackupControl::OnDeviceDisconnected()
{
    GetView()->EndView(RESULT_CANCEL);
}
