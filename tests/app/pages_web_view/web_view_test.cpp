// The shop pages in the headless browser against the demo service in this
// process, with the real back end and the demo device: foreign addresses the
// user asks for go to the opener and never load, what a page tries on its own
// opens nothing, hosts the service allows load inside, a login on the service's origin logs the user
// in and hands the session cookie over once, messages of another origin count
// for nothing, the end of a purchase and each rights comment fire their
// events, the contact form opens the issue report and is still posted,
// requests are numbered and leave the queue, a logout queued with other pages
// reaches the service in its turn, one the service missed leaves no session
// behind, nor one whose page the closing window dropped, malformed messages
// count for nothing, and the two pages render the shop.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTest>
#include <QUrlQuery>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backend/zevr.h"
#include "backend/zevr_account.h"
#include "backend/zevr_config.h"
#include "backend/zevr_device.h"
#include "backend/zevr_events.h"
#include "backend/zevr_install.h"
#include "baselib/debugtools/debug_logger.h"
#include "baselib/lumcore/autogcom.h"
#include "baselib/lumcore/irk_session.h"
#include "pages/web/web_controls.h"
#include "pages/web/web_offline.h"
#include "pages/web/web_page_port.h"
#include "pages/web/web_view.h"
#include "service/demo_service.h"
#include "temp_dir.h"
#include "ui/afx.h"
#include "ui/qt_interop.h"
#include "ui_render.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// The web engine frees objects by a base type of another size, which the sanitizer reports though it is
// no fault of ours; its other checks stay on.
extern "C" const char* __asan_default_options()
{
    return "new_delete_type_mismatch=0";
}
#endif
#endif

namespace fs = std::filesystem;

