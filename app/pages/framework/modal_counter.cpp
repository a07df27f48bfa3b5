#include "pages/framework/modal_counter.h"

#include "baselib/debugtools/assert.h"
#include "ui/afx.h"

namespace
{
int g_count = 0;
// A close is under way.
bool g_closePending = false;
// The main window owes itself a WM_CLOSE once the count is back at 0.
bool g_closeDeferred = false;
} // namespace

void CModalCounter::SetModalRunning(bool running)
{
    if (running)
    {
        ++g_count;
        return;
    }
    // An unbalanced lowering is a caller's fault; the count stays at 0 so later popups still count.
    if (!ASSERT_AS(g_count > 0, "modal count > 0"))
        return;
    if (--g_count == 0 && g_closeDeferred)
    {
        g_closeDeferred = false;
        if (CWnd* main = AfxGetMainWnd())
            main->PostMessage(WM_CLOSE);
    }
}

int CModalCounter::GetCount()
{
    return g_count;
}

bool CModalCounter::DeferClose()
{
    g_closePending = true;
    if (g_count == 0)
        return false;
    g_closeDeferred = true;
    return true;
}

bool CModalCounter::IsClosePending()
{
    return g_closePending;
}

void CModalCounter::EndClose()
{
    g_closePending = false;
    g_closeDeferred = false;
}
