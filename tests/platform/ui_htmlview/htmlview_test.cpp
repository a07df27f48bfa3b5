// The embedded browser against pages served on loopback: hooks before navigation with POST detection and
// who asked for it, cancelled navigations that never reach the server, refused schemes, new windows,
// source and cookie.
#include "../ui/ui_test_support.h"
#include "temp_dir.h"
#include "ui_render.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// The web engine's own code frees objects by a base type of another size, which the sanitizer reports
// though it is no fault of ours; its other checks stay on.
extern "C" const char* __asan_default_options()
{
    return "new_delete_type_mismatch=0";
}
#endif
#endif

namespace
{
// A tiny HTTP server: records each request's method and target, answers from a table of pages.
class PageServer
{
public:
    PageServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection,
                         [this]
                         {
                             while (QTcpSocket* s = m_server.nextPendingConnection())
                             {
                                 auto buffer = std::make_shared<QByteArray>();
                                 QObject::connect(s, &QTcpSocket::readyRead, s,
                                                  [this, s, buffer] { Read(s, *buffer); });
                                 QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                             }
                         });
    }
    QString Base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    std::u16string Url(const char* path) const
    {
        const QString u = Base() + QString::fromUtf8(path);
        return std::u16string(reinterpret_cast<const char16_t*>(u.utf16()), std::size_t(u.size()));
    }
    bool Saw(const QByteArray& methodAndPath) const
    {
        for (const QByteArray& r : requests)
            if (r.startsWith(methodAndPath))
                return true;
        return false;
    }
    std::vector<QByteArray> requests;
    std::vector<QByteArray> cookies; // each request's Cookie header, empty without one

private:
    void Read(QTcpSocket* s, QByteArray& buffer)
    {
        buffer += s->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QByteArray head = buffer.left(end);
        qsizetype length = 0;
        QByteArray cookie;
        for (const QByteArray& line : head.split('\n'))
        {
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
            if (line.toLower().startsWith("cookie:"))
                cookie = line.mid(7).trimmed();
        }
        if (buffer.size() < end + 4 + length)
            return;
        const QByteArray requestLine = head.left(head.indexOf("\r\n"));
        requests.push_back(requestLine);
        cookies.push_back(cookie);
        const QList<QByteArray> parts = requestLine.split(' ');
        const QByteArray path = parts.size() > 1 ? parts[1] : QByteArray();
        QByteArray body, extra;
        if (path.startsWith("/shop/page"))
        {
            body = "<html><body><!-- msg2pellora=rightsUpdated --><p>Shop page</p>"
                   "<form method=post action='/shop/send?id=contactUsForm'><input name=a value=1></form>"
                   "<form method=post action='/shop/blocked-post'><input name=b value=2></form>"
                   "</body></html>";
            extra = "Set-Cookie: JSESSIONID=abc123; Path=/shop/\r\n";
        }
        else if (path == "/leave")
            body =
                "<html><body style='margin:0'><input type=file style='width:100%;height:300px'>"
                "<script>onbeforeunload = function(e) { e.preventDefault(); return e.returnValue = 'stay'; };"
                "</script></body></html>";
        else if (path == "/links")
            body = "<html><body style='margin:0'>"
                   "<a href='/blocked-click' style='position:absolute;top:0;width:200px;height:60px'>a</a>"
                   "<a href='/redirect' style='position:absolute;top:80px;width:200px;height:60px'>b</a>"
                   "<button onclick=\"location.href='/blocked-loop-1'; location.href='/blocked-loop-2'\" "
                   "style='position:absolute;top:160px;width:200px;height:60px'>c</button></body></html>";
        else if (path == "/redirect")
        {
            s->write("HTTP/1.1 302 Found\r\nLocation: /blocked-redirected\r\nContent-Length: 0\r\n"
                     "Connection: close\r\n\r\n");
            buffer.clear();
            s->disconnectFromHost();
            return;
        }
        else if (path == "/favicon.ico")
            body.clear();
        else
            body = "<html><body><p>Page " + path + "</p></body></html>";
        QByteArray reply = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n" + extra +
                           "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        buffer.clear();
        s->write(reply);
        s->disconnectFromHost();
    }
    QTcpServer m_server;
};