namespace
{
std::u16string U16(const QString& text)
{
    return text.toStdU16String();
}

bool RunUntil(const std::function<bool()>& done, int limitMs = 20000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done())
    {
        if (clock.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

// The offline folder in the test's temporary folder.
class TEMP_OFFLINE_PAGES final : public IWebOfflinePages
{
public:
    explicit TEMP_OFFLINE_PAGES(fs::path folder) : mFolder(std::move(folder)) {}
    std::u16string GetOfflineFolder() override { return U16(QString::fromStdString(mFolder.string() + "/")); }
    bool IsOfflinePage(const std::u16string& address) override
    {
        const QString path = QUrl(QString::fromStdU16String(address)).toLocalFile();
        return path.startsWith(QString::fromStdString(mFolder.string() + "/"));
    }
    void PrepareOfflinePage(const std::u16string& path) override
    {
        const fs::path file(QString::fromStdU16String(path).toStdString());
        if (!fs::exists(file))
            std::ofstream(file) << "<html><body><h2>Offline</h2></body></html>\n";
    }

private:
    fs::path mFolder;
};

// The program's port, recording what the view hands on.
class RECORDING_PORT final : public WEB_PAGE_PORT
{
public:
    std::vector<std::pair<uint32_t, intptr_t>> events;
    std::vector<std::string> sessionIds;
    std::vector<bool> loggedIn;
    std::vector<std::u16string> nicks;
    std::vector<std::u16string> opened;
    std::vector<std::u16string> allowed;
    std::vector<std::pair<intptr_t, uintptr_t>> progress;
    int issueReports = 0;
    int issueReportsDuringHook = 0;
    bool inHook = false;

    void ShowIssueReport() override
    {
        ++issueReports;
        issueReportsDuringHook += inHook ? 1 : 0;
    }

    std::u16string ownPage; // a page that counts as the service's own besides the service's origin
    std::vector<std::u16string> GetAllowedUrls() override { return allowed; }
    bool IsServiceOrigin(const std::u16string& url) override
    {
        return (!ownPage.empty() && url == ownPage) || WEB_PAGE_PORT::IsServiceOrigin(url);
    }
    bool SetSessionIdForPage(const std::u16string& page, const std::string& id) override
    {
        sessionIds.push_back(id);
        return WEB_PAGE_PORT::SetSessionIdForPage(page, id);
    }
    void SetLoggedIn(bool in) override
    {
        loggedIn.push_back(in);
        WEB_PAGE_PORT::SetLoggedIn(in);
    }
    void GetUser(const std::u16string& nick) override
    {
        nicks.push_back(nick);
        WEB_PAGE_PORT::GetUser(nick);
    }
    void SetUrlToOpen(const std::u16string& url) override
    {
        opened.push_back(url);
        WEB_PAGE_PORT::SetUrlToOpen(url);
    }
    void FireEvent(uint32_t id, intptr_t first) override
    {
        events.emplace_back(id, first);
        WEB_PAGE_PORT::FireEvent(id, first);
    }
    void FireEvent2(uint32_t id, intptr_t first, uintptr_t second) override
    {
        if (id == ZEV_EVENT_WEB_PROGRESS)
            progress.emplace_back(first, second);
        WEB_PAGE_PORT::FireEvent2(id, first, second);
    }
    int Count(uint32_t id, intptr_t first) const
    {
        int n = 0;
        for (const auto& event : events)
            n += event.first == id && event.second == first ? 1 : 0;
        return n;
    }
};

// The base as a page of its own, with what it completed.
class TEST_WEB_VIEW final : public CWebViewS
{
public:
    RECORDING_PORT* port = nullptr;
    std::vector<std::u16string> completed;
    std::vector<std::pair<std::u16string, bool>> navigations; // address, posts
    void OnBeforeNavigate2(LPCTSTR url, DWORD flags, LPCTSTR target, CByteArray& posted, LPCTSTR headers,
                           BOOL* cancel) override
    {
        navigations.emplace_back(url, posted.GetSize() > 0);
        port->inHook = true;
        CWebViewS::OnBeforeNavigate2(url, flags, target, posted, headers, cancel);
        port->inHook = false;
    }
    void OnDocumentComplete(LPCTSTR url) override
    {
        CWebViewS::OnDocumentComplete(url);
        completed.push_back(url);
    }
    QWebEngineView* Browser() { return ui_qt::WidgetOf(this)->findChild<QWebEngineView*>(); }
    void RunScript(const QString& script) { Browser()->page()->runJavaScript(script); }
    // The script's result as text; empty when it gave none.
    QString Evaluate(const QString& script)
    {
        QString result;
        bool done = false;
        Browser()->page()->runJavaScript(script,
                                         [&](const QVariant& value)
                                         {
                                             result = value.toString();
                                             done = true;
                                         });
        EXPECT_TRUE(RunUntil([&] { return done; }, 5000)) << script.toStdString();
        return result;
    }
    // The user clicks the middle of the page's element (the selector's first match) with the pointer,
    // where the browser takes its input; twice, a double click.
    void ClickOn(const char* selector, bool twice = false)
    {
        const QJsonObject box =
            QJsonDocument::fromJson(Evaluate(QStringLiteral("JSON.stringify(document.querySelector(\"%1\")"
                                                            ".getBoundingClientRect())")
                                                 .arg(QLatin1String(selector)))
                                        .toUtf8())
                .object();
        ASSERT_GT(box.value("width").toDouble(), 0) << selector;
        const QPoint at(int(box.value("x").toDouble() + box.value("width").toDouble() / 2),
                        int(box.value("y").toDouble() + box.value("height").toDouble() / 2));
        QWidget* input = Browser()->focusProxy();
        QTest::mouseMove(input, at);
        QTest::mouseClick(input, Qt::LeftButton, Qt::NoModifier, at);
        if (!twice)
            return;
        // As the window system delivers it: the second press comes as the double click, by the time the
        // first click's navigation began.
        ASSERT_TRUE(RunUntil([&] { return !port->opened.empty(); }));
        for (QEvent::Type type : {QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease})
        {
            QMouseEvent event(type, QPointF(at), input->mapToGlobal(QPointF(at)), Qt::LeftButton,
                              type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                              Qt::NoModifier);
            QCoreApplication::sendEvent(input, &event);
        }
    }
    // The user presses the key on the page's element, once the page's focus is there.
    void KeyOn(const char* selector, Qt::Key key)
    {
        // Offscreen no window is activated by the window system; a click would do it.
        QApplication::setActiveWindow(Browser()->window());
        Browser()->setFocus(Qt::MouseFocusReason);
        const QString focus = QStringLiteral("document.querySelector(\"%1\").focus();"
                                             "document.activeElement === document.querySelector(\"%1\")")
                                  .arg(QLatin1String(selector));
        ASSERT_TRUE(RunUntil([&] { return Evaluate(focus) == QStringLiteral("true"); }, 5000)) << selector;
        QTest::keyClick(Browser()->focusProxy(), key);
    }
    bool Completed(const std::u16string& part) const
    {
        for (const std::u16string& url : completed)
            if (url.find(part) != std::u16string::npos)
                return true;
        return false;
    }
    void PostNcDestroy() override {} // the test owns it
    // Started as the pages start, but without the request timer: whatever leaves then leaves without a tick.
    void StartWithoutRequestTimer()
    {
        StartPage();
        KillTimer(kRequestTimer);
    }
};

class WebView : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { AfxEnsureUiApplication(); }

    void SetUp() override
    {
        mBase = mService.Start(DemoService::DefaultDataDir());
        ASSERT_FALSE(mBase.isEmpty()) << mService.LastError().toStdString();
        const fs::path root = mDir.Path();
        fs::create_directories(root / "runtime/config");
        fs::create_directories(root / "xdg");
        fs::create_directories(root / "offline");
        ::setenv("QUORVEX_RUNTIME_DIR", (root / "runtime").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root / "xdg").c_str(), 1);
        std::ofstream(root / "mounts") << "";
        const char* device = std::getenv("QUORVEX_TEST_DEMO_DEVICE");
        ASSERT_NE(device, nullptr);
        fs::copy(device, root / "device", fs::copy_options::recursive);
        std::ofstream(root / "runtime/config/backend.cfg")
            << "[devices]\nmount_table = \"" << (root / "mounts").string() << "\"\nfolder_1 = \""
            << (root / "device").string() << "\"\n[service]\nurl = \"" << mBase.toString().toStdString()
            << "\"\naccount_timeout_ms = 2000\n";
        ZEVR_LoadConfig();
        ZEVR_ResetServiceUrl();
        ASSERT_TRUE(ZEVR_Initialize(u"tests").Succeeded());
        mStarted = true;
        ZEVR_RestartDeviceManager();
        ZEVR_RescanDevices();
        // The login counts only with a device the service knows.
        ASSERT_TRUE(RunUntil(
            []
            {
                const _DEVICECONNACTION_DATA data = ZEVR_GetDeviceConnectionCopy();
                return data.pDeviceTO && data.pDeviceTO->modelCode != 0;
            }));

        mOffline = std::make_unique<TEMP_OFFLINE_PAGES>(root / "offline");
        SetWebOfflinePages(mOffline.get());
        SetWebPagePort(&mPort);
        // The browser's cookies outlive a test and ignore the port: the session an earlier test's service
        // set on this host would count here.
        CInternetSession::DeleteCookie(ServiceUrl("/shop/").c_str(), u"JSESSIONID");
        mTop = std::make_unique<CWnd>();
        mTop->CreateEx(0, u"QuorvexTest", u"shop", WS_POPUP | WS_VISIBLE, CRect(0, 0, 800, 560), nullptr, 0);
    }

    void TearDown() override
    {
        if (mView)
            mView->DestroyWindow();
        mView.reset();
        mTop.reset();
        SetWebPagePort(nullptr);
        SetWebOfflinePages(nullptr);
        if (mStarted)
        {
            ZEVR_LogoutUser();
            ZEVR_WaitForAccountIdle();
            ZEVR_Shutdown();
        }
    }

    // The base view, made after the port so that it reads the test's allowed hosts.
    TEST_WEB_VIEW& View()
    {
        if (!mView)
        {
            mView = std::make_unique<TEST_WEB_VIEW>();
            mView->port = &mPort;
            EXPECT_TRUE(
                mView->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 800, 560), mTop.get(), 1));
        }
        return *mView;
    }

    std::u16string ServiceUrl(const char* path) const { return U16(mBase.resolved(QUrl(path)).toString()); }

    // Queues a request, sends it and waits for its page.
    void Load(const std::u16string& url, bool local = false)
    {
        TEST_WEB_VIEW& view = View();
        auto* request = new WEB_REQUEST;
        request->m_url = WSTRING(url.c_str());
        request->m_local = local;
        view.AddRequest(request);
        view.SendNextRequest();
        const size_t before = view.completed.size();
        ASSERT_TRUE(RunUntil([&] { return view.completed.size() > before; }))
            << QString::fromStdU16String(url).toStdString();
    }

    // The demo user logs in with the start page's form; the page the login lands on is loaded.
    void LogIn()
    {
        const int before = mPort.Count(ZEV_EVENT_LOGIN_DONE, 0);
        Load(ServiceUrl("/shop/plNewCover"));
        View().RunScript(QStringLiteral("document.querySelector('input[name=user]').value='demo';"
                                        "document.querySelector('input[name=password]').value='demo-pass-2026';"
                                        "document.forms[0].submit();"));
        ASSERT_TRUE(RunUntil([&] { return mPort.Count(ZEV_EVENT_LOGIN_DONE, 0) == before + 1; }));
    }

    // The source of the document the view shows.
    std::u16string Source()
    {
        std::u16string source;
        bool done = false;
        View().GetSource(
            [&](const CString& text)
            {
                source = text.c_str();
                done = true;
            });
        EXPECT_TRUE(RunUntil([&] { return done; }));
        return source;
    }

    // The requests the service answered since the last call, as "<method> <path> <status>".
    QStringList ServiceLog()
    {
        const QStringList all = mService.RequestLog();
        const QStringList fresh = all.mid(mLogSeen);
        mLogSeen = int(all.size());
        return fresh;
    }

    std::u16string WriteLocalPage(const char* name, const std::string& body)
    {
        const fs::path file = mDir.Path() / "offline" / name;
        std::ofstream(file) << "<html><body>" << body << "</body></html>\n";
        return U16(QString::fromStdString(file.string()));
    }

    TempDir mDir{"quorvex-web-view"};
    DemoService mService;
    QUrl mBase;
    bool mStarted = false;
    RECORDING_PORT mPort;
    std::unique_ptr<TEMP_OFFLINE_PAGES> mOffline;
    std::unique_ptr<CWnd> mTop;
    std::unique_ptr<TEST_WEB_VIEW> mView;
    int mLogSeen = 0;
};
} // namespace

