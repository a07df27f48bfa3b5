// The message boxes on the real windows: a flagged box ends on a device
// disconnect, an unflagged one stays; the base library's box is the skinned one,
// before the first window too, and no source opens the toolkit's own boxes.
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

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

// Presses Enter in the open box once it is up; true once it did.
bool PressEnterInTheBox()
{
    CMessageDialog* box = OpenBox();
    if (box == nullptr)
        return false;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(ui_qt::WidgetOf(box->GetDlgItem(CMessageDialog::IDC_TITLE)), &press);
    return true;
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

// The base library's box from any layer: the skinned box with the buttons its type asks for, left
// to right, and the id of the button pressed.
TEST_F(FrameTest, ThePlatformBoxShowsTheButtonsItsTypeAsksFor)
{
    MakeFrame();
    struct CASE
    {
        unsigned type;
        std::vector<std::u16string> captions;
        std::vector<int> results;
    };
    const CASE cases[] = {
        {0x00, {u"OK"}, {IDOK}},
        {0x01, {u"OK", u"Cancel"}, {IDOK, IDCANCEL}},
        {0x23, {u"Yes", u"No", u"Cancel"}, {IDYES, IDNO, IDCANCEL}},
        {0x24, {u"Yes", u"No"}, {IDYES, IDNO}},
        {0x15, {u"Retry", u"Cancel"}, {IDRETRY, IDCANCEL}},
    };
    for (const CASE& c : cases)
    {
        for (size_t press = 0; press < c.captions.size(); ++press)
        {
            SCOPED_TRACE(testing::Message() << "type " << c.type << ", press " << press);
            std::vector<std::u16string> shown;
            QTimer look;
            QObject::connect(&look, &QTimer::timeout,
                             [&]
                             {
                                 CMessageDialog* box = OpenBox();
                                 if (box == nullptr)
                                     return;
                                 look.stop();
                                 // The visible buttons by their place from the left.
                                 std::vector<std::pair<int, CWnd*>> buttons;
                                 for (QWidget* child : ui_qt::WidgetOf(box)->findChildren<QWidget*>())
                                 {
                                     auto* button = dynamic_cast<CPelloraButton*>(ui_qt::WindowOf(child));
                                     if (button != nullptr && child->isVisible())
                                         buttons.emplace_back(child->x(), button);
                                 }
                                 std::sort(buttons.begin(), buttons.end(),
                                           [](const auto& a, const auto& b) { return a.first < b.first; });
                                 for (const auto& [x, button] : buttons)
                                 {
                                     CString text;
                                     button->GetWindowText(text);
                                     shown.emplace_back(text.c_str());
                                 }
                                 if (press < buttons.size())
                                     box->SendMessage(WM_COMMAND,
                                                      MAKEWPARAM(buttons[press].second->GetDlgCtrlID(), BN_CLICKED), 0);
                                 else
                                     box->EndDialog(0);
                             });
            look.start(50);
            const int result = ShowPlatformMessageBox(u"Go on?", u"Question", c.type);
            EXPECT_EQ(shown, c.captions);
            EXPECT_EQ(result, c.results[press]);
        }
    }
}

// A stray Enter never answers a question with Yes: the close question keeps the window and the install.
// The base library's box keeps the system's rule: Enter presses its first button unless its type names
// another.
TEST_F(FrameTest, EnterKeepsTheWindowOnTheQuitQuestionAndPressesThePlatformBoxsDefault)
{
    CShellUiPort port;
    CMainFrame& frame = MakeFrame();
    QTimer enter;
    QObject::connect(&enter, &QTimer::timeout, [&] { PressEnterInTheBox(); });
    enter.start(50);

    m_packages.installing = true;
    frame.SendMessage(WM_CLOSE);
    EXPECT_TRUE(frame.GetSafeHwnd());
    EXPECT_TRUE(m_packages.installing);
    EXPECT_EQ(0, m_packages.cancels);
    m_packages.installing = false;

    const struct
    {
        unsigned type;
        int result;
    } cases[] = {{0x00, IDOK}, {0x01, IDOK}, {0x24, IDYES}, {0x124, IDNO}, {0x223, IDCANCEL}, {0x15, IDRETRY},
                 {0x915, IDRETRY}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(c.result, ShowPlatformMessageBox(u"Go on?", u"Question", c.type));
    }
}

// Before the first window the base library's box is the skinned one too, centred on the screen; the
// toolkit's own box never shows.
TEST_F(FrameTest, ThePlatformBoxBeforeAnyWindowIsTheSkinnedOne)
{
    s_app->m_pMainWnd = nullptr;
    bool skinned = false, toolkitBox = false;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout,
                     [&]
                     {
                         for (QWidget* w : QApplication::topLevelWidgets())
                         {
                             // A toolkit box is ended at once: the test fails instead of waiting on it.
                             auto* dialog = qobject_cast<QDialog*>(w);
                             if (dialog != nullptr && w->isVisible() && w->inherits("QMessageBox"))
                             {
                                 toolkitBox = true;
                                 dialog->done(IDOK);
                             }
                         }
                         if (CMessageDialog* box = OpenBox())
                         {
                             look.stop();
                             skinned = true;
                             box->EndDialog(CMessageDialog::BUTTON_OK);
                         }
                     });
    look.start(50);
    EXPECT_EQ(IDOK, ShowPlatformMessageBox(u"Config files not found, exit...", u"Pellora", 0));
    EXPECT_TRUE(skinned);
    EXPECT_FALSE(toolkitBox);
}

// No path of the program opens the toolkit's own message or input boxes: every box is the skinned one.
TEST(ToolkitBoxes, NoProgramSourceOpensOne)
{
    const char* source = std::getenv("QUORVEX_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    const std::vector<std::string> banned = {"QMessageBox", "QInputDialog", "QErrorMessage", "QProgressDialog"};
    std::vector<std::string> found;
    for (const char* folder : {"app", "platform", "framework", "backend", "baselib", "registry", "service"})
    {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(std::filesystem::path(source) / folder))
        {
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h"))
                continue;
            std::ifstream in(entry.path());
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            for (const std::string& name : banned)
                if (text.find(name) != std::string::npos)
                    found.push_back(entry.path().string() + ": " + name);
        }
    }
    EXPECT_TRUE(found.empty()) << testing::PrintToString(found);
}
