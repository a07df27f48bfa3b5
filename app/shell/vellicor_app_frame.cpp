#include <atomic>

#include "shell/vellicor_app.h"

namespace
{
std::atomic<bool> g_frameReady{false};
} // namespace

void SetMainFrameReady(bool ready)
{
    g_frameReady = ready;
}

bool IsMainFrameReady()
{
    return g_frameReady;
}

void CVellicorApp::CreatePopupLauncher() {}

BOOL CVellicorApp::CreateMainWindow(const std::u16string& skinFile)
{
    // The main frame is not part of the program yet.
    return FALSE;
}

HIDDEN_WINDOW_TARGET MakeMainFrameTarget()
{
    HIDDEN_WINDOW_TARGET target;
    target.checkIfAlive = []() -> intptr_t { return 1; };
    return target;
}