namespace
{
// Counts the log's lines of a page refused what it tried on its own.
class REFUSAL_LINES final : public DEBUG_LOG_SINK
{
public:
    void Write(const LOG_RECORD& record) override
    {
        if (std::string(record.text).find("no click or key of the user asked for it") != std::string::npos)
            ++Count();
    }
    const char* GetName() const override { return "refusals"; }
    static int& Count()
    {
        static int count = 0;
        return count;
    }
    // The logger owns its sinks: one for the process.
    static void Listen()
    {
        static const bool added = (DEBUG_LOGGER::GetInstance()->AddSink(new REFUSAL_LINES), true);
        (void)added;
    }
};

// The page gains the markup at its end (scripts in it do not run, frames load), shown: the browser
// takes clicks on what it has drawn.
void AddToPage(TEST_WEB_VIEW& view, const QString& html)
{
    view.RunScript(QStringLiteral("document.body.insertAdjacentHTML('beforeend', %1);"
                                  "requestAnimationFrame(function () {"
                                  "  requestAnimationFrame(function () { window.added = true }) })")
                       .arg(QString::fromUtf8(QJsonDocument(QJsonArray{html}).toJson(QJsonDocument::Compact))
                                .mid(1)
                                .chopped(1)));
    ASSERT_TRUE(RunUntil([&] { return view.Evaluate(QStringLiteral("window.added === true")) == "true"; }));
    RunUntil([] { return false; }, 100);
}
} // namespace

