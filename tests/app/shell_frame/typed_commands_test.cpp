// The typed commands: words recognised in the keys typed in the main window.
#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <optional>

#include "baselib/text/format.h"
#include "frame_fixture.h"
#include "recording_ui_port.h"
#include "shell/config_keys.h"
#include "ui/qt_interop.h"

using namespace frame_test;

namespace
{
// Types the keys into a child of the frame, as a user typing in a page would.
void Type(CWnd& target, const std::vector<Qt::Key>& keys)
{
    // The keys go where Qt sends them: to the focus widget when it is inside the target.
    QWidget* widget = ui_qt::WidgetOf(&target);
    if (QWidget* focus = QApplication::focusWidget(); focus != nullptr && widget->isAncestorOf(focus))
        widget = focus;
    for (Qt::Key key : keys)
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &release);
    }
}

// A widget of the toolkit's own inside a window that takes every key, as the web page's does.
class KeyTaker : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void keyPressEvent(QKeyEvent* e) override { e->accept(); }
    void keyReleaseEvent(QKeyEvent* e) override { e->accept(); }
};

// Capitals as a user types them: Shift held across the word. Qt delivers each key in an event of the
// same storage, one after the other, as the window system's events come.
// Each event has a time stamp of its own, from firstTimestamp on.
void TypeHoldingShift(QWidget* widget, const char* letters, quint64 firstTimestamp)
{
    quint64 timestamp = firstTimestamp;
    std::optional<QKeyEvent> event;
    auto send = [&](QEvent::Type type, int key, Qt::KeyboardModifiers modifiers)
    {
        event.emplace(type, key, modifiers);
        event->setTimestamp(timestamp++);
        QCoreApplication::sendEvent(widget, &*event);
    };
    send(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
    send(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier); // the window system repeats a held key
    for (const char* c = letters; *c; ++c)
    {
        send(QEvent::KeyPress, Qt::Key_A + (*c - 'A'), Qt::ShiftModifier);
        send(QEvent::KeyRelease, Qt::Key_A + (*c - 'A'), Qt::ShiftModifier);
    }
    send(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier);
}

std::vector<Qt::Key> Keys(const char* letters)
{
    std::vector<Qt::Key> keys;
    for (const char* c = letters; *c; ++c)
        keys.push_back(*c == '+' ? Qt::Key_Shift : *c == '1' ? Qt::Key_1 : Qt::Key(Qt::Key_A + (*c - 'A')));
    return keys;
}
} // namespace

TEST_F(FrameTest, TypingVersionShowsOneInfoBox)
{
    CMainFrame& frame = MakeFrame();
    struct Case
    {
        const char* typed;
        size_t boxes;
    } cases[] = {
        {"VERSION", 1},
        {"VERSIONN", 1},       // a further key ends no word
        {"VERSIONVERSION", 2}, // the buffer is kept: the word again shows it again
        {"VERS+ION", 0},       // Shift breaks the word
        {"VER1SION", 0},       // so does a digit
        {"ABCDEFGHIJKLMNOPQRSTUVWXYVERSION", 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.typed);
        RECORDING_UI_PORT port;
        Type(frame, Keys("+")); // a fresh start for each case
        Type(*frame.GetTopToolbar(), Keys(c.typed));
        const auto messages = port.Messages();
        ASSERT_EQ(c.boxes, messages.size());
        for (const auto& m : messages)
        {
            EXPECT_EQ(3, m.severity);
            EXPECT_EQ(ConfigString("branding", "error_title"), m.caption);
            EXPECT_EQ(FormatToStd(u"Version: %d\n\nProduct Version: %s", int(m_control.GetVersionNumber()),
                                  m_control.GetProductVersion()),
                      m.text);
        }
    }
}

TEST_F(FrameTest, TypingInCapitalsShowsTheBox)
{
    CMainFrame& frame = MakeFrame();
    RECORDING_UI_PORT port;
    KeyTaker taker(ui_qt::WidgetOf(frame.GetTopToolbar()));
    TypeHoldingShift(&taker, "VERSION", 1000);
    EXPECT_EQ(1u, port.Messages().size());
    // A browser hands the keys its page did not take back to its parent, as copies: counted already.
    TypeHoldingShift(ui_qt::WidgetOf(frame.GetTopToolbar()), "VERSION", 1000);
    EXPECT_EQ(1u, port.Messages().size());
    TypeHoldingShift(&taker, "VERSION", 2000);
    EXPECT_EQ(2u, port.Messages().size());
}

TEST(TypedCommands, UrlsAreShownWithBreaksBeforeAtAndAmpersand)
{
    EXPECT_EQ(std::u16string(u"Service URL: 'https://svc.example/api'\n\n"
                             u"Help URL: 'https://user\n@help.example/?a=1\n&&b=2'\n\n"),
              CMainFrame::FormatUrlsText(u"https://svc.example/api", u"https://user@help.example/?a=1&b=2"));
}

TEST_F(FrameTest, TheTableHoldsEveryWord)
{
    CMainFrame& frame = MakeFrame();
    std::vector<std::u16string> words;
    for (const auto& [word, action] : frame.GetTypedCommands())
        words.push_back(word);
    EXPECT_EQ((std::vector<std::u16string>{u"CHECKSUM", u"GETALLLANG", u"INSTALLLIST", u"REFRESHRIGHTS",
                                           u"SHOWERROR", u"SHOWHISTORY", u"SHOWURLS", u"SKINZEV", u"TESTLUA",
                                           u"VERSION"}),
              words);
}
