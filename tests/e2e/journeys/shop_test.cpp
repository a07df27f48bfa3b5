// The shop: the program starts on the home page of the demo shop, the user
// logs in with the demo account in the page's form, and opens the catalogue
// from the side bar; then buys a map there, which the device's page offers
// for installing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QWebEngineView>
#include <QWidget>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include <unistd.h>

#include "backend/zevr_account.h"
#include "journey.h"
#include "pages/popups/popup_views.h"
#include "pages/sidebar/sidebar_view.h"
#include "pages/simple_updates/updates_simple_view.h"
#include "pages/web/web_offline.h"
#include "pages/web/web_view.h"
#include "service/demo_service.h"
#include "shell/main_doc.h"
#include "shell/main_frame.h"
#include "shell/view_manager.h"
#include "ui/htmlview.h"
#include "ui/qt_interop.h"
#include "ui/shell.h"
#include "ui_render.h"

namespace
{

constexpr UINT kLicencePopup = 236;
constexpr int kAccept = 1240;

CWebViewS* ShopView(int viewId)
{
    if (g_pMainDoc == nullptr || g_pMainDoc->GetViewManager() == nullptr)
        return nullptr;
    return dynamic_cast<CWebViewS*>(g_pMainDoc->GetViewManager()->FindViewById(viewId));
}

// The page the view shows has loaded when it holds the address part and no request waits.
bool Shows(int viewId, const char16_t* part)
{
    CWebViewS* view = ShopView(viewId);
    return view != nullptr && view->GetLocationURL().Find(part) >= 0 && view->GetRequestCount() == 0;
}

QWebEngineView* Browser(int viewId)
{
    CWebViewS* view = ShopView(viewId);
    QWidget* host = view != nullptr ? ui_qt::WidgetOf(view) : nullptr;
    return host != nullptr ? host->findChild<QWebEngineView*>() : nullptr;
}

const char kFormValues[] = "document.querySelector('input[name=user]').value + '|' + "
                           "document.querySelector('input[name=password]').value";
const char kPageText[] = "document.body ? document.body.innerText : ''";

// The result of a script in the page of the view, as text; empty when it gave none. Runs on the UI
// thread (inside WaitUntil), pumping the events until the page answered.
QString Evaluate(const char* script, int viewId = VIEW_HOME)
{
    QWebEngineView* browser = Browser(viewId);
    if (browser == nullptr)
        return QString();
    auto result = std::make_shared<QString>();
    auto done = std::make_shared<bool>(false);
    browser->page()->runJavaScript(QString::fromLatin1(script),
                                   [result, done](const QVariant& value)
                                   {
                                       *result = value.toString();
                                       *done = true;
                                   });
    QElapsedTimer clock;
    clock.start();
    while (!*done && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return *result;
}

// The browser paints its frame a little after the page is there.
void Settle()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
}

// Waits until the home page shows the start page and has loaded nothing new for a second.
void WaitUntilSettled(e2e::Journey& j)
{
    for (int last = -1;;)
    {
        j.WaitUntil("the shop's start page", [] { return Shows(VIEW_HOME, u"/shop/plNewCover"); });
        const int now = j.OnUi([] { return CWebViewS::GetLastExecutionId(); });
        if (now == last)
            return;
        last = now;
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
}

// The user clicks into the field of the page the view shows (the selector's first match).
void FocusField(e2e::Journey& j, int viewId, const char* selector)
{
    j.OnUi(
        [viewId, selector]
        {
            QWebEngineView* browser = Browser(viewId);
            // Offscreen no window is activated by the window system; a click would do it.
            QApplication::setActiveWindow(browser->window());
            browser->setFocus(Qt::MouseFocusReason);
            browser->page()->runJavaScript(
                QStringLiteral("document.querySelector('%1').focus()").arg(QString::fromLatin1(selector)));
        });
    // Keys go where the page's focus is once it got there, not before.
    const QString focused = QStringLiteral("document.activeElement === document.querySelector('%1')")
                                .arg(QString::fromLatin1(selector));
    j.WaitUntil("the field's focus",
                [viewId, focused]
                {
                    QWidget* focus = QApplication::focusWidget();
                    QWebEngineView* browser = Browser(viewId);
                    return focus != nullptr && browser != nullptr && browser->isAncestorOf(focus) &&
                           Evaluate(focused.toLatin1().constData(), viewId) == QStringLiteral("true");
                });
}

// A fresh profile: the licence accepted, the device's questions answered, the home page shown and the
// device known to the service; the demo user logged in with the page's form.
void LogIn(e2e::Journey& j)
{
    j.WaitForPopup(kLicencePopup);
    j.Click(kAccept);
    j.WaitForMainFrame();
    // The device's questions come up at the start and hold the window until answered (the demo
    // device holds an expired trial: once its contents are read, the clean-up is offered too).
    j.AnswerDeviceQuestions(60000);
    j.Click(CSideBar::IDC_HOME);
    j.WaitForView(VIEW_HOME);
    // The start page loads again as the device becomes known to the service; the user waits
    // until it stays.
    j.WaitUntil("the device known to the service",
                []
                {
                    const _DEVICECONNACTION_DATA data = ZEVR_GetDeviceConnectionCopy();
                    return data.pDeviceTO && data.pDeviceTO->modelCode != 0;
                });
    WaitUntilSettled(j);
    Settle();
    j.ScreenshotMainWindow("home");

    // The user clicks into the name field and types, then the password, then Enter.
    FocusField(j, VIEW_HOME, "input[name=user]");
    j.Type(u"demo");
    j.Key(Qt::Key_Tab);
    j.Type(u"demo-pass-2026");
    // Enter once the page shows what was typed (the keys reach the page's process a little later).
    j.WaitUntil("the form filled in",
                [] { return Evaluate(kFormValues) == QStringLiteral("demo|demo-pass-2026"); });
    j.Key(Qt::Key_Return);
    j.WaitUntil("the demo user logged in",
                [] { return std::u16string(ZEVR_GetUserLoginName().c_str()) == u"demo"; });
    j.WaitUntil("the start page of the logged-in user",
                []
                {
                    return Shows(VIEW_HOME, u"/shop/plNewCover") &&
                           Evaluate(kPageText).contains(QStringLiteral("Logged in as demo"));
                });
    Settle();
    j.ScreenshotMainWindow("logged-in");
}

// The side bar's catalogue button clicked: the catalogue of the logged-in user.
void OpenCatalogue(e2e::Journey& j)
{
    // The server banner may be up and counts as the top popup: the click goes to the side bar's
    // button.
    const HWND catalogue = j.OnUi(
        []
        {
            CWnd* sideBar = g_pMainDoc->GetViewManager()->FindViewById(VIEW_SIDEBAR);
            CWnd* button = sideBar != nullptr ? sideBar->GetDlgItem(CSideBar::IDC_CATALOG) : nullptr;
            return button != nullptr ? button->GetSafeHwnd() : HWND(nullptr);
        });
    ASSERT_NE(catalogue, nullptr);
    const CRect area = j.OnUi(
        [catalogue]
        {
            CRect rect;
            CWnd::FromHandle(catalogue)->GetClientRect(&rect);
            return rect;
        });
    j.ClickAt(catalogue, CPoint(area.Width() / 2, area.Height() / 2));
    j.WaitForView(VIEW_CATALOG);
    j.WaitUntil("the catalogue of the logged-in user",
                []
                {
                    return Shows(VIEW_CATALOG, u"/shop/plCatalog") &&
                           Evaluate(kPageText, VIEW_CATALOG).contains(QStringLiteral("Logged in as demo"));
                });
    Settle();
    j.ScreenshotMainWindow("catalogue");
}

// The visible alert window whose text holds text; null without one.
CWnd* Alert(const std::u16string& text)
{
    for (QWidget* top : QApplication::topLevelWidgets())
    {
        CWnd* window = top->isVisible() ? ui_qt::WindowOf(top) : nullptr;
        if (window != nullptr && e2e::Journey::FindText(window, text))
            return window;
    }
    return nullptr;
}

// A page of another host than the service's, served on 127.0.0.1 at a port of its own: whatever the path,
// the same page, answered once and the connection closed. Lives on the UI thread.
class PAGE_SERVER
{
public:
    explicit PAGE_SERVER(QByteArray page) : m_page(std::move(page))
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server,
                         [this]
                         {
                             while (QTcpSocket* socket = m_server.nextPendingConnection())
                                 QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                                  [this, socket] { Answer(socket); });
                         });
    }
    QString Url(const char* path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(QLatin1String(path));
    }