TEST_F(WebView, ForeignAddressesTheUserClicksGoToTheOpenerAndNeverLoad)
{
    Load(ServiceUrl("/shop/plNewCover"));
    TEST_WEB_VIEW& view = View();
    const std::u16string shown = std::u16string(view.GetLocationURL().c_str());

    // A link off the service's site, and the service's own feed, belong in the system browser.
    AddToPage(view, "<a id='offer' href='http://foreign.example/offer?id=1'>Offer</a> "
                    "<a id='feed' href='/shop/rss/news'>News</a>");
    view.ClickOn("#offer");
    ASSERT_TRUE(RunUntil([&] { return mPort.opened.size() == 1; }));
    EXPECT_EQ(mPort.opened[0], u"http://foreign.example/offer?id=1");
    EXPECT_EQ(std::u16string(CPageControl::GetMainAppControl()->GetUrlToOpen()), mPort.opened[0]);
    view.ClickOn("#feed");
    ASSERT_TRUE(RunUntil([&] { return mPort.opened.size() == 2; }));
    EXPECT_EQ(mPort.opened[1], ServiceUrl("/shop/rss/news"));
    EXPECT_EQ(mPort.Count(ZEV_EVENT_OPEN_URL, 0), 2);
    EXPECT_EQ(std::u16string(view.GetLocationURL().c_str()), shown);

    // A local page's links: to the service they load, anywhere else they go out or nowhere.
    const std::u16string local =
        WriteLocalPage("home.html", "<a id='out' href='https://foreign.example/'>x</a>");
    Load(local, true);
    view.ClickOn("#out");
    ASSERT_TRUE(RunUntil([&] { return mPort.opened.size() == 3; }));
    EXPECT_EQ(mPort.opened[2], u"https://foreign.example/");
    const std::u16string outside =
        U16(QUrl::fromLocalFile(QString::fromStdString((mDir.Path() / "other.html").string())).toString());
    std::ofstream(mDir.Path() / "other.html") << "<p>not a page of the shop</p>";
    view.RunScript(QStringLiteral("location.href='%1'").arg(QString::fromStdU16String(outside)));
    view.RunScript(
        QStringLiteral("location.href='%1'").arg(QString::fromStdU16String(ServiceUrl("/shop/plProfile"))));
    ASSERT_TRUE(RunUntil([&] { return view.Completed(u"/shop/plProfile"); }));
    EXPECT_FALSE(view.Completed(u"other.html"));
    EXPECT_EQ(mPort.opened.size(), 3u);
}

