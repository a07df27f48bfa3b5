// Shared set-up of the window-base tests: one Qt application, a main window
// that counts the close requests it gets (deferring them while a popup runs,
// as the main frame does), a controller whose steps a test scripts, and a loop
// that runs until a condition holds.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <functional>
#include <memory>

#include "pages/framework/iview.h"
#include "pages/framework/modal_counter.h"
#include "ui/afx.h"

namespace windows_test
{
// Runs the event loop until cond holds; false when it did not within the limit.
inline bool RunUntil(const std::function<bool()>& cond, int limitMs = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!cond())
    {
        if (t.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

// Lets pending posted messages arrive.
inline void Drain()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

class MainWindow : public CWnd
{
public:
    int closes = 0;
    int deferred = 0;

protected:
    void OnClose()
    {
        if (CModalCounter::DeferClose())
            ++deferred;
        else
        {
            ++closes;
            CModalCounter::EndClose();
        }
    }
    DECLARE_MESSAGE_MAP()
};
inline BEGIN_MESSAGE_MAP(MainWindow, CWnd) ON_WM_CLOSE() END_MESSAGE_MAP()

    // The application with a main window for the whole test program.
    inline MainWindow& Main()
{
    static CWinApp* app = []
    {
        AfxEnsureUiApplication();
        return new CWinApp(u"pages_windows_tests");
    }();
    static MainWindow* main = []
    {
        auto* wnd = new MainWindow;
        wnd->CreateEx(0, u"MainWindow", u"main", WS_POPUP | WS_VISIBLE, CRect(0, 0, 800, 600), nullptr, 0);
        app->m_pMainWnd = wnd;
        return wnd;
    }();
    return *main;
}

// A controller whose reactions the test sets; it counts what the window asked of it.
class ScriptedControl : public IControls
{
public:
    explicit ScriptedControl(IView* view) : IControls(view), m_view(view) {}
    std::function<void(ScriptedControl&)> onViewCreated;
    std::function<void(ScriptedControl&)> onProcessEvents;
    std::function<void(ScriptedControl&, int)> onCommand;
    int viewCreated = 0;
    int registered = 0;
    int drained = 0;
    IView* View() const { return m_view; }

    void RegisterItemIDs() override { ++registered; }
    void OnViewCreated() override
    {
        ++viewCreated;
        if (onViewCreated)
            onViewCreated(*this);
    }
    void ProcessEvents() override
    {
        ++drained;
        if (onProcessEvents)
            onProcessEvents(*this);
    }
    void OnCommand(int id, int code) override
    {
        if (onCommand)
            onCommand(*this, id);
    }

private:
    IView* m_view;
};
} // namespace windows_test
