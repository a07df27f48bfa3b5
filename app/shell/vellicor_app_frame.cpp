#include <atomic>
#include <csignal>
#include <cstdlib>
#include <future>
#include <memory>

#include "shell/main_app_control.h"
#include "shell/main_frame.h"
#include "shell/main_support.h"
#include "shell/shell_ui_port.h"
#include "shell/vellicor_app.h"
#include "skin/pellora_skin.h"

namespace
{

std::atomic<bool> g_frameReady{false};

// Runs on the UI thread: there the frame cannot end during the call.
void CloseMainFrame()
{
    if (g_frameReady && g_pMainFrame != nullptr)
        g_pMainFrame->RequestClose();
}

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
    if (!m_uiPort)
    {
        m_uiPort = std::make_unique<CShellUiPort>();
    }
    auto* frame = new CMainFrame();
    g_pMainFrame = frame;
    const char16_t* title =
        g_Skin != nullptr ? g_Skin->GetText("title", u"Quorvex Pellora") : u"Quorvex Pellora";
    if (!frame->CreateFrame(title))
    {
        delete frame;
        g_pMainFrame = nullptr;
        return FALSE;
    }
    // Declined: the frame is never shown.
    if (!g_pMainSupport->CheckFirstStart())
        return FALSE;
    frame->ShowWindow(frame->GetMaximizedAtStart() ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
    frame->UpdateWindow();
    m_pMainWnd = frame;
    if (!skinFile.empty() && g_pMainAppControl != nullptr)
        g_pMainAppControl->SetStartupSkinFile(skinFile);
    g_frameReady = true;
    return TRUE;
}

HIDDEN_WINDOW_TARGET MakeMainFrameTarget()
{
    HIDDEN_WINDOW_TARGET target;
    // The frame answers on the UI thread, so a hung UI thread leaves the probe
    // unanswered. While the frame is still being made the instance counts as
    // alive: it is starting, not hung.
    target.checkIfAlive = []() -> intptr_t
    {
        if (!g_frameReady)
            return 1;
        auto answer = std::make_shared<std::promise<intptr_t>>();
        std::future<intptr_t> result = answer->get_future();
        GetUiPort().PostToUiThread(
            [answer]
            {
                CMainFrame* frame = g_frameReady ? g_pMainFrame : nullptr;
                answer->set_value(frame != nullptr ? frame->SendMessage(PLM_CHECK_IF_ALIVE, 0, 0) : 0);
            });
        return result.get();
    };
    target.requestClose = []
    {
        if (g_frameReady)
            GetUiPort().PostToUiThread(&CloseMainFrame);
    };
    target.terminate = []
    {
        // Before the frame there is nothing to close politely.
        if (!g_frameReady)
            std::_Exit(128 + SIGTERM);
        GetUiPort().PostToUiThread(&CloseMainFrame);
    };
    return target;
}