// Every way a page can go to a foreign address: only the user's click or key opens it outside, once for
// each action; what the page tries on its own the log tells once, and the page stays as it is.
TEST_F(WebView, OnlyWhatTheUserAsksForOpensOutside)
{
    enum ACTION
    {
        SCRIPT, // the page's script runs it (and sets window.tried once it tried)
        CLICK,  // the user clicks #go
        DOUBLE, // the user double-clicks #go
        ENTER,  // the user presses Enter on #go
        TYPE,   // the page's script runs, then the user types a letter into #go
    };
    const struct
    {
        const char* name;
        const char* markup; // added to the page
        ACTION action;
        const char* script;
        std::vector<std::u16string> opened;
        int logged; // log lines of the page's own tries
    } cases[] = {
        {"a clicked link",
         "<a id='go' href='http://foreign.example/link'>Go</a>",
         CLICK,
         "",
         {u"http://foreign.example/link"},
         0},
        {"a link double-clicked",
         "<a id='go' href='http://foreign.example/link'>Go</a>",
         DOUBLE,
         "",
         {u"http://foreign.example/link"},
         1},
        {"Enter on a link",
         "<a id='go' href='http://foreign.example/link'>Go</a>",
         ENTER,
         "",
         {u"http://foreign.example/link"},
         0},
        {"a letter typed into a field",
         "<input id='go'>",
         TYPE,
         "document.getElementById('go').onkeydown = function () {"
         "  location.href = 'http://foreign.example/typed'; tried = true }",
         {},
         1},
        {"a script's navigation",
         "",
         SCRIPT,
         "location.href = 'http://foreign.example/script'; tried = true",
         {},
         1},
        {"a timer's navigation",
         "",
         SCRIPT,
         "setTimeout(function () { location.href = 'http://foreign.example/timer'; tried = true }, 150)",
         {},
         1},
        {"a window a script opens",
         "",
         SCRIPT,
         "window.open('http://foreign.example/window'); tried = true",
         {},
         1},
        {"a window a click opens",
         "<button id='go' onclick=\"window.open('http://foreign.example/window')\">Go</button>",
         CLICK,
         "",
         {u"http://foreign.example/window"},
         0},
        {"a form a script submits",
         "<form id='form' method='post' action='http://foreign.example/form'></form>",
         SCRIPT,
         "document.getElementById('form').submit(); tried = true",
         {},
         1},
        {"a form the user submits",
         "<form method='post' action='http://foreign.example/form'><button id='go'>Send</button></form>",
         CLICK,
         "",
         {u"http://foreign.example/form"},
         0},
        {"a frame sending the page away",
         "<iframe srcdoc=\"<script>top.location.href = 'http://foreign.example/frame'; parent.tried = true"
         "</script>\"></iframe>",
         SCRIPT,
         "",
         {},
         1},
        {"a frame going elsewhere itself",
         "<iframe srcdoc=\"<script>location.href = 'http://foreign.example/in-frame'; parent.tried = true"
         "</script>\"></iframe>",
         SCRIPT,
         "",
         {},
         0},
        {"a click whose handler loops",
         "<button id='go' onclick=\"for (var i = 0; i < 5; ++i) location.href = "
         "'http://foreign.example/loop'\">"
         "Go</button>",
         CLICK,
         "",
         {u"http://foreign.example/loop"},
         1},
        {"a click whose handler opens windows",
         "<button id='go' onclick=\"for (var i = 0; i < 5; ++i) window.open('http://foreign.example/loop')\">"
         "Go</button>",
         CLICK,
         "",
         {u"http://foreign.example/loop"},
         1},
    };
    const std::u16string sentinel = u"http://foreign.example/sentinel";
    REFUSAL_LINES::Listen();
    TEST_WEB_VIEW& view = View();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Load(ServiceUrl("/shop/plProfile"));
        const int logged = REFUSAL_LINES::Count();
        const std::u16string shown = std::u16string(view.GetLocationURL().c_str());
        mPort.opened.clear();
        AddToPage(view, QStringLiteral("<style>#go, #sentinel { display: block; width: 300px; height: 40px }"
                                       "</style>%1<a id='sentinel' href='%2'>Last</a>")
                            .arg(QString::fromUtf8(c.markup), QString::fromStdU16String(sentinel)));
        if (*c.script != '\0')
            view.RunScript(QString::fromUtf8(c.script));
        if (c.action == SCRIPT || c.action == TYPE)
        {
            if (c.action == TYPE)
                view.KeyOn("#go", Qt::Key_A);
            ASSERT_TRUE(
                RunUntil([&] { return view.Evaluate(QStringLiteral("window.tried === true")) == "true"; }));
        }
        else
        {
            if (c.action == CLICK || c.action == DOUBLE)
                view.ClickOn("#go", c.action == DOUBLE);
            else
                view.KeyOn("#go", Qt::Key_Return);
            ASSERT_TRUE(RunUntil([&] { return !mPort.opened.empty(); }));
        }
        // What the page still tries comes before the user's next click, which opens its own link.
        RunUntil([] { return false; }, 300);
        view.ClickOn("#sentinel");
        ASSERT_TRUE(RunUntil([&] { return !mPort.opened.empty() && mPort.opened.back() == sentinel; }));
        std::vector<std::u16string> expected = c.opened;
        expected.push_back(sentinel);
        EXPECT_EQ(mPort.opened, expected);
        EXPECT_EQ(std::u16string(view.GetLocationURL().c_str()), shown);
        EXPECT_EQ(REFUSAL_LINES::Count() - logged, c.logged);
        // The refused navigations' ends come a little later; the next page's load waits for them.
        RunUntil([] { return false; }, 300);
    }
}

// The home page is made before the service's settings came: a host the service allows from then on loads
// inside all the same.
TEST_F(WebView, AHostTheServiceAllowsLaterLoadsInside)
{
    DemoService partner;
    const QUrl partnerBase = partner.Start(DemoService::DefaultDataDir());
    ASSERT_FALSE(partnerBase.isEmpty());
    Load(ServiceUrl("/shop/plNewCover"));
    mPort.allowed = {u"127.0.0.1"};
    const std::u16string page = U16(partnerBase.resolved(QUrl("/shop/plCatalog")).toString());
    View().RunScript(QStringLiteral("location.href = '%1'").arg(QString::fromStdU16String(page)));
    ASSERT_TRUE(RunUntil([&] { return View().Completed(page); }));
    EXPECT_TRUE(mPort.opened.empty());
}

TEST_F(WebView, LoginOnTheServiceLogsInAndHandsTheCookieOverOnce)
{
    LogIn();
    TEST_WEB_VIEW& view = View();
    ASSERT_EQ(mPort.sessionIds.size(), 1u);
    EXPECT_FALSE(mPort.sessionIds[0].empty());
    EXPECT_EQ(mPort.loggedIn, std::vector<bool>{true});
    ASSERT_EQ(mPort.nicks.size(), 1u);
    const QUrl landed(QString::fromStdU16String(view.completed.back()));
    EXPECT_EQ(mPort.nicks[0], U16(QUrlQuery(landed).queryItemValue("tempNick")));
    // The back end takes the user over with the page's session.
    ASSERT_TRUE(RunUntil(
        []
        {
            AUTOGCOM<IRK_SESSION> session;
            return session && session->HasUserSession();
        }));
    EXPECT_EQ(std::u16string(ZEVR_GetUserLoginName().c_str()), u"demo");

    // Two requests queued at once on a view that was not started leave on two ticks, numbered one after
    // the other; the same cookie is not handed over again.
    const int first = CWebViewS::GetLastExecutionId() + 1;
    for (const char* page : {"/shop/plCatalog", "/shop/plProfile"})
    {
        auto* request = new WEB_REQUEST;
        request->m_url = WSTRING(ServiceUrl(page).c_str());
        view.AddRequest(request);
    }
    view.SetTimer(CWebViewS::kRequestTimer, 200);
    ASSERT_TRUE(RunUntil([&] { return view.GetRequestCount() == 0; }));
    EXPECT_EQ(CWebViewS::GetLastExecutionId(), first + 1);
    EXPECT_TRUE(view.Completed(u"/shop/plProfile?pellora.executionid=" + U16(QString::number(first + 1))));
    EXPECT_EQ(mPort.sessionIds.size(), 1u);
    EXPECT_EQ(mPort.Count(ZEV_EVENT_LOGIN_DONE, 0), 1);
}