private:
    void Answer(QTcpSocket* socket)
    {
        QByteArray& request = m_requests[socket];
        request += socket->readAll();
        if (!request.contains("\r\n\r\n"))
            return;
        m_requests.remove(socket);
        socket->write(
            "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\n"
            "Connection: close\r\nContent-Length: " +
            QByteArray::number(m_page.size()) + "\r\n\r\n" + m_page);
        socket->disconnectFromHost();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    QTcpServer m_server;
    QByteArray m_page;
    QHash<QTcpSocket*, QByteArray> m_requests;
};

// The user clicks the middle of the page's element (the selector's first match) with the pointer, where
// the view's browser takes its input.
void ClickInPage(e2e::Journey& j, int viewId, const char* selector)
{
    const QString script =
        QStringLiteral("JSON.stringify(document.querySelector('%1').getBoundingClientRect())")
            .arg(QString::fromLatin1(selector));
    QJsonObject box;
    j.WaitUntil(
        "the element shown",
        [&]
        {
            box = QJsonDocument::fromJson(Evaluate(script.toLatin1().constData(), viewId).toUtf8()).object();
            return box.value("width").toDouble() > 0;
        });
    const QPoint at(int(box.value("x").toDouble() + box.value("width").toDouble() / 2),
                    int(box.value("y").toDouble() + box.value("height").toDouble() / 2));
    j.OnUi(
        [viewId, at]
        {
            QWidget* input = Browser(viewId)->focusProxy();
            QTest::mouseMove(input, at);
            QTest::mouseClick(input, Qt::LeftButton, Qt::NoModifier, at);
        });
}
} // namespace