// A view that records its hooks and cancels addresses holding "blocked".
class RecordingView : public CHtmlView
{
public:
    struct Nav
    {
        CString url;
        bool posts;
        DWORD flags;
    };
    std::vector<Nav> navigations;
    std::vector<CString> completed;
    std::vector<std::pair<long, long>> progress;

    void OnBeforeNavigate2(LPCTSTR url, DWORD flags, LPCTSTR, CByteArray& posted, LPCTSTR,
                           BOOL* cancel) override
    {
        navigations.push_back({CString(url), posted.GetSize() > 0, flags});
        if (CString(url).Find(u"blocked") >= 0)
        {
            *cancel = TRUE;
            // A page of one's own in place of the cancelled one, before its stopped load reports.
            if (!next.empty())
                Navigate2(std::exchange(next, std::u16string()).c_str());
        }
    }
    std::u16string next;
    int CompletedCount(const QString& end) const
    {
        int count = 0;
        for (const CString& c : completed)
            count += QString::fromUtf16(c.c_str()).endsWith(end) ? 1 : 0;
        return count;
    }
    void OnDocumentComplete(LPCTSTR url) override
    {
        completed.push_back(CString(url));
        CString c;
        cookieAtCompletion = CInternetSession::GetCookie(url, u"JSESSIONID", c);
    }
    bool cookieAtCompletion = false;
    void OnProgressChange(long p, long max) override { progress.emplace_back(p, max); }
    bool Completed(const QString& end) const
    {
        for (const CString& c : completed)
            if (QString::fromUtf16(c.c_str()).endsWith(end))
                return true;
        return false;
    }
    // The latest navigation whose address holds part.
    const Nav* Navigation(const char16_t* part) const
    {
        for (auto n = navigations.rbegin(); n != navigations.rend(); ++n)
            if (n->url.Find(part) >= 0)
                return &*n;
        return nullptr;
    }
    void RunScript(const QString& js)
    {
        ui_qt::WidgetOf(this)->findChild<QWebEngineView*>()->page()->runJavaScript(js);
    }
    // Views end with their window.
    void PostNcDestroy() override {}
};

bool HasDarkPixel(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 100)
                return true;
    return false;
}

class HtmlView : public UiTest
{
protected:
    void SetUp() override
    {
        top = MakeTopWindow(480, 320);
        ASSERT_TRUE(
            view.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 480, 320), top.get(), 1));
    }
    void TearDown() override { view.DestroyWindow(); }
    PageServer server;
    std::unique_ptr<CWnd> top;
    RecordingView view;
};
} // namespace

// The program reads files on a worker while the browser starts; the environment it reads there must
// not be reallocated meanwhile, so once prepared, the browser's start adds no variable. Each test runs
// in a process of its own, so the browser starts here.
class HtmlViewStart : public UiTest
{
};

TEST_F(HtmlViewStart, AddsNoVariableOnceTheEnvironmentIsPrepared)
{
    CHtmlView::PrepareBrowserEnvironment();
    std::vector<std::string> before;
    for (char** entry = environ; *entry != nullptr; ++entry)
        before.emplace_back(*entry);
    char** const array = environ;
    CHtmlView::StartBrowser();
    EXPECT_EQ(environ, array);
    std::vector<std::string> after;
    for (char** entry = environ; *entry != nullptr; ++entry)
        after.emplace_back(*entry);
    EXPECT_EQ(after, before);
}

