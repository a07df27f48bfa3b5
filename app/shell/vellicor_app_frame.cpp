#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <utility>

#include <QCoreApplication>
#include <QTimer>

#include "ui/qt_interop.h"
#include "baselib/callbacks/ui_thread_queue.h"
#include "shell/main_app_control.h"
#include "shell/main_doc.h"
#include "shell/main_frame.h"
#include "shell/main_support.h"
#include "shell/popup_launcher.h"
#include "shell/shell_ui_port.h"
#include "shell/splitter_frame.h"
#include "shell/vellicor_app.h"
#include "skin/pellora_skin.h"

namespace
{

std::atomic<bool> g_frameReady{false};
// A close asked for while the frame was still being made waits for it.
std::mutex g_readyLock;
bool g_closePending = false;
// A signal's end that came before the frame was made (UI thread).
bool g_endPending = false;

// The UI thread's beat while the frame is up: a timer on it marks the time, so
// the hidden window tells a UI thread busy for a while (a long job, a loop of
// its own) from a hung one without waiting on it.
constexpr int kBeatMs = 1000;
std::atomic<std::int64_t> g_lastBeatMs{0};
QTimer* g_beat = nullptr;

std::int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// UI thread.
void StartBeat(bool on)
{
    g_lastBeatMs = NowMs();
    if (on && g_beat == nullptr && QCoreApplication::instance() != nullptr)
    {
        g_beat = new QTimer(QCoreApplication::instance());
        g_beat->setTimerType(Qt::CoarseTimer);
        QObject::connect(g_beat, &QTimer::timeout, [] { g_lastBeatMs = NowMs(); });
        g_beat->start(kBeatMs);
    }
    else if (!on && g_beat != nullptr)
    {
        delete g_beat;
        g_beat = nullptr;
    }
}

// Runs on the UI thread: there the frame cannot end during the call.
void CloseMainFrame()
{
    if (g_frameReady && g_pMainFrame != nullptr)
        g_pMainFrame->RequestClose();
}

} // namespace

// Any thread: closes the frame on the UI thread, at once or once it is up.
void RequestMainFrameClose()
{
    {
        std::lock_guard<std::mutex> hold(g_readyLock);
        if (!g_frameReady)
        {
            g_closePending = true;
            return;
        }
    }
    GetUiPort().PostToUiThread(&CloseMainFrame);
}

void SetMainFrameReady(bool ready)
{
    StartBeat(ready);
    bool closeNow = false;
    {
        std::lock_guard<std::mutex> hold(g_readyLock);
        g_frameReady = ready;
        closeNow = ready && g_closePending;
        g_closePending = false;
    }
    if (closeNow)
        GetUiPort().PostToUiThread(&CloseMainFrame);
}

bool IsMainFrameReady()
{
    return g_frameReady;
}

void EndProgramInOrder()
{
    // From its creation on the frame takes the close, the licence popup's loop included; before it,
    // the close waits for it.
    if (g_pMainFrame != nullptr)
        g_pMainFrame->RequestClose(CMainFrame::CloseKind::Unrefusable);
    else
        g_endPending = true;
}

void CVellicorApp::CreatePopupLauncher()
{
    if (g_pPopupLauncher == nullptr)
        g_pPopupLauncher = new CPopupLauncher();
}

// Work for the UI thread (the install model's builds, the controller's skin
// switch) goes through the application's own event queue.
class APP_UI_THREAD_QUEUE final : public UI_THREAD_QUEUE
{
public:
    void Post(UI_THREAD_CALL call) override
    {
        ui_qt::PostToAppThread(std::move(call));
    }
};

BOOL CVellicorApp::CreateMainWindow(const std::u16string& skinFile)
{
    static APP_UI_THREAD_QUEUE queue;
    if (GetUiThreadQueue() == nullptr)
        SetUiThreadQueue(&queue);
    if (!m_uiPort)
    {
        auto port = std::make_unique<CShellUiPort>();
        // The licence popup and the document title come from the launcher.
        port->SetEulaHandler([](int mode) { return g_pPopupLauncher->ShowEula(mode); });
        port->SetTitleHandler([](const std::u16string& title) { g_pPopupLauncher->SetDocumentTitle(title); });
        m_uiPort = std::move(port);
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
    if (std::exchange(g_endPending, false))
        frame->RequestClose(CMainFrame::CloseKind::Unrefusable);
    // Declined: the frame is never shown.
    if (!g_pMainSupport->CheckFirstStart())
        return FALSE;
    frame->ShowWindow(frame->GetMaximizedAtStart() ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
    frame->UpdateWindow();
    m_pMainWnd = frame;
    CMainDoc* document = CMainDoc::OpenNew(frame);
    if (document == nullptr)
        return FALSE;
    frame->SetChildFrame(document->GetFrame());
    // The pages painted at once where the window system has shown the window already; elsewhere
    // its first picture comes from the loop, and the side bar's start check waits for it.
    frame->UpdateWindow();
    if (!skinFile.empty() && g_pMainAppControl != nullptr)
        g_pMainAppControl->SetStartupSkinFile(skinFile);
    SetMainFrameReady(true);
    return TRUE;
}

void CVellicorApp::CloseFirstDocument()
{
    CMainDoc::CloseDocument();
}

HIDDEN_WINDOW_TARGET MakeMainFrameTarget()
{
    HIDDEN_WINDOW_TARGET target;
    // The frame answers on the UI thread, within a wait shorter than the
    // asker's. Without its answer the UI thread is busy: the instance is
    // alive unless that thread has served nothing for kUiHungAfterMs, and so
    // hung (a busy one was ended by a second start, a job under way with it).
    // While the frame is still being made the instance counts as alive: it
    // is starting, not hung.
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
        if (result.wait_for(std::chrono::milliseconds(kUiAnswerWaitMs)) == std::future_status::ready)
        {
            // A call that cannot be posted (no application any more) is dropped, its promise broken.
            try
            {
                return result.get();
            }
            catch (const std::future_error&)
            {
            }
        }
        return NowMs() - g_lastBeatMs < kUiHungAfterMs ? 1 : 0;
    };
    target.requestClose = &RequestMainFrameClose;
    return target;
}
