// Words typed anywhere in the main window: the user types them in capitals
// while the shop's home page has the focus, and sees the version box, the error
// report's question and the status line's history item; CHECKSUM leaves the device's checksum list on the
// clipboard. The About box names the same version as the version box, the one
// the program-update check goes by.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QTimer>
#include <QWebEngineView>
#include <QWidget>

#include <chrono>
#include <optional>
#include <thread>

#include "journey.h"
#include "pages/framework/message_dialog.h"
#include "pages/popups/popup_views.h"
#include "pages/sidebar/sidebar_view.h"
#include "pages/sidebar/top_toolbar_control.h"
#include "pages/web/web_view.h"
#include "shell/build_version.h"
#include "shell/main_doc.h"
#include "shell/view_manager.h"
#include "ui/qt_interop.h"

namespace
{

QWebEngineView* HomeBrowser()
{
    CWnd* view = g_pMainDoc != nullptr ? g_pMainDoc->GetViewManager()->FindViewById(VIEW_HOME) : nullptr;
    QWidget* host = view != nullptr ? ui_qt::WidgetOf(view) : nullptr;
    return host != nullptr ? host->findChild<QWebEngineView*>() : nullptr;
}

// The user clicks into the page: the browser's own widget takes the keys.
void FocusHomePage(e2e::Journey& j)
{
    j.OnUi(
        []
        {
            QWebEngineView* browser = HomeBrowser();
            QApplication::setActiveWindow(browser->window());
            browser->setFocus(Qt::MouseFocusReason);
        });
    j.WaitUntil("the page's focus",
                []
                {
                    QWidget* focus = QApplication::focusWidget();
                    QWebEngineView* browser = HomeBrowser();
                    return focus != nullptr && browser != nullptr && browser->isAncestorOf(focus);
                });
}

// Shift held over the whole word, as capitals are typed, into the widget with the focus.
void TypeInCapitals(e2e::Journey& j, const char* word)
{
    // Queued: the word's action opens a popup, whose loop must not run inside a step.
    j.OnUi(
        [word]
        {
            QTimer::singleShot(0, qApp,
                               [word]
                               {
                                   QWidget* focus = QApplication::focusWidget();
                                   if (focus == nullptr)
                                       return;
                                   std::optional<QKeyEvent> event;
                                   // Time stamps as the window system's events carry them.
                                   static quint64 timestamp = 1;
                                   auto send = [&](QEvent::Type type, int key, Qt::KeyboardModifiers modifiers,
                                                   const QString& text)
                                   {
                                       event.emplace(type, key, modifiers, text);
                                       event->setTimestamp(timestamp++);
                                       QApplication::sendEvent(focus, &*event);
                                   };
                                   send(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier, QString());
                                   for (const char* c = word; *c; ++c)
                                   {
                                       const int key = Qt::Key_A + (*c - 'A');
                                       send(QEvent::KeyPress, key, Qt::ShiftModifier, QString(QChar(*c)));
                                       send(QEvent::KeyRelease, key, Qt::ShiftModifier, QString(QChar(*c)));
                                   }
                                   send(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier, QString());
                               });
        });
}

} // namespace

TEST(Journey, TypedCommandsInCapitalsOnTheHomePage)
{
    e2e::Journey journey("typed_commands");
    journey.SetConfig("design", "show_statusline", "true"); // where the history item shows
    const std::u16string version = GetBuildVersion().wideText;
    const int code = journey.Run(
        [&](e2e::Journey& j)
        {
            j.AcceptLicence();
            // The page shown at start, Home, is the side bar's marked one.
            j.OnUi(
                []
                {
                    auto* sideBar =
                        dynamic_cast<CSideBar*>(g_pMainDoc->GetViewManager()->FindViewById(VIEW_SIDEBAR));
                    ASSERT_NE(sideBar, nullptr);
                    EXPECT_EQ(sideBar->GetButton(CSideBar::IDC_HOME)->GetCheck(), 1);
                    EXPECT_EQ(sideBar->GetRadioIndex(), 0);
                });
            j.ScreenshotMainWindow("start");
            j.AnswerDeviceQuestions(60000);
            j.Click(CSideBar::IDC_HOME);
            j.WaitForView(VIEW_HOME);
            j.WaitUntil("the shop's start page loaded",
                        []
                        {
                            auto* view = dynamic_cast<CWebViewS*>(
                                g_pMainDoc->GetViewManager()->FindViewById(VIEW_HOME));
                            return view != nullptr && HomeBrowser() != nullptr &&
                                   view->GetLocationURL().Find(u"/shop/") >= 0 && view->GetRequestCount() == 0;
                        },
                        60000);
            std::this_thread::sleep_for(std::chrono::milliseconds(1500)); // the browser paints a little later

            FocusHomePage(j);
            TypeInCapitals(j, "VERSION");
            j.WaitForPopup(CMessageDialog::IDD);
            j.WaitForText(u"Product Version: " + version);
            j.Screenshot("version");
            j.Click(CMessageDialog::IDC_OK);
            j.WaitForPopupGone(CMessageDialog::IDD);

            FocusHomePage(j);
            TypeInCapitals(j, "SHOWERROR");
            // The error report asks first whether the report may go to the service.
            j.WaitUntil("the error report's question",
                        []
                        {
                            CDialog* top = e2e::Journey::TopPopup();
                            return top != nullptr &&
                                   e2e::Journey::FindText(top, u"A report about your device") != nullptr;
                        });
            j.Screenshot("error_report");
            j.ClickButton(u"Cancel");
            j.WaitUntil("the question closed", [] { return e2e::Journey::TopPopup() == nullptr; });

            FocusHomePage(j);
            TypeInCapitals(j, "SHOWHISTORY");
            // The status line offers its history item from now on.
            j.WaitForControl(ID_STATUS_HISTORY);
            j.ScreenshotMainWindow("history");

            FocusHomePage(j);
            TypeInCapitals(j, "CHECKSUM");
            j.WaitUntil("the checksum list on the clipboard",
                        [] { return QApplication::clipboard()->text().contains("  quorvex_device.txt\n"); });
            j.OnUi(
                [&j]
                {
                    // One line per file of the device, each a SHA-256 and the file's path.
                    const QStringList lines = QApplication::clipboard()->text().split('\n', Qt::SkipEmptyParts);
                    EXPECT_GT(lines.size(), 3);
                    for (const QString& line : lines)
                        EXPECT_TRUE(line.size() > 66 && line.mid(64, 2) == "  ") << line.toStdString();
                    EXPECT_TRUE(std::filesystem::exists(j.DeviceDir() / lines.front().mid(66).toStdString()));
                });

            // The About box, from the top bar's link, names the same version.
            j.Click(ID_STATUS_ABOUT);
            j.WaitForPopup(CPopupAbout::IDD);
            j.WaitForText(version);
            j.Screenshot("about");
            j.Key(Qt::Key_Escape);
            j.WaitForPopupGone(CPopupAbout::IDD);
        });
    EXPECT_EQ(code, 0);
}