TEST_F(HtmlView, LoadsAPageWithHooksSourceAndCookie)
{
    const std::u16string page = server.Url("/shop/page");
    view.Navigate2(page.c_str());
    ASSERT_TRUE(RunUntil([&] { return view.Completed(QStringLiteral("/shop/page")); }, 20000));
    ASSERT_NE(view.Navigation(u"/shop/page"), nullptr);
    EXPECT_FALSE(view.Navigation(u"/shop/page")->posts);
    // The page's cookie is readable when its completion is told, as the session reading needs.
    EXPECT_TRUE(view.cookieAtCompletion);
    EXPECT_EQ(view.GetLocationURL(), CString(page.c_str()));
    ASSERT_FALSE(view.progress.empty());
    EXPECT_EQ(view.progress.back(), std::make_pair(100L, 100L));

    CString source;
    bool got = false;
    view.GetSource(
        [&](const CString& s)
        {
            source = s;
            got = true;
        });
    ASSERT_TRUE(RunUntil([&] { return got; }, 10000));
    EXPECT_GE(source.Find(u"<!-- msg2pellora=rightsUpdated -->"), 0);

    const std::u16string shop = server.Url("/shop/");
    CString cookie;
    ASSERT_TRUE(
        RunUntil([&] { return CInternetSession::GetCookie(shop.c_str(), u"JSESSIONID", cookie); }, 10000));
    EXPECT_EQ(cookie, CString(u"JSESSIONID=abc123"));
    const std::u16string other = server.Url("/other/");
    EXPECT_FALSE(CInternetSession::GetCookie(other.c_str(), u"JSESSIONID", cookie));
    EXPECT_FALSE(CInternetSession::GetCookie(u"http://elsewhere.example/shop/", u"JSESSIONID", cookie));

    // The sandbox is off exactly when running as root.
    EXPECT_EQ(qEnvironmentVariable("QTWEBENGINE_DISABLE_SANDBOX") == QStringLiteral("1"), geteuid() == 0);
    // The browser paints its frames a little after the load; the picture waits for the page's text.
    EXPECT_TRUE(RunUntil([&] { return HasDarkPixel(ui_test::RenderWindow(*top)); }, 10000));
    EXPECT_FALSE(ui_test::RenderWindowToPng(*top, "htmlview_page").empty());
}

TEST_F(HtmlView, ADeletedCookieIsNeitherReadNorSentAgain)
{
    view.Navigate2(server.Url("/shop/page").c_str());
    ASSERT_TRUE(RunUntil([&] { return view.Completed(QStringLiteral("/shop/page")); }, 20000));
    const std::u16string shop = server.Url("/shop/");
    CString cookie;
    ASSERT_TRUE(
        RunUntil([&] { return CInternetSession::GetCookie(shop.c_str(), u"JSESSIONID", cookie); }, 10000));
    // Another name or path deletes nothing.
    CInternetSession::DeleteCookie(shop.c_str(), u"OTHER");
    CInternetSession::DeleteCookie(server.Url("/other/").c_str(), u"JSESSIONID");
    EXPECT_TRUE(CInternetSession::GetCookie(shop.c_str(), u"JSESSIONID", cookie));

    CInternetSession::DeleteCookie(shop.c_str(), u"JSESSIONID");
    EXPECT_FALSE(CInternetSession::GetCookie(shop.c_str(), u"JSESSIONID", cookie));
    // The browser's store drops it a little later: from then on no request carries it.
    bool sent = true;
    for (int i = 0; i < 20 && sent; ++i)
    {
        const std::string path = "/shop/next" + std::to_string(i);
        view.Navigate2(server.Url(path.c_str()).c_str());
        ASSERT_TRUE(RunUntil([&] { return view.Completed(QString::fromStdString(path)); }, 20000));
        for (size_t r = 0; r < server.requests.size(); ++r)
            if (server.requests[r].startsWith("GET " + QByteArray::fromStdString(path)))
                sent = server.cookies[r].contains("JSESSIONID");
    }
    EXPECT_FALSE(sent);
    EXPECT_FALSE(CInternetSession::GetCookie(shop.c_str(), u"JSESSIONID", cookie));
}

