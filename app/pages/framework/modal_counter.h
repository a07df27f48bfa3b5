// The application's count of running popups. While it is above 0 the popup
// queue hands out nothing and a close of the main window waits; when the last
// popup ends, a waiting close is posted to the main window. A close stays
// under way from its start until it is refused or done, so that nothing opens
// a popup anew meanwhile. UI thread only.
#pragma once

class CModalCounter
{
public:
    // True adds one, false takes one away (never below 0); back at 0 with a close waiting, WM_CLOSE is
    // posted to the main window.
    static void SetModalRunning(bool running);
    static int GetCount();
    static bool IsModalRunning() { return GetCount() > 0; }

    // Called by the main window on a close request; the close is under way from here. True when a popup
    // runs, and the close then waits for the counter to come back to 0; false when the window may close now.
    static bool DeferClose();
    // Whether a close is under way (waiting for the popups, asking its questions or ending).
    static bool IsClosePending();
    // The close was refused or is done: nothing waits any more.
    static void EndClose();
};