TEST_F(WebView, QueuedRequestsLeaveWithoutTimerTicksInOrderAndNotAfterTheViewClosed)
{
    TEST_WEB_VIEW& view = View();
    view.StartWithoutRequestTimer();
    // Queued together, as at the start: none leaves inside the caller, all leave from the loop in order.
    const int first = CWebViewS::GetLastExecutionId() + 1;
    for (const char* page : {"/shop/plNewCover", "/shop/plCatalog", "/shop/plProfile"})
    {
        auto* request = new WEB_REQUEST;
        request->m_url = WSTRING(ServiceUrl(page).c_str());
        view.AddRequest(request);
    }
    EXPECT_EQ(CWebViewS::GetLastExecutionId(), first - 1);
    ASSERT_TRUE(RunUntil([&] { return CWebViewS::GetLastExecutionId() == first + 2; }, 5000));
    ASSERT_TRUE(RunUntil([&] { return view.GetRequestCount() == 0; }));
    EXPECT_TRUE(view.Completed(u"/shop/plProfile?pellora.executionid=" + U16(QString::number(first + 2))));

    // A request queued as the view closes never leaves.
    auto* late = new WEB_REQUEST;
    late->m_url = WSTRING(ServiceUrl("/shop/plCatalog").c_str());
    view.AddRequest(late);
    view.DestroyWindow();
    RunUntil([] { return false; }, 300);
    EXPECT_EQ(CWebViewS::GetLastExecutionId(), first + 2);
}

TEST_F(WebView, OnlyTheServiceOriginsMessagesCount)
{
    // Another origin the filter lets load (the same host on another port is another origin).
    DemoService foreign;
    const QUrl foreignBase = foreign.Start(DemoService::DefaultDataDir());
    ASSERT_FALSE(foreignBase.isEmpty());
    mPort.allowed = {u"127.0.0.1"};
    Load(U16(
        foreignBase.resolved(QUrl("/shop/plNewCover?msg2pellora=successLogin&tempNick=0011")).toString()));
    Load(U16(foreignBase.resolved(QUrl("/shop/plCatalog?msg2pellora=endPurchase")).toString()));
    Load(WriteLocalPage("home.html", "<!-- msg2pellora=rightsUpdated --><!-- msg2pellora=rightsUpdated -->"),
         true);
    // The local page's comments would be read after its completion: a service page's load shows the turn.
    Load(ServiceUrl("/shop/plProfile"));
    EXPECT_TRUE(mPort.loggedIn.empty());
    EXPECT_TRUE(mPort.nicks.empty());
    EXPECT_TRUE(mPort.sessionIds.empty());
    EXPECT_EQ(mPort.Count(ZEV_EVENT_LOGIN_DONE, 0), 0);
    EXPECT_EQ(mPort.Count(ZEV_EVENT_RIGHTS_UPDATED, 4), 0);

    // The service's end of a purchase: the rights before the load, the login's follow-up after it.
    Load(ServiceUrl("/shop/plCatalog?msg2pellora=endPurchase"));
    EXPECT_EQ(mPort.Count(ZEV_EVENT_RIGHTS_UPDATED, 4), 1);
    EXPECT_EQ(mPort.Count(ZEV_EVENT_LOGIN_DONE, 0), 1);
}

TEST_F(WebView, HomeAndCataloguePagesShowTheShop)
{
    struct PAGE
    {
        CWebViewS* view;
        const char* name;
        const char16_t* page;
    };
    auto* home = new CHomeWebView;
    auto* catalogue = new CCatalogueWebView;
    ASSERT_TRUE(home->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 800, 560), mTop.get(), 2));
    new HomeWebControl(home->GetView());
    HomeWebControl::ForgetInternetState();
    home->SendMessage(WM_INITIALUPDATE);
    // The local page first; the service's readiness brings the start page (the service is on this machine).
    ASSERT_TRUE(RunUntil(
        [&] {
            return !mPort.progress.empty() &&
                   mPort.progress.back() == std::pair<intptr_t, uintptr_t>(100, 100);
        }));
    ZEVR_FireEvent(nullptr, ZEV_EVENT_SERVICE_READY, 0, nullptr);
    ASSERT_TRUE(RunUntil([&] { return home->GetLocationURL().Find(u"/shop/plNewCover") >= 0; }));
    ASSERT_TRUE(RunUntil([&] { return home->GetRequestCount() == 0; }));
    EXPECT_EQ(mPort.Count(ZEV_EVENT_STATUS_MESSAGE_UI, 200), 1);
    EXPECT_EQ(mPort.Count(ZEV_EVENT_STATUS_MESSAGE_UI, 11), 1);
    // The browser paints a little after the load.
    RunUntil([] { return false; }, 1500);
    EXPECT_FALSE(ui_test::RenderWindowToPng(*home, "web_home").empty());
    home->DestroyWindow();

    ASSERT_TRUE(
        catalogue->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 800, 560), mTop.get(), 3));
    new CatalogueWebControl(catalogue->GetView());
    catalogue->SendMessage(WM_INITIALUPDATE);
    ASSERT_TRUE(RunUntil(
        [&] {
            return catalogue->GetLocationURL().Find(u"/shop/plCatalog") >= 0 &&
                   catalogue->GetRequestCount() == 0;
        }));
    RunUntil([] { return false; }, 1500);
    EXPECT_FALSE(ui_test::RenderWindowToPng(*catalogue, "web_catalogue").empty());
    catalogue->DestroyWindow();
}