TEST(Journey, ShopHomeLoginAndCatalogue)
{
    e2e::Journey journey("shop");
    const int code = journey.Run(
        [](e2e::Journey& j)
        {
            LogIn(j);
            OpenCatalogue(j);
        });
    EXPECT_EQ(code, 0);
}

TEST(Journey, ShopPurchase)
{
    e2e::Journey journey("shop_purchase");
    const int code = journey.Run(
        [](e2e::Journey& j)
        {
            LogIn(j);
            OpenCatalogue(j);
            // Northern Europe has no right yet: the user types the device's code into its row and buys it.
            FocusField(j, VIEW_CATALOG, "input[name=package][value=map_northern_europe] ~ input[name=swid]");
            j.Type(u"DEMO-NAV-0001");
            j.WaitUntil("the device code typed",
                        []
                        {
                            return Evaluate("document.activeElement ? document.activeElement.value : ''",
                                            VIEW_CATALOG) == QStringLiteral("DEMO-NAV-0001");
                        });
            Settle();
            j.ScreenshotMainWindow("purchase");
            j.Key(Qt::Key_Return);
            j.WaitUntil("the right known to the back end",
                        []
                        {
                            std::vector<ACCOUNT_RIGHT> rights;
                            ZEVR_GetRights(rights);
                            for (const ACCOUNT_RIGHT& right : rights)
                                if (std::u16string(right.packageId.c_str()) == u"map_northern_europe")
                                    return true;
                            return false;
                        });
            // The program goes to the device's page, which offers the bought map with the updates.
            j.WaitForView(VIEW_DEVICE_CONTENTS);
            j.WaitForText(u"Northern Europe");
            j.WaitForControl(CUpdatesSimpleView::IDC_INSTALL, true);
            j.WaitUntil("the device's button chosen",
                        []
                        {
                            auto* sideBar = dynamic_cast<CSideBar*>(
                                g_pMainDoc->GetViewManager()->FindViewById(VIEW_SIDEBAR));
                            return sideBar != nullptr && sideBar->GetRadioIndex() + 1 == VIEW_DEVICE_CONTENTS;
                        });
            j.ScreenshotMainWindow("bought");
            // The side bar's alert thanks for the purchase by the package's name, above the main window.
            const std::u16string thanks = u"Thank you for buying:\nNorthern Europe";
            j.WaitUntil("the alert thanking for the purchase", [&] { return Alert(thanks) != nullptr; });
            j.OnUi(
                [&j, &thanks]
                {
                    ui_test::RenderWindow(*Alert(thanks))
                        .save(QString::fromStdString((j.ScreenshotDir() / "06-thank_you.png").string()));
                });
        });
    EXPECT_EQ(code, 0);
}