TEST_F(HtmlView, PostedFormsAreSeenAndCancelledOnesNeverLoad)
{
    const std::u16string page = server.Url("/shop/page");
    view.Navigate2(page.c_str());
    ASSERT_TRUE(RunUntil([&] { return view.Completed(QStringLiteral("/shop/page")); }, 20000));

    // A posted contact form reaches the hook marked as posted, and goes on.
    view.RunScript(QStringLiteral("document.forms[0].submit()"));
    ASSERT_TRUE(RunUntil([&] { return view.Completed(QStringLiteral("id=contactUsForm")); }, 20000));
    ASSERT_NE(view.Navigation(u"id=contactUsForm"), nullptr);
    EXPECT_TRUE(view.Navigation(u"id=contactUsForm")->posts);
    EXPECT_TRUE(server.Saw("POST /shop/send?id=contactUsForm"));

    // A cancelled link and a cancelled post never reach the server. The
    // cancelled link's stopped load reports after the page opened in its
    // place began: it is no completion of the document it left.
    const size_t before = view.completed.size();
    view.next = page;
    view.RunScript(QStringLiteral("location.href='/shop/blocked-link'"));
    ASSERT_TRUE(RunUntil(
        [&]
        {
            return view.completed.size() > before &&
                   QString::fromUtf16(view.completed.back().c_str()).endsWith(QStringLiteral("/shop/page"));
        },
        20000));
    ASSERT_NE(view.Navigation(u"blocked-link"), nullptr);
    EXPECT_EQ(view.CompletedCount(QStringLiteral("id=contactUsForm")), 1);
    // A script sent as a document has just replaced another can be lost in the swap: the submission is
    // sent again until the hook saw it (a blocked post has no effect to repeat).
    bool posted = false;
    for (int attempt = 0; attempt < 10 && !posted; ++attempt)
    {
        view.RunScript(QStringLiteral("document.forms[1].submit()"));
        posted = RunUntil([&] { return view.Navigation(u"blocked-post") != nullptr; }, 2000);
    }
    ASSERT_TRUE(posted);
    // Refused ahead of its request, where the engine shows no error page for it.
    EXPECT_NE(view.Navigation(u"blocked-post")->flags & HTMLNAV_FORM_AHEAD, 0u);
    EXPECT_TRUE(view.Completed(QStringLiteral("id=contactUsForm")));
    // Give a load that should not happen the time to show.
    view.Navigate2(server.Url("/after").c_str());
    ASSERT_TRUE(RunUntil([&] { return view.Completed(QStringLiteral("/after")); }, 20000));
    EXPECT_FALSE(server.Saw("GET /shop/blocked-link"));
    EXPECT_FALSE(server.Saw("POST /shop/blocked-post"));
    EXPECT_FALSE(view.Completed(QStringLiteral("blocked-link")));
}

// The hook hears who asked for each navigation: the program, the user's click (once for each click, and
// for the server's redirect of it) or the page on its own.
TEST_F(HtmlView, TheHookHearsWhoAskedForANavigation)
{
    view.Navigate2(server.Url("/links").c_str());
    ASSERT_TRUE(RunUntil([&] { return view.Completed(QStringLiteral("/links")); }, 20000));
    EXPECT_EQ(view.Navigation(u"/links")->flags, HTMLNAV_BY_PROGRAM);
    // The browser takes clicks on what it has drawn.
    RunUntil([] { return false; }, 500);
    QWidget* input = ui_qt::WidgetOf(&view)->findChild<QWebEngineView*>()->focusProxy();
    ASSERT_NE(input, nullptr);
    const struct
    {
        const char* script; // run by the page, or
        int clickY;         // the user's click there (a double click at -clickY)
        std::vector<std::pair<const char16_t*, DWORD>> heard;
    } steps[] = {
        {"location.href = '/blocked-script'", 0, {{u"/blocked-script", 0}}},
        {"window.open('/blocked-window')", 0, {{u"/blocked-window", HTMLNAV_NEW_WINDOW}}},
        {"location.href = '/redirect'", 0, {{u"/redirect", 0}, {u"/blocked-redirected", 0}}},
        {nullptr, 30, {{u"/blocked-click", HTMLNAV_BY_USER}}},
        // A double click: the engine clicks twice, for one action of the user.
        {nullptr, -30, {{u"/blocked-click", HTMLNAV_BY_USER}, {u"/blocked-click", 0}}},
        {nullptr, 190, {{u"/blocked-loop-1", HTMLNAV_BY_USER}, {u"/blocked-loop-2", 0}}},
        {nullptr, 110, {{u"/redirect", HTMLNAV_BY_USER}, {u"/blocked-redirected", HTMLNAV_BY_USER}}},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.script != nullptr ? step.script : "a click");
        const size_t before = view.navigations.size();
        if (step.script != nullptr)
            view.RunScript(QString::fromLatin1(step.script));
        const auto press = [&](std::initializer_list<QEvent::Type> types)
        {
            const QPointF at(100, std::abs(step.clickY));
            for (QEvent::Type type : types)
            {
                QMouseEvent click(type, at, input->mapToGlobal(at), Qt::LeftButton,
                                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                                  Qt::NoModifier);
                QCoreApplication::sendEvent(input, &click);
            }
        };
        if (step.script == nullptr)
            press({QEvent::MouseButtonPress, QEvent::MouseButtonRelease});
        if (step.clickY < 0)
        {
            // The second press of a double click comes as the double click, once the first click's
            // navigation began.
            ASSERT_TRUE(RunUntil([&] { return view.navigations.size() > before; }, 20000));
            press({QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease});
        }
        ASSERT_TRUE(RunUntil([&] { return view.navigations.size() >= before + step.heard.size(); }, 20000));
        RunUntil([] { return false; }, 300);
        ASSERT_EQ(view.navigations.size(), before + step.heard.size());
        for (size_t i = 0; i < step.heard.size(); ++i)
        {
            EXPECT_GE(view.navigations[before + i].url.Find(step.heard[i].first), 0);
            EXPECT_EQ(view.navigations[before + i].flags, step.heard[i].second)
                << QString::fromUtf16(view.navigations[before + i].url.c_str()).toStdString();
        }
    }
    EXPECT_EQ(view.GetLocationURL(), CString(server.Url("/links").c_str()));
}

