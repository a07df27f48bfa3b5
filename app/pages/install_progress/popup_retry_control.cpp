/*
 * Counts down once a second and ends the popup with a retry when time runs out, or earlier with
 * the user's answer. The starting value is shared by all popups and grows with each one shown,
 * until Yes or No sets it back.
 */
#include "pages/install_progress/popup_retry_control.h"

#include <atomic>
#include <string>

#include "baselib/debugtools/assert.h"

namespace
{

// Lives outside the controller, since each popup gets a new one.
std::atomic<int> g_countdownStart{PopupRetryControl::kFirstCountdown};

std::u16string Number(int value)
{
    std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

} // namespace

PopupRetryControl::PopupRetryControl(IView* view, INSTALL_PROGRESS_PORT* port)
    : CPageControl(view), m_view(view), m_port(port != nullptr ? port : &INSTALL_PROGRESS_PORT::Default()),
      m_counter(g_countdownStart.load())
{
}

void PopupRetryControl::ResetCountdown()
{
    g_countdownStart = kFirstCountdown;
}

int PopupRetryControl::GetCountdownStart()
{
    return g_countdownStart.load();
}

void PopupRetryControl::RegisterItemIDs()
{
    if (m_view == nullptr)
        return;
    // Relies on the item numbers from ItemYes to ItemCountdown having no gaps.
    for (int index = ItemYes; index <= ItemCountdown; ++index)
        AddItemIDPair(m_view->GetControlId(index), index);
}

void PopupRetryControl::ShowCountdown()
{
    if (m_view == nullptr)
        return;
    std::u16string text = m_port->TranslateText(u"Retrying automatically in %d seconds.");
    size_t at = text.find(u"%d");
    // A translation without %d is shown unchanged.
    if (at != std::u16string::npos)
        text.replace(at, 2, Number(m_counter));
    m_view->SetItemText(GetUIItemID(ItemCountdown), text);
}

void PopupRetryControl::OnViewCreated()
{
    ShowCountdown();
    int start = g_countdownStart.load();
    // Sets the next popup's start, not this one's: a start of 10 below the limit leaves 20, while
    // m_counter stays 10.
    g_countdownStart = start < kLongestCountdown ? start * 2 : kLongestCountdown;
    if (m_view != nullptr)
        m_view->SetTimer(TIMER_COUNTDOWN, 1000);
}

void PopupRetryControl::OnTimer(int timerId)
{
    if (timerId != TIMER_COUNTDOWN)
        return;
    // From 3 the popup shows 3, 2, 1 and ends on the third tick.
    --m_counter;
    if (m_counter > 0)
    {
        ShowCountdown();
        return;
    }
    if (m_view != nullptr)
    {
        m_view->KillTimer(TIMER_COUNTDOWN);
        m_view->EndView(RESULT_RETRY);
    }
}

void PopupRetryControl::OnCommand(int itemId, int)
{
    switch (GetCtrlItemID(itemId))
    {
    case ItemYes:
        // Only an answer resets the wait; running out of time does not.
        ResetCountdown();
        if (m_view != nullptr)
            m_view->EndView(RESULT_RETRY);
        break;
    case ItemNo:
        ResetCountdown();
        if (m_view != nullptr)
            m_view->EndView(RESULT_NO_RETRY);
        break;
    default:
        ASSERT_AS(false, "0");
        break;
    }
}