// The user asks the shop for help: the contact form's message goes to the
// service, and the program offers its issue report for the connected device.
TEST(Journey, ShopContactFormOffersTheIssueReport)
{
    e2e::Journey journey("shop_contact");
    const int code = journey.Run(
        [](e2e::Journey& j)
        {
            LogIn(j);
            FocusField(j, VIEW_HOME, "a[href=\"/shop/support\"]");
            j.Key(Qt::Key_Return);
            j.WaitUntil("the contact form", [] { return Shows(VIEW_HOME, u"/shop/support"); });
            Settle();
            FocusField(j, VIEW_HOME, "textarea[name=text]");
            j.Type(u"The map does not show my street.");
            j.WaitUntil("the message typed",
                        [] { return Evaluate("document.querySelector('textarea').value").contains("my street"); });
            Settle();
            j.ScreenshotMainWindow("contact_form");
            FocusField(j, VIEW_HOME, "button[type=submit]");
            j.Key(Qt::Key_Return);
            j.WaitForPopup(CPopupIssueReport::IDD);
            j.Screenshot("issue_report");
            j.ClickButton(u"Cancel");
            j.WaitForPopupGone(CPopupIssueReport::IDD);
            j.WaitUntil("the service's thanks",
                        [] { return Evaluate(kPageText).contains(QStringLiteral("your message reached us")); });
            Settle();
            j.ScreenshotMainWindow("message_sent");
        });
    EXPECT_EQ(code, 0);
}

// A page of the shop shows a script box and asks a question as the session ends: neither comes up, and
// the program ends as it always does.
TEST(Journey, ShopScriptBoxesNeitherShowNorHoldTheEnd)
{
    e2e::Journey journey("shop_script_boxes");
    const int code = journey.Run(
        [](e2e::Journey& j)
        {
            j.AcceptLicence();
            j.AnswerDeviceQuestions(60000);
            WaitUntilSettled(j);
            j.OnUi([] { Browser(VIEW_HOME)->page()->runJavaScript("alert('Hello'); confirm('Really?')"); });
            Settle();
            EXPECT_FALSE(j.OnUi([] { return QApplication::activeModalWidget() != nullptr; }));
            j.ScreenshotMainWindow("script_box");
            ::kill(::getpid(), SIGTERM);
            EXPECT_EQ(j.WaitForEnd(), 0);
        });
    EXPECT_EQ(code, 0);
}

// The view shows one of the offline pages (a local request stays queued until the next one).
bool ShowsOfflinePage(int viewId)
{
    CWebViewS* view = ShopView(viewId);
    return view != nullptr && GetWebOfflinePages().IsOfflinePage(std::u16string(view->GetLocationURL().c_str()));
}

// The service stops answering: home and catalogue show the offline pages; once
// it answers again both come back by themselves.
TEST(Journey, OfflinePagesWhileTheServiceIsStopped)
{
    e2e::Journey journey("offline");
    const int port = e2e::OwnServicePort(journey);
    ASSERT_NE(port, 0);
    std::unique_ptr<DemoService> service;
    const int code = journey.Run(
        [&](e2e::Journey& j)
        {
            j.OnUi([&] { service = e2e::StartDemoService(port, 0); });
            j.AcceptLicence();
            j.AnswerDeviceQuestions(60000);
            WaitUntilSettled(j);
            Settle();
            j.ScreenshotMainWindow("online");

            j.OnUi([&] { service.reset(); });
            // The watch looks every ten seconds.
            j.WaitUntil("the offline home page", [] { return ShowsOfflinePage(VIEW_HOME); }, 60000);
            Settle();
            j.ScreenshotMainWindow("home_offline");
            j.Click(CSideBar::IDC_CATALOG);
            j.WaitForView(VIEW_CATALOG);
            j.WaitUntil("the catalogue's error page", [] { return ShowsOfflinePage(VIEW_CATALOG); });
            Settle();
            j.ScreenshotMainWindow("catalogue_offline");

            j.OnUi([&] { service = e2e::StartDemoService(port, 0); });
            j.WaitUntil("the catalogue back", [] { return Shows(VIEW_CATALOG, u"/shop/plCatalog"); }, 60000);
            Settle();
            j.ScreenshotMainWindow("catalogue_back");
            j.Click(CSideBar::IDC_HOME);
            j.WaitForView(VIEW_HOME);
            j.WaitUntil("the home page back", [] { return Shows(VIEW_HOME, u"/shop/plNewCover"); }, 60000);
            Settle();
            j.ScreenshotMainWindow("home_back");
            j.OnUi([&] { service.reset(); });
        });
    EXPECT_EQ(code, 0);
}