TEST_F(HtmlView, RefusesOtherSchemesAndLoadsNewWindowsInTheView)
{
    view.Navigate2(u"ftp://127.0.0.1/file");
    view.Navigate2(u"javascript:alert(1)");
    view.Navigate2(u"relative/path.html");
    view.Navigate2(server.Url("/first").c_str());
    ASSERT_TRUE(RunUntil([&] { return view.Completed(QStringLiteral("/first")); }, 20000));
    EXPECT_EQ(view.navigations.size(), 1u);

    // A page's own navigation to a refused scheme never passes the hook nor loads.
    view.RunScript(QStringLiteral("location.href='data:text/html,<p>x</p>'"));
    view.RunScript(QStringLiteral("window.open('/popup', '_blank')"));
    ASSERT_TRUE(RunUntil([&] { return view.Completed(QStringLiteral("/popup")); }, 20000));
    EXPECT_EQ(view.Navigation(u"data:"), nullptr);
    EXPECT_NE(view.Navigation(u"/popup"), nullptr);
    EXPECT_EQ(view.GetLocationURL(), CString(server.Url("/popup").c_str()));

    // A new window the hook cancels loads nowhere.
    view.RunScript(QStringLiteral("window.open('/blocked-popup', '_blank')"));
    ASSERT_TRUE(RunUntil([&] { return view.Navigation(u"blocked-popup") != nullptr; }, 20000));
    view.Navigate2(server.Url("/last").c_str());
    ASSERT_TRUE(RunUntil([&] { return view.Completed(QStringLiteral("/last")); }, 20000));
    EXPECT_FALSE(server.Saw("GET /blocked-popup"));
}

// A page's script boxes, its file input and the question before a page with an unload handler is left
// would each run a dialog's loop of the engine's own, which the program's close knows nothing of: none
// comes up, the page's questions are answered Cancel, it gets no file, and the view still leaves it.
TEST_F(HtmlView, APageOpensNoDialogOfTheEnginesOwnAndCannotHoldTheView)
{
    int dialogs = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout,
                     [&]
                     {
                         if (QWidget* modal = QApplication::activeModalWidget())
                         {
                             ++dialogs;
                             modal->close();
                         }
                     });
    watch.start(20);
    view.Navigate2(server.Url("/leave").c_str());
    ASSERT_TRUE(RunUntil([&] { return view.Completed(QStringLiteral("/leave")); }, 20000));
    // The user clicks into the page, on its file input: the page may now ask before it is left.
    QWidget* input = ui_qt::WidgetOf(&view)->findChild<QWebEngineView*>()->focusProxy();
    ASSERT_NE(input, nullptr);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
    {
        QMouseEvent click(type, QPointF(100, 100), input->mapToGlobal(QPointF(100, 100)), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(input, &click);
    }
    RunUntil([] { return false; }, 500);
    QWebEnginePage* page = ui_qt::WidgetOf(&view)->findChild<QWebEngineView*>()->page();
    QString answers;
    page->runJavaScript(QStringLiteral("alert('a'); [confirm('b'), prompt('c', 'd')].join('|')"),
                        [&](const QVariant& value) { answers = value.toString(); });
    ASSERT_TRUE(RunUntil([&] { return !answers.isEmpty(); }, 10000));
    EXPECT_EQ(answers, QStringLiteral("false|"));
    view.Navigate2(server.Url("/last").c_str());
    EXPECT_TRUE(RunUntil([&] { return view.Completed(QStringLiteral("/last")); }, 10000));
    EXPECT_EQ(dialogs, 0);
}