TEST_F(WebView, ContactFormOpensTheIssueReportAndIsStillPosted)
{
    const std::u16string form =
        ServiceUrl("/shop/support?id=contactUsForm&struts.portlet.action=%2Fview%2FsupportContactUs");
    Load(ServiceUrl("/shop/plProfile"));
    TEST_WEB_VIEW& view = View();
    view.RunScript(
        QStringLiteral("var f = document.createElement('form'); f.method = 'post'; f.action = '%1';"
                       "var i = document.createElement('input'); i.name = 'text'; i.value = 'hello';"
                       "f.appendChild(i); document.body.appendChild(f); f.submit();")
            .arg(QString::fromStdU16String(form)));
    ASSERT_TRUE(RunUntil([&] { return mPort.issueReports == 1; }));
    // The popup opens after the hook has returned, and the post goes on to the service.
    EXPECT_EQ(mPort.issueReportsDuringHook, 0);
    ASSERT_TRUE(RunUntil([&] { return view.Completed(u"id=contactUsForm"); }));
    ASSERT_FALSE(view.navigations.empty());
    EXPECT_TRUE(view.navigations.back().second);
    // A plain link to the same address opens no popup.
    Load(form);
    EXPECT_EQ(mPort.issueReports, 1);
}

TEST_F(WebView, EveryRightsCommentOfAServicePageFiresItsEvent)
{
    // A page counted as the service's own: three rights comments and one other comment.
    const std::u16string page = WriteLocalPage(
        "home.html", "<!-- msg2pellora=rightsUpdated --><p>Shop</p><!-- msg2pellora=rightsUpdated,x -->"
                     "<!-- msg2pellora=other --><!-- msg2pellora=rightsUpdated -->");
    mPort.ownPage = U16(QUrl::fromLocalFile(QString::fromStdU16String(page)).toString(QUrl::FullyEncoded));
    Load(page, true);
    ASSERT_TRUE(RunUntil([&] { return mPort.Count(ZEV_EVENT_RIGHTS_UPDATED, 4) >= 3; }));
    // The source is read once per document: no further event comes.
    RunUntil([] { return false; }, 500);
    EXPECT_EQ(mPort.Count(ZEV_EVENT_RIGHTS_UPDATED, 4), 3);
    EXPECT_EQ(mPort.Count(ZEV_EVENT_LOGIN_DONE, 0), 0);
}

TEST_F(WebView, ALogoutQueuedWithOtherPagesReachesTheServiceInItsTurn)
{
    TEST_WEB_VIEW& view = View();
    view.StartWithoutRequestTimer();
    auto request = [&](const char* page, bool shownOnly)
    {
        auto* made = new WEB_REQUEST;
        made->m_url = WSTRING(ServiceUrl(page).c_str());
        made->m_shownOnly = shownOnly;
        return made;
    };
    // With nothing loading, and with a page still loading when the logout comes (its stopped load must not
    // pass for the logout's page).
    for (const bool loading : {false, true})
    {
        SCOPED_TRACE(loading ? "a page loading" : "nothing loading");
        LogIn();
        ASSERT_TRUE(RunUntil([&] { return view.GetRequestCount() == 0; }));
        ServiceLog();
        if (loading)
        {
            view.AddRequest(request("/shop/plProfile", true));
            view.SendNextRequest();
        }
        // The device unplugged and the start page asked for in one drain: the logout first, the start
        // page after it; the profile page queued before them gives way.
        view.AddRequest(request("/shop/plCatalog", true));
        view.AddRequest(request("/shop/plLogout?channel=tests", false));
        view.AddRequest(request("/shop/plNewCover", true));
        ASSERT_TRUE(RunUntil(
            [&]
            {
                return view.GetRequestCount() == 0 &&
                       view.completed.back().find(u"/shop/plNewCover?pellora.executionid=") !=
                           std::u16string::npos;
            }));
        QStringList pages;
        for (const QString& line : ServiceLog())
            if (line.startsWith(QStringLiteral("GET /shop/pl")) &&
                !line.contains(QStringLiteral("plProfile")))
                pages.append(line);
        EXPECT_EQ(pages.join(", ").toStdString(), "GET /shop/plLogout 200, GET /shop/plNewCover 200");
        // The shop ended the session and the browser keeps none.
        EXPECT_EQ(Source().find(u"Logged in as"), std::u16string::npos);
        CString cookie;
        EXPECT_FALSE(CInternetSession::GetCookie(ServiceUrl("/shop/").c_str(), u"JSESSIONID", cookie));
    }
}