// The logged-in user pulls the device and asks for the start page at once: the
// shop's logout still reaches the service, and the start page that follows is
// nobody's. The demo device is a folder: moving it away is pulling it.
TEST(Journey, ShopLogoutWhenTheDeviceIsPulled)
{
    e2e::Journey journey("shop_logout");
    const int port = e2e::OwnServicePort(journey);
    ASSERT_NE(port, 0);
    std::unique_ptr<DemoService> service;
    const std::filesystem::path device = journey.DeviceDir();
    const std::filesystem::path away = device.string() + "-away";
    const int code = journey.Run(
        [&](e2e::Journey& j)
        {
            j.OnUi([&] { service = e2e::StartDemoService(port, 0); });
            ASSERT_TRUE(service);
            LogIn(j);
            const qsizetype seen = j.OnUi([&] { return service->RequestLog().size(); });
            std::filesystem::rename(device, away);
            // The home button clicked as the program sees the device go: both reach the page together.
            j.WaitUntil("the device gone", [] { return ZEVR_GetDeviceConnectionCopy().pDevice == nullptr; });
            j.Click(CSideBar::IDC_HOME);
            j.WaitUntil("the shop's logout",
                        [&]
                        {
                            const QStringList log = service->RequestLog().mid(seen);
                            return log.indexOf(QRegularExpression("^GET /shop/plLogout 200")) >= 0;
                        });
            j.WaitUntil("the requests sent", [] { return ShopView(VIEW_HOME)->GetRequestCount() == 0; });
            // The browser keeps no session of the shop, and its start page shows nobody logged in.
            const std::u16string shop = j.OnUi([&] { return service->BaseUrl().toString().toStdU16String(); });
            EXPECT_FALSE(j.OnUi(
                [&]
                {
                    CString cookie;
                    return CInternetSession::GetCookie((shop + u"shop/").c_str(), u"JSESSIONID", cookie) != FALSE;
                }));
            j.Click(CSideBar::IDC_HOME);
            j.WaitUntil("the start page of nobody",
                        []
                        {
                            const QString text = Evaluate(kPageText);
                            return Shows(VIEW_HOME, u"/shop/plNewCover") && text.contains(QStringLiteral("Log in")) &&
                                   !text.contains(QStringLiteral("Logged in as"));
                        });
            Settle();
            j.ScreenshotMainWindow("logged_out");
            j.OnUi([&] { service.reset(); });
        });
    EXPECT_EQ(code, 0);
}

// The device is pulled while the service does not answer, so no logout reaches
// it and it still holds the user's session: once it answers again, the start
// page shows nobody logged in all the same.
TEST(Journey, ShopSessionEndsWhenTheDeviceIsPulledWhileTheServiceIsAway)
{
    e2e::Journey journey("shop_logout_away");
    const int port = e2e::OwnServicePort(journey);
    ASSERT_NE(port, 0);
    std::unique_ptr<DemoService> service;
    const std::filesystem::path device = journey.DeviceDir();
    const int code = journey.Run(
        [&](e2e::Journey& j)
        {
            j.OnUi([&] { service = e2e::StartDemoService(port, 0); });
            ASSERT_TRUE(service);
            LogIn(j);
            // Stopped, the service keeps what it holds (the session among it) for its next start.
            j.OnUi([&] { service->Stop(); });
            std::filesystem::rename(device, device.string() + "-away");
            j.WaitUntil("the user logged out",
                        [] { return ZEVR_GetDeviceConnectionCopy().pDevice == nullptr &&
                                    ZEVR_GetUserLoginName().IsEmpty(); });
            // The back end may find the service gone before the device: the home page then shows its offline
            // page (which stays its one request: a local page is only shown) in place of the logout.
            j.WaitUntil("the logout's requests sent, or the offline page in their place",
                        []
                        {
                            const size_t waiting = ShopView(VIEW_HOME)->GetRequestCount();
                            return waiting == 0 || (waiting == 1 && ShowsOfflinePage(VIEW_HOME));
                        });
            ZEVR_WaitForAccountIdle();
            j.OnUi([&] { ASSERT_FALSE(service->Start(DemoService::DefaultDataDir(), uint16_t(port)).isEmpty()); });
            j.Click(CSideBar::IDC_HOME);
            // The watch finds the service again within ten seconds, if it had found it gone.
            j.WaitUntil(
                "the start page of nobody",
                []
                {
                    const QString text = Evaluate(kPageText);
                    return Shows(VIEW_HOME, u"/shop/plNewCover") && text.contains(QStringLiteral("Log in")) &&
                           !text.contains(QStringLiteral("Logged in as"));
                },
                60000);
            Settle();
            j.ScreenshotMainWindow("nobody_logged_in");
            j.OnUi([&] { service.reset(); });
        });
    EXPECT_EQ(code, 0);
}

