// The backup wizard on windows with its controller on a scripted backup side:
// the name entry, a stay-open run with its progress and its end; saved as PNGs.
#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>

#include <cstdlib>
#include <functional>
#include <utility>

#include "../pages_windows/program_fixture.h"
#include "backup_test_port.h"
#include "event_script.h"
#include "pages/backup/backup_wizard.h"
#include "pages/backup/backup_wizard_control.h"
#include "pages/backup/make_backup_control.h"
#include "pages/backup/make_backup_popup.h"
#include "pages/framework/item_resizer.h"
#include "ui/qt_interop.h"
#include "ui_render.h"

using namespace windows_test;

namespace
{

// Runs the test's steps on the controller's drains, one step per drain.
class STEPPED_WIZARD : public PopupBackupNameControl
{
public:
    using PopupBackupNameControl::PopupBackupNameControl;
    // The steps capture the test's locals by reference, so they may run only while the test is
    // still inside DoModal.
    std::vector<std::function<void()>> steps;
    void ProcessEvents() override
    {
        // The base drains first, so a step sees the page as the events fired by the step before it
        // have left it.
        PopupBackupNameControl::ProcessEvents();
        // A step that settles the event loop must not see the next step run inside it.
        if (!steps.empty() && !inStep)
        {
            // The step leaves the list before it is called, so it runs once however often the
            // controller drains meanwhile.
            auto step = std::move(steps.front());
            steps.erase(steps.begin());
            inStep = true;
            step();
            // The flag is written after the step, so the controller must still exist when a step
            // that closes the popup returns.
            inStep = false;
        }
    }
    bool inStep = false;
};

class BackupWizardPopup : public SkinnedSuite
{
protected:
    // Presses the Qt button behind the control. A disabled button ignores click(), so a step that
    // clicks too early has no effect. The id must name a button, as the cast gives null for other
    // widgets.
    static void Click(CWnd& dialog, int id)
    {
        qobject_cast<QAbstractButton*>(ui_qt::WidgetOf(dialog.GetDlgItem(id)))->click();
    }
    // A key typed into the window, as the user types it.
    static void Type(CWnd& w, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                     const QString& text = QString())
    {
        QWidget* target = ui_qt::WidgetOf(&w);
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        // sendEvent delivers before it returns and takes no ownership, so the events can live on
        // the stack and the window's reaction can be read straight after.
        QCoreApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
        QCoreApplication::sendEvent(target, &release);
    }
    static std::u16string Text(CWnd* w)
    {
        CString s;
        w->GetWindowText(s);
        return std::u16string(s.c_str(), size_t(s.GetLength()));
    }
    // Each test gets a fixture of its own, so the list of started backups begins empty, and the
    // port outlives the popup that uses it.
    TEST_BACKUP_PORT mPort;
};

// DoModal blocks while the three steps play the user and the backup side: enter a name and start,
// report the finish, then close. The steps only collect most values, which are compared once the
// popup has ended.
TEST_F(BackupWizardPopup, AStayOpenRunShowsItsProgressAndEndsWithOne)
{
    CPopupBackupWizard popup;
    auto* control = new STEPPED_WIZARD(popup.GetView(), true, &mPort);
    std::string entry, running;
    std::u16string name;
    bool nameHidden = false, okDisabled = false;
    BACKUP_RECORD_PTR record;
    control->steps = {
        [&]
        {
            // Read before the test writes to the field, so this is the name the wizard itself
            // proposed.
            name = Text(&popup.GetNameField());
            QCoreApplication::processEvents();
            entry = ui_test::RenderWindowToPng(popup, "backup_wizard_name");
            // The name field, the bar and the pair of buttons on the popup's middle.
            CRect client;
            popup.GetClientRect(&client);
            // Whole-pixel halves can be off by one, hence the tolerance below: edges 16 and 101
            // give 58, not 58.5. The two buttons count as one block, from OK's left edge to
            // Cancel's right edge.
            const auto middle = [&](int left, int right) { return (left + right) / 2; };
            const CRect field = RectInParent(&popup.GetNameField(), &popup);
            const CRect bar = RectInParent(&popup.GetPanel().GetBar(), &popup);
            const CRect ok = RectInParent(popup.GetDlgItem(CPopupBackupWizard::IDC_OK), &popup);
            const CRect cancel = RectInParent(popup.GetDlgItem(CPopupBackupWizard::IDC_CANCEL), &popup);
            for (int centre : {middle(field.left, field.right), middle(bar.left, bar.right),
                               middle(ok.left, cancel.right)})
                EXPECT_NEAR(centre, client.CenterPoint().x, 1);
            popup.GetNameField().SetWindowText(u"Before the update");
            Click(popup, CPopupBackupWizard::IDC_OK);
            // Read right after the click and before any progress event, so both flags show what
            // starting the run did by itself.
            nameHidden = !(popup.GetNameField().GetStyle() & WS_VISIBLE);
            okDisabled = !popup.GetDlgItem(CPopupBackupWizard::IDC_OK)->IsWindowEnabled();
            record = std::make_shared<BACKUP_RECORD>(u"Before the update", u"f", SYSTEMTIME{}, u"SW1", 0);
            mPort.current = record;
            // The progress event carries no figures, so the port must hold them before it fires:
            // 100 of 400 is a quarter done.
            mPort.total = 400;
            mPort.done = 100;
            EVENT_SCRIPT().Add(ZEV_EVENT_BACKUP_PROGRESS).Fire();
        },
        [&]
        {
            QCoreApplication::processEvents();
            running = ui_test::RenderWindowToPng(popup, "backup_wizard_running");
            // The state is set before the event is fired. The event carries only a raw address, so
            // the test's shared pointer must keep the record alive until the next drain has
            // handled it.
            record->state = BACKUP_RECORD::STATE_COMPLETE;
            EVENT_SCRIPT().Add(ZEV_EVENT_BACKUP_FINISHED, intptr_t(record.get())).Fire();
        },
        [&]
        {
            QCoreApplication::processEvents();
            ui_test::RenderWindowToPng(popup, "backup_wizard_done");
            // The finished run leaves the popup open; this second press of OK is what ends DoModal
            // with 1.
            Click(popup, CPopupBackupWizard::IDC_OK);
        },
    };
    EXPECT_EQ(1, popup.DoModal());
    EXPECT_EQ(name, u"Sunday,_27_December_2026_00_30");
    // A single entry shows that the typed name replaced the proposed one and that the closing
    // press of OK started no second backup.
    EXPECT_EQ(mPort.started, std::vector<std::u16string>{u"Before the update"});
    EXPECT_TRUE(nameHidden);
    EXPECT_TRUE(okDisabled);
    EXPECT_FALSE(entry.empty());
    EXPECT_FALSE(running.empty());
}

TEST_F(BackupWizardPopup, AnEmptyNameDisablesOk)
{
    CPopupBackupWizard popup;
    auto* control = new STEPPED_WIZARD(popup.GetView(), false, &mPort);
    bool disabled = false, enabled = false;
    control->steps = {[&]
                      {
                          // Selecting everything lets one Backspace empty the field; without it
                          // only a single character would go.
                          Type(popup.GetNameField(), Qt::Key_A, Qt::ControlModifier);
                          Type(popup.GetNameField(), Qt::Key_Backspace);
                          disabled = !popup.GetDlgItem(CPopupBackupWizard::IDC_OK)->IsWindowEnabled();
                          // A text field inserts the event's text, not its key code, so the letter
                          // is passed as well.
                          Type(popup.GetNameField(), Qt::Key_X, Qt::NoModifier, "x");
                          enabled = popup.GetDlgItem(CPopupBackupWizard::IDC_OK)->IsWindowEnabled();
                          Click(popup, CPopupBackupWizard::IDC_CANCEL);
                      }};
    EXPECT_EQ(0, popup.DoModal());
    EXPECT_TRUE(disabled);
    EXPECT_TRUE(enabled);
    EXPECT_TRUE(mPort.started.empty());
}

} // namespace