TEST_F(WebView, ALogoutTheServiceMissedLeavesNoSessionForTheNextPage)
{
    LogIn();
    ASSERT_EQ(mPort.sessionIds.size(), 1u);
    // The device is unplugged while the service does not answer: neither the back end's logout nor the
    // logout page reaches it, so the shop still holds the session.
    const QUrl base = mBase;
    mService.Stop();
    mPort.SetLoggedIn(false);
    mPort.LogoutUser();
    ZEVR_WaitForAccountIdle();
    Load(ServiceUrl("/shop/plLogout?channel=tests"));
    ASSERT_EQ(mService.Start(DemoService::DefaultDataDir(), uint16_t(base.port())), base);
    // Whoever uses the program next is not in the previous user's session, in this view or another.
    Load(ServiceUrl("/shop/plNewCover"));
    EXPECT_EQ(Source().find(u"Logged in as"), std::u16string::npos);
    mView->DestroyWindow();
    mView.reset();
    Load(ServiceUrl("/shop/plCatalog"));
    EXPECT_EQ(Source().find(u"Logged in as"), std::u16string::npos);
    EXPECT_EQ(mPort.sessionIds.size(), 1u);
}

// The device is unplugged as the program closes: the home page's controller logs out and queues the
// logout page, and the window goes before that page could leave. The logout does not hang on its page:
// the back end ends the session at the service (a call the program's end lets finish), and the
// browser keeps no cookie of it.
TEST_F(WebView, ALogoutWhosePageNeverLeftEndsTheSessionAllTheSame)
{
    LogIn();
    ASSERT_EQ(mPort.sessionIds.size(), 1u);
    const QByteArray session = QByteArray::fromStdString(mPort.sessionIds[0]);
    TEST_WEB_VIEW& view = View();
    view.StartWithoutRequestTimer();
    ASSERT_TRUE(RunUntil([&] { return view.GetRequestCount() == 0; }));
    ZEVR_WaitForAccountIdle();
    ServiceLog();
    const int sent = CWebViewS::GetLastExecutionId();
    auto* home = new HomeWebControl(view.GetView()); // the view owns it
    home->OnDeviceDisconnected();
    EXPECT_EQ(view.GetRequestCount(), 1u);
    view.DestroyWindow();
    ZEVR_WaitForAccountIdle();
    RunUntil([] { return false; }, 300);
    EXPECT_EQ(CWebViewS::GetLastExecutionId(), sent);
    const QStringList log = ServiceLog();
    EXPECT_TRUE(log.filter(QStringLiteral("plLogout")).isEmpty()) << log.join(", ").toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("POST /shop/api/logout 200"))) << log.join(", ").toStdString();

    // Whoever holds the old session's cookie is nobody at the service, and the browser holds none.
    QNetworkAccessManager network;
    QNetworkRequest whoami(mBase.resolved(QUrl("/shop/api/whoami")));
    whoami.setRawHeader("Cookie", "JSESSIONID=" + session);
    std::unique_ptr<QNetworkReply> reply(network.get(whoami));
    ASSERT_TRUE(RunUntil([&] { return reply->isFinished(); }));
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 401);
    CString cookie;
    EXPECT_FALSE(CInternetSession::GetCookie(ServiceUrl("/shop/").c_str(), u"JSESSIONID", cookie));
}

TEST_F(WebView, MalformedMessagesOfTheServiceAreIgnored)
{
    const struct
    {
        const char* address;
        int loginDone; // how many LOGIN_DONE it may fire
    } cases[] = {
        {"/shop/plNewCover?msg2pellora=successLogin", 0},           // no nick
        {"/shop/plNewCover?msg2pellora=successLogin&tempNick=", 0}, // an empty one
        {"/shop/plNewCover?msg2pellora=successAutoLogin&tempNick=%3Cb%3E", 0},
        {"/shop/plNewCover?tempNick=a%20b&msg2pellora=successLogin", 0},
        {"/shop/plNewCover?msg2pellora=successLogin&tempNick=abc#x", 0},
        {"/shop/plCatalog?msg2pellora=endPurchase&pellora.executionid=x", 1},
        {"/shop/plCatalog?pellora.executionid=99999999999999999999", 0},
        {"/shop/plCatalog?pellora.executionid=-3&msg2pellora=", 0},
        {"/shop/plCatalog?msg2pellora=%00%FF&tempNick=%00", 0},
    };
    std::string longNick = "/shop/plNewCover?msg2pellora=successLogin&tempNick=" + std::string(200, 'a');
    TEST_WEB_VIEW& view = View();
    int expected = 0;
    for (const auto& c : cases)
    {
        Load(ServiceUrl(c.address));
        expected += c.loginDone;
        EXPECT_EQ(mPort.Count(ZEV_EVENT_LOGIN_DONE, 0), expected) << c.address;
    }
    Load(ServiceUrl(longNick.c_str()));
    EXPECT_TRUE(mPort.loggedIn.empty());
    EXPECT_TRUE(mPort.nicks.empty());
    EXPECT_EQ(mPort.Count(ZEV_EVENT_LOGIN_DONE, 0), expected);
    // The view goes on: a request still leaves and completes.
    Load(ServiceUrl("/shop/plProfile"));
    EXPECT_TRUE(RunUntil([&] { return view.GetRequestCount() == 0; }));
}