// Without a window, before Create or after DestroyWindow, the view's calls do nothing: no hook, no
// request, no source, no address.
TEST_F(HtmlView, CallsWithoutAWindowDoNothing)
{
    view.Navigate2(server.Url("/first").c_str());
    ASSERT_TRUE(RunUntil([&] { return view.Completed(QStringLiteral("/first")); }, 20000));
    view.DestroyWindow();
    RecordingView never;
    for (RecordingView* closed : {&view, &never})
    {
        const size_t navigations = closed->navigations.size();
        closed->Navigate2(server.Url("/after-close").c_str());
        closed->Stop();
        closed->Refresh();
        bool sourced = false;
        closed->GetSource([&](const CString&) { sourced = true; });
        EXPECT_EQ(closed->GetLocationURL(), CString());
        RunUntil([] { return false; }, 300);
        EXPECT_EQ(closed->navigations.size(), navigations);
        EXPECT_FALSE(sourced);
    }
    EXPECT_FALSE(server.Saw("GET /after-close"));
}

TEST_F(HtmlView, LoadsLocalPagesByPathWithEitherSeparator)
{
    TempDir dir;
    const std::filesystem::path file = dir.Path() / "home.html";
    std::ofstream(file) << "<html><body><p>Offline home</p></body></html>";
    QString path = QString::fromStdString(file.string());
    path.replace(u'/', u'\\');
    view.Navigate2(reinterpret_cast<const char16_t*>(path.utf16()));
    ASSERT_TRUE(RunUntil([&] { return view.Completed(QStringLiteral("/home.html")); }, 20000));
    EXPECT_EQ(QString::fromUtf16(view.GetLocationURL().c_str()),
              QUrl::fromLocalFile(QString::fromStdString(file.string())).toString(QUrl::FullyEncoded));
    ASSERT_EQ(view.navigations.size(), 1u);
}

namespace
{
// The process's threads that run the browser's pages: its IO, GPU and compositor threads. (The
// engine's pool workers stay by its own design, idle, whoever ends it.)
std::vector<std::string> BrowserThreads()
{
    std::vector<std::string> names;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
    {
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        if (name.starts_with("Chrome_") || name.find("Compositor") != std::string::npos)
            names.push_back(name);
    }
    return names;
}
} // namespace

// In a process of its own: a view that loaded a page and was closed (its widgets still waiting for the
// loop), one left open in a static window, then the end of the application. After it the browser's
// threads are gone, and exit() runs the statics' destructors and the libraries' finalizers without them.
TEST(HtmlViewEndDeathTest, TheBrowsersThreadsEndWithTheApplicationBeforeExit)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            AfxEndUiApplication(); // nothing made yet: nothing to end
            AfxEnsureUiApplication();
            static std::unique_ptr<CWnd> open = MakeTopWindow(480, 320);
            static RecordingView left;
            {
                PageServer server;
                std::unique_ptr<CWnd> top = MakeTopWindow(480, 320);
                RecordingView closed;
                closed.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 480, 320), top.get(), 1);
                left.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 480, 320), open.get(), 1);
                closed.Navigate2(server.Url("/first").c_str());
                left.Navigate2(server.Url("/second").c_str());
                if (!UiTest::RunUntil([&] { return closed.Completed(QStringLiteral("/first")) &&
                                                   left.Completed(QStringLiteral("/second")); },
                                      20000) ||
                    BrowserThreads().empty())
                    std::exit(2);
                closed.DestroyWindow();
            }
            AfxEndUiApplication();
            const std::vector<std::string> threads = BrowserThreads();
            for (const std::string& name : threads)
                std::fprintf(stderr, "still running: %s\n", name.c_str());
            std::exit(threads.empty() && QCoreApplication::instance() == nullptr ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
