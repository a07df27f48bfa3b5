// The main frame's part of a language change: every window draws its texts
// anew. The change may come from a worker (the update check's), so the redraw
// is handed to the UI thread.
#include "shell/main_frame.h"
#include "shell/ui_port.h"

void CMainFrame::RedrawAfterLanguageChange()
{
    GetUiPort().PostToUiThread(
        []
        {
            if (g_pMainFrame == nullptr || !g_pMainFrame->GetSafeHwnd())
                return;
            g_pMainFrame->Invalidate(TRUE);
            g_pMainFrame->InvalidateAll();
        });
}
