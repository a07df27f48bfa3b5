// The typed commands: words recognised in the keys typed in the main window.
#include <QKeyEvent>
#include <QWidget>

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
    QWidget* widget = ui_qt::WidgetOf(&target);
    for (Qt::Key key : keys)
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &release);
    }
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
