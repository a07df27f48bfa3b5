/*
 * Drives the page from port and installer events. SetRequest must come before OnViewCreated, which
 * builds the message from the copied request and picks the first state. OK then starts the job
 * through the port or closes the page, depending on m_state, and the OnRootSw handlers move the
 * view on as the job reports. Every way of ending goes through ClosePage, whose m_closed flag
 * makes later commands and events do nothing.
 */
#include "pages/install_progress/rootsw_progress_control.h"

#include <memory>

#include "install_model/background_jobs.h"
#include "shell/main_app_control.h"
#include "shell/text_builder.h"

std::u16string ROOTSW_PROGRESS_PORT::TranslateText(const std::u16string& key)
{
    // A key without a translation is shown as it stands.
    const char16_t* text = CMainAppControl::TranslateText(key);
    return text != nullptr ? std::u16string(text) : key;
}

std::u16string ROOTSW_PROGRESS_PORT::GetUpdateFinishedText()
{
    return TextBuilder::GetUpdateFinishedText();
}

void ROOTSW_PROGRESS_PORT::EnableMainWindow(bool enable)
{
    if (g_pMainAppControl != nullptr)
        g_pMainAppControl->EnableMainWindow(enable);
}

void ROOTSW_PROGRESS_PORT::StartJob(int job)
{
    CBackgroundJobs& jobs = CBackgroundJobs::GetInstance();
    switch (job)
    {
    // The numbers come from the controller's JOB enum; any other number starts nothing.
    case RootSwUpdateProgressControl::JobStart:
        jobs.StartJob0();
        break;
    case RootSwUpdateProgressControl::JobCancel:
        jobs.StartJob1();
        break;
    case RootSwUpdateProgressControl::JobDeviceLost:
        jobs.StartJob2();
        break;
    default:
        break;
    }
}

ROOTSW_PROGRESS_PORT& ROOTSW_PROGRESS_PORT::Default()
{
    static ROOTSW_PROGRESS_PORT port;
    return port;
}

RootSwUpdateProgressControl::RootSwUpdateProgressControl(IView* view, ROOTSW_PROGRESS_PORT* port)
    : CPageControl(view), m_view(view), m_port(port != nullptr ? port : &ROOTSW_PROGRESS_PORT::Default())
{
}

void RootSwUpdateProgressControl::SetRequest(const ROOTSW_UPDATE_REQUEST& request)
{
    m_mode = request.mode;
    m_spaceKind = request.spaceKind;
    m_cancelAllowed = request.cancelAllowed;
    // Copying through c_str() gives the page its own text, up to the first null character, so the
    // request need not outlive this call.
    m_description = request.description.c_str();
}

void RootSwUpdateProgressControl::RegisterItemIDs()
{
    if (m_view == nullptr)
        return;
    // Relies on the ITEM values running from 0 to 4 without a gap. The pairs let GetUIItemID and
    // GetCtrlItemID translate between control ids and these indexes.
    for (int index = ItemOk; index <= ItemMessage; ++index)
        AddItemIDPair(m_view->GetControlId(index), index);
}

void RootSwUpdateProgressControl::OnViewCreated()
{
    if (m_view == nullptr)
        return;
    m_view->HideProgress(Item(ItemBar));
    m_view->ShowItem(Item(ItemBar), false);
    m_view->ShowItem(Item(ItemCaption), false);
    m_view->ShowItem(Item(ItemCancel), m_cancelAllowed != 0);

    std::u16string message = Tr(u"There is an important system update available for you.");
    message += u"\n\n" + m_description + u"\n";
    // Space kind 0 means no room on the pendrive and 1 no room on the device; any other value,
    // such as the default 2, leaves the page in StateWaiting, ready to start. Without room there
    // is nothing to decline, so Cancel goes as well.
    if (m_spaceKind == 0 || m_spaceKind == 1)
    {
        message +=
            Tr(m_spaceKind == 0 ? u"However you don't have enough space on the pendrive.\nPlease delete "
                                  u"some content or use another device."
                                : u"However you don't have enough space on the device.\nPlease delete "
                                  u"some content.");
        m_state = StateNoSpace;
        m_view->ShowItem(Item(ItemCancel), false);
    }
    else
    {
        message += Tr(u"Please do not disconnect your USB stick during the update process.");
    }
    // Mode 1 overrides the request's permission: with m_cancelAllowed 1 and m_mode 1, Cancel is
    // shown above and hidden again here.
    if (m_mode == 1)
        m_view->ShowItem(Item(ItemCancel), false);
    m_view->SetItemText(Item(ItemMessage), message);
}

