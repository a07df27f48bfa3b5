// Shared set-up for the window-layer tests: one Qt application, and a loop that runs until a condition holds.
#pragma once

#include "ui/afx.h"
#include "ui/qt_interop.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

class UiTest : public ::testing::Test
{
public:
    static void SetUpTestSuite() { AfxEnsureUiApplication(); }

    // Runs the event loop until cond holds; false when it did not within the limit (a failure, not a timing).
    static bool RunUntil(const std::function<bool()>& cond, int limitMs = 5000)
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
};

// A top-level window to put children in.
inline std::unique_ptr<CWnd> MakeTopWindow(int w = 300, int h = 200)
{
    auto wnd = std::make_unique<CWnd>();
    wnd->CreateEx(0, u"QuorvexTest", u"test", WS_POPUP | WS_VISIBLE, CRect(0, 0, w, h), nullptr, 0);
    return wnd;
}