// A page the shop sends the user to, on a host the service allows, tries to open a foreign address in the
// system browser on its own every way a page can (a script as it loads, a timer, a new window, a form it
// submits, a loop): nothing opens and the page stays. The user's click on its link then opens that address,
// once.
TEST(Journey, AShopPageOpensNothingOutsideUntilTheUserClicks)
{
    e2e::Journey journey("shop_outside_links");
    journey.SetConfig("service", "allowed_hosts", "\"127.0.0.1\"");
    SetUrlOpener(&e2e::Browse);
    std::unique_ptr<PAGE_SERVER> partner;
    const int code = journey.Run(
        [&](e2e::Journey& j)
        {
            j.AcceptLicence();
            j.AnswerDeviceQuestions(60000);
            j.WaitUntil("the device known to the service",
                        []
                        {
                            const _DEVICECONNACTION_DATA data = ZEVR_GetDeviceConnectionCopy();
                            return data.pDeviceTO && data.pDeviceTO->modelCode != 0;
                        });
            WaitUntilSettled(j);
            j.OnUi(
                [&]
                {
                    partner = std::make_unique<PAGE_SERVER>(
                        "<!doctype html><html><head><title>Partner</title></head><body>"
                        "<h1>A partner of the shop</h1>"
                        "<p><a id='offer' href='http://foreign.example/offer' "
                        "style='display:inline-block;padding:24px;font-size:28px'>The partner's offer</a></p>"
                        "<script>"
                        "window.tries = 1; location.href = 'http://foreign.example/as-it-loads';"
                        "setTimeout(function () { ++tries; location.href = 'http://foreign.example/timer'; "
                        "}, 100);"
                        "++tries; window.open('http://foreign.example/window');"
                        "var form = document.createElement('form'); form.method = 'post';"
                        "form.action = 'http://foreign.example/form'; document.body.appendChild(form);"
                        "++tries; form.submit();"
                        "var n = 0; var loop = setInterval(function () {"
                        "  ++tries; location.href = 'http://foreign.example/loop';"
                        "  if (++n == 10) { clearInterval(loop); window.done = true; } }, 50);"
                        "</script></body></html>");
                    // The shop's page sends the user on: a page of an allowed host loads inside.
                    Browser(VIEW_HOME)->page()->runJavaScript(
                        QStringLiteral("location.href = '%1'").arg(partner->Url("/partner")));
                });
            j.WaitUntil("the partner's page", [] { return Shows(VIEW_HOME, u"/partner"); });
            j.WaitUntil("the page's tries made", [] { return Evaluate("window.done === true") == "true"; });
            Settle();
            EXPECT_EQ(Evaluate("String(window.tries)"), QStringLiteral("14"));
            EXPECT_EQ(e2e::Browsed(), std::vector<std::u16string>{});
            EXPECT_TRUE(j.OnUi([] { return Shows(VIEW_HOME, u"/partner"); }));
            j.ScreenshotMainWindow("partner_page");

            ClickInPage(j, VIEW_HOME, "#offer");
            j.WaitUntil("the offer opened outside", [] { return !e2e::Browsed().empty(); });
            Settle();
            EXPECT_EQ(e2e::Browsed(), std::vector<std::u16string>{u"http://foreign.example/offer"});
            EXPECT_TRUE(j.OnUi([] { return Shows(VIEW_HOME, u"/partner"); }));
            j.OnUi([&] { partner.reset(); });
        });
    SetUrlOpener(nullptr);
    EXPECT_EQ(code, 0);
}
