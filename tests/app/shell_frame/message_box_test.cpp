// The message boxes on the real windows: a flagged box ends on a device
// disconnect, an unflagged one stays.
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <thread>

#include "backend/zevr_events.h"
#include "frame_fixture.h"
#include "pages/framework/message_dialog.h"
#include "shell/shell_ui_port.h"
#include "ui/qt_interop.h"

using namespace frame_test;

namespace
{
CMessageDialog* OpenBox()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = dynamic_cast<CMessageDialog*>(ui_qt::WindowOf(w)); box && w->isVisible())
            return box;
    return nullptr;
}
} // namespace

TEST_F(FrameTest, AFlaggedBoxClosesOnADeviceDisconnect)
{
    CShellUiPort port;
    MakeFrame();
    for (bool flagged : {true, false})
    {
        SCOPED_TRACE(flagged);
        bool stillOpen = false;
        // Timers of this case alone: they go with it.
        QTimer disconnect, look;
        disconnect.setSingleShot(true);
        look.setSingleShot(true);
        QObject::connect(&disconnect, &QTimer::timeout,
                         [] { ZEVR_FireEvent(nullptr, ZEV_EVENT_DEVICE_DISCONNECTED, 0, nullptr); });
        QObject::connect(&look, &QTimer::timeout,
                         [&]
                         {
                             CMessageDialog* box = OpenBox();
                             stillOpen = box != nullptr;
                             if (box)
                                 box->EndDialog(CMessageDialog::BUTTON_OK);
                         });
        disconnect.start(300);
        look.start(900);
        const int result =
            CMainAppControl::ShowInfoMessage(u"Device", u"Keep the device connected.", false, flagged);
        EXPECT_EQ(flagged ? 0 : 1, result);
        EXPECT_EQ(!flagged, stillOpen);
    }
}

// A box asked for on a worker thread runs on the UI thread; the worker waits for the answer.
TEST_F(FrameTest, ABoxFromAWorkerRunsOnTheUiThread)
{
    CShellUiPort port;
    MakeFrame();
    std::atomic<int> answer{-1};
    bool waited = false;
    // The box's loop runs inside this thread's event processing; a timer there answers it.
    QTimer look;
    QObject::connect(&look, &QTimer::timeout,
                     [&]
                     {
                         if (CMessageDialog* box = OpenBox())
                         {
                             look.stop();
                             waited = answer.load() == -1;
                             box->EndDialog(CMessageDialog::BUTTON_YES);
                         }
                     });
    look.start(100);
    std::thread worker([&] { answer = CMainAppControl::ShowQuestionMessage(u"Question", u"Go on?"); });
    const bool answered = RunUntil([&] { return answer.load() != -1; });
    worker.join();
    ASSERT_TRUE(answered);
    EXPECT_TRUE(waited);
    EXPECT_EQ(4, answer.load());
}