namespace
{

// Runs a single step after the first drain that finds one set.
class STEPPED_QUESTION : public PopupMakeBackupControl
{
public:
    using PopupMakeBackupControl::PopupMakeBackupControl;
    std::function<void()> step;
    void ProcessEvents() override
    {
        PopupMakeBackupControl::ProcessEvents();
        // The exchange clears the member before the call, so a drain nested in the step's own
        // event loop finds nothing to run.
        if (auto s = std::exchange(step, nullptr))
            s();
    }
};

class NO_PLAN final : public MAKE_BACKUP_PORT
{
public:
    // False means no mode was given, and the reference is left unwritten.
    bool GetRoundMode(int&) override { return false; }
};

// Opens a fresh popup for each button and compares DoModal's result. The layout is the same each
// time, so it is measured only in the Yes round.
TEST_F(BackupWizardPopup, TheQuestionAnswersByItsButtons)
{
    for (auto [button, result] :
         {std::pair{int(CPopupMakeBackup::IDC_YES), 1}, std::pair{int(CPopupMakeBackup::IDC_NO), 2},
          std::pair{int(CPopupMakeBackup::IDC_CANCEL), 0}})
    {
        const int id = button; // a lambda cannot capture a structured binding here
        SCOPED_TRACE(id);
        // Declared before the popup, so it is destroyed after it; the controller holds its
        // address.
        NO_PLAN plan;
        CPopupMakeBackup popup;
        auto* control = new STEPPED_QUESTION(popup.GetView(), &plan);
        std::string png;
        CRect client, text, yes, no, cancel;
        // Stays -1 if no ink is found, which then fails the check against the text's top.
        int inkBottom = -1;
        // Window rectangles are in screen coordinates; they are moved into the popup's so they
        // compare with its client area.
        auto rectOf = [&](int item)
        {
            CRect r;
            popup.GetDlgItem(item)->GetWindowRect(&r);
            popup.ScreenToClient(&r);
            return r;
        };
        control->step = [&]
        {
            // Handling one event may post others, such as a layout after a resize, so several
            // short rounds are made.
            for (int i = 0; i < 5; ++i)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            if (id == CPopupMakeBackup::IDC_YES)
            {
                png = ui_test::RenderWindowToPng(popup, "make_backup_question");
                popup.GetClientRect(&client);
                text = rectOf(CPopupMakeBackup::IDC_TEXT);
                yes = rectOf(CPopupMakeBackup::IDC_YES);
                no = rectOf(CPopupMakeBackup::IDC_NO);
                cancel = rectOf(CPopupMakeBackup::IDC_CANCEL);
                // The lowest row of the question's ink, in the popup's pixels.
                const QImage shot = ui_test::RenderWindow(popup);
                // The image may have more pixels than the window has units: 800 over a client
                // width of 400 gives 2, so image row 120 is popup row 60.
                const qreal scale = qreal(shot.width()) / client.Width();
                // The background is sampled just inside the text's corner, where no letter may
                // stand.
                const QColor ground =
                    shot.pixelColor(int((text.left + 2) * scale), int((text.top + 2) * scale));
                // The scan goes on to the buttons, past the text's own bottom, so that overflowing
                // lines are caught. Each row with ink overwrites the result, which leaves the
                // lowest one; faint letter edges stay under the threshold.
                for (int y = int(text.top * scale); y < int(yes.top * scale); ++y)
                    for (int x = int(text.left * scale); x < int(text.right * scale); ++x)
                        if (std::abs(shot.pixelColor(x, y).lightness() - ground.lightness()) > 80)
                        {
                            inkBottom = int(y / scale);
                            break;
                        }
            }
            Click(popup, id);
        };
        EXPECT_EQ(result, popup.DoModal());
        EXPECT_EQ(png.empty(), id != CPopupMakeBackup::IDC_YES);
        if (id != CPopupMakeBackup::IDC_YES)
            continue;
        // Sized to its question as a message box is: the text as high as its lines, the buttons 16 px
        // under it on the 8 px grid, 16 px from the sides and the bottom.
        EXPECT_GT(inkBottom, text.top);
        EXPECT_LE(inkBottom, text.bottom);
        EXPECT_GE(inkBottom, text.bottom - 8);
        // With the text ending at 61, 16 more gives 77 and the next multiple of 8 is 80: a gap of
        // 19, within 16 to 23.
        EXPECT_GE(yes.top - text.bottom, 16);
        EXPECT_LT(yes.top - text.bottom, 16 + 8);
        EXPECT_EQ(yes.top % 8, 0);
        EXPECT_EQ(client.bottom - yes.bottom, 16);
        EXPECT_EQ(yes.left, 16);
        EXPECT_EQ(cancel.right, client.right - 16);
        EXPECT_NEAR(no.CenterPoint().x, client.CenterPoint().x, 1);
        EXPECT_EQ(no.top, yes.top);
        EXPECT_EQ(cancel.top, yes.top);
    }
}

} // namespace