void RootSwUpdateProgressControl::OnCommand(int itemId, int)
{
    if (m_closed || m_view == nullptr)
        return;
    switch (GetCtrlItemID(itemId))
    {
    case ItemOk:
        // Only StateWaiting starts the update. After a failure the state is StateFailed, and after
        // success it is still StateRunning, so in both cases the OK button, enabled again by then,
        // closes the page.
        if (m_state != StateWaiting)
        {
            ClosePage();
            return;
        }
        m_view->ShowItem(Item(ItemMessage), false);
        m_view->ShowProgress(Item(ItemBar));
        m_view->EnableItem(Item(ItemOk), false);
        m_state = StateRunning;
        m_port->StartJob(JobStart);
        break;
    case ItemCancel:
        m_port->StartJob(JobCancel);
        ClosePage();
        break;
    default:
        break;
    }
}

void RootSwUpdateProgressControl::OnRootSwProgress(intptr_t, DATA_PROGRESS* progress)
{
    // The handler owns the record from its first line, so each early return frees it too. The
    // texts taken from it below are used only while it lives.
    std::unique_ptr<DATA_PROGRESS> p(progress);
    if (p == nullptr || m_view == nullptr || m_closed)
        return;
    const char16_t* operation = p->GetOperationText();
    const char16_t* file = p->GetFileName();
    std::u16string caption;
    // The colon is part of the translation key, not added afterwards: an operation "Copying" with
    // a file looks up "Copying:", without one "Copying". A file without an operation is shown
    // under an empty caption.
    if (operation != nullptr)
        caption = Tr(std::u16string(operation) + (file != nullptr ? u":" : u""));
    else if (file == nullptr)
        return; // nothing to name: the bar stays as it is
    m_view->SetProgress(Item(ItemBar), p->itemTotal.Value(), p->curr_completed.Value(), uintptr_t(file),
                        caption.c_str(), 0, 0);
}

void RootSwUpdateProgressControl::OnRootSwError(ZEVSTATUS* status)
{
    // The status is owned only to free it; its value does not change the message.
    std::unique_ptr<ZEVSTATUS> owned(status);
    if (m_view == nullptr || m_closed)
        return;
    // Leaving StateRunning for StateFailed keeps OK from starting the job a second time.
    m_state = StateFailed;
    m_view->HideProgress(Item(ItemBar));
    m_view->ShowItem(Item(ItemMessage), true);
    m_view->SetItemText(Item(ItemMessage), Tr(u"There was an error during the update process."));
    m_view->EnableItem(Item(ItemOk), true);
    m_view->ShowItem(Item(ItemCancel), false);
}

void RootSwUpdateProgressControl::OnRootSwDone()
{
    if (m_view == nullptr || m_closed)
        return;
    m_view->HideProgress(Item(ItemBar));
    m_view->ShowItem(Item(ItemMessage), true);
    m_view->EnableItem(Item(ItemOk), true);
    m_view->SetItemText(Item(ItemMessage), m_port->GetUpdateFinishedText());
    m_view->ShowItem(Item(ItemCancel), false);
    // From here on a disconnected device is ignored, so the finished text stays until the user
    // closes the page.
    m_finished = true;
}

void RootSwUpdateProgressControl::OnDeviceDisconnected()
{
    if (m_finished || m_closed)
        return;
    // Reached in every state before the end, even while the page still waits for OK. The installer
    // is told first, then the page closes by itself.
    m_port->StartJob(JobDeviceLost);
    ClosePage();
}

void RootSwUpdateProgressControl::ClosePage()
{
    // Set before EndView, so a command or event that arrives while the view is ending finds the
    // page already closed.
    m_closed = true;
    if (m_view != nullptr)
        m_view->EndView(1);
    m_port->EnableMainWindow(true);
}
