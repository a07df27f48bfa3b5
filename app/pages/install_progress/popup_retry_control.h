// PopupRetryControl: the controller of the retry popup, which asks after a
// failed step whether to try again and answers yes by itself when the
// countdown runs out. Each popup that runs out doubles the next countdown;
// an answer by hand, or a successful install, starts the series at 10 s again.
#pragma once

#include "pages/framework/page_control.h"
#include "pages/install_progress/install_progress_port.h"

class PopupRetryControl : public CPageControl
{
public:
    enum ITEM : int
    {
        ItemYes = 0,
        ItemNo = 1,
        ItemQuestion = 2,
        ItemCountdown = 3,
    };
    static constexpr int TIMER_COUNTDOWN = 9219;
    static constexpr int kFirstCountdown = 10;
    // The doubling stops here, so the count cannot overflow (about 12 days).
    static constexpr int kLongestCountdown = 1 << 20;
    // Popup results.
    static constexpr int RESULT_RETRY = 4;
    static constexpr int RESULT_NO_RETRY = 2;

    // port null: the default port.
    explicit PopupRetryControl(IView* view, INSTALL_PROGRESS_PORT* port = nullptr);

    // The countdown start shared by every retry popup of the process.
    static void ResetCountdown();
    static int GetCountdownStart();

    int GetCounter() const { return m_counter; }

    // IControls.
    void RegisterItemIDs() override;
    void OnViewCreated() override;
    void OnTimer(int timerId) override;
    void OnCommand(int itemId, int code) override;

private:
    void ShowCountdown();

    IView* m_view = nullptr;
    INSTALL_PROGRESS_PORT* m_port = nullptr;
    int m_counter = kFirstCountdown;
};
