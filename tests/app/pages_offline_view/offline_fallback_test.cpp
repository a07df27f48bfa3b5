// The shop pages fall back to the offline pages in the headless browser: the
// home page shows the service's start page while it can be reached and, once
// the service has stopped and the connection check says offline, the local
// home page made from the project's template with the English texts; the
// catalogue without an address shows the local connection-error page.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QUrl>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "backend/zevr.h"
#include "backend/zevr_account.h"
#include "backend/zevr_config.h"
#include "backend/zevr_events.h"
#include "backend/zevr_install.h"
#include "pages/web/offline_pages.h"
#include "pages/web/web_controls.h"
#include "pages/web/web_page_port.h"
#include "pages/web/web_view.h"
#include "service/demo_service.h"
#include "temp_dir.h"
#include "ui/afx.h"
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
// The bytes are read as UTF-8, so the umlauts and quotes of the dictionary become single
// characters.
std::u16string U16(const std::string& text)
{
    return QString::fromStdString(text).toStdU16String();
}

// Polls the condition while letting Qt deliver events, since the views load their pages through
// the event loop. The condition is tested before the clock, so one that already holds returns true
// without any event being processed, and one that still fails after limitMs returns false. A
// condition that is always false turns the call into a plain wait.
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

// The English pack's offline texts, read from its source.
std::map<std::u16string, std::u16string> EnglishOfflineTexts()
{
    std::map<std::u16string, std::u16string> texts;
    std::ifstream in(fs::path(std::getenv("QUORVEX_SOURCE_DIR")) / "data/lang/english/Dictionary.lang");
    for (std::string line; std::getline(in, line);)
    {
        // For the line "OFFLINE_A"="Hi" the three characters between key and value are found at
        // 10. The value starts at 13 and has 16 - 10 - 4 = 2 characters, which leaves out the
        // closing quote. The key is the 9 characters from 1 and is stored as {:OFFLINE_A:}, the
        // form in which the pages ask for it.
        const size_t split = line.find("\"=\"");
        // An empty line fails the prefix test first, so back() is not reached on an empty string.
        if (line.rfind("\"OFFLINE_", 0) != 0 || split == std::string::npos || line.back() != '"')
            continue;
        QString value = QString::fromStdString(line.substr(split + 3, line.size() - split - 4));
        value.replace(QStringLiteral("%product%"), QStringLiteral("Pellora"));
        texts[u"{:" + U16(line.substr(1, split - 1)) + u":}"] = value.toStdU16String();
    }
    return texts;
}

// The program's port with a connection state of the test's choice.
class OFFLINE_PORT final : public WEB_PAGE_PORT
{
public:
    // The home test lowers this to 1 to play the lost connection.
    int internet = 2;
    bool catalogueNamed = true;
    std::vector<std::pair<uint32_t, intptr_t>> events;

    int GetInternetState() override { return internet; }
    std::u16string GetPageUrl(const std::string& name) override
    {
        // With catalogueNamed off, just plCatalog loses its address; the other names still go to
        // the program's port.
        return catalogueNamed || name != "plCatalog" ? WEB_PAGE_PORT::GetPageUrl(name) : std::u16string();
    }
    void FireEvent(uint32_t id, intptr_t first) override
    {
        // Recorded first and then passed on, so the real handling still takes place and the test
        // can count the event.
        events.emplace_back(id, first);
        WEB_PAGE_PORT::FireEvent(id, first);
    }
    int Count(uint32_t id, intptr_t first) const
    {
        int n = 0;
        for (const auto& event : events)
            n += event.first == id && event.second == first ? 1 : 0;
        return n;
    }
};

class OfflineFallback : public ::testing::Test
{
protected:
    // The Qt application must exist before SetUp makes a window or a test runs the event loop.
    static void SetUpTestSuite() { AfxEnsureUiApplication(); }

    void SetUp() override
    {
        // The service comes first because its address is written into the configuration below. A
        // failed assertion here ends SetUp and skips the test body, but TearDown still runs.
        mBase = mService.Start(DemoService::DefaultDataDir());
        ASSERT_FALSE(mBase.isEmpty()) << mService.LastError().toStdString();
        const fs::path root = mDir.Path();
        // The streams below do not create folders, so these have to exist before the files are
        // written.
        fs::create_directories(root / "runtime/config");
        fs::create_directories(root / "xdg");
        ::setenv("QUORVEX_RUNTIME_DIR", (root / "runtime").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root / "xdg").c_str(), 1);
        std::ofstream(root / "mounts") << "";
        // The stream is a temporary: it is closed at the end of this statement, so the whole file
        // is on disk before ZEVR_LoadConfig runs.
        std::ofstream(root / "runtime/config/backend.cfg")
            << "[devices]\nmount_table = \"" << (root / "mounts").string() << "\"\n[service]\nurl = \""
            << mBase.toString().toStdString() << "\"\naccount_timeout_ms = 2000\n";
        ZEVR_LoadConfig();
        ZEVR_ResetServiceUrl();
        ASSERT_TRUE(ZEVR_Initialize(u"tests").Succeeded());
        // Set only after the back end has started, so that TearDown does not shut down one that
        // failed to.
        mStarted = true;

        const std::u16string work = U16((root / "work").string());
        const std::u16string templates =
            U16((fs::path(std::getenv("QUORVEX_SOURCE_DIR")) / "data/offline").string());
        // The first function gives the inputs of a page, the second the text of a key. Both hold
        // copies of what they need, because they are called after SetUp has returned. The language
        // key and id must match the folder en_2057 that Page() looks in.
        mPages = std::make_unique<COfflinePages>(
            [work, templates]
            {
                OFFLINE_PAGE_INPUTS inputs;
                inputs.workingDir = work;
                inputs.languageKey = u"en-GB";
                inputs.languageId = 2057;
                inputs.packVersion = 1;
                inputs.productVersion = u"1.0.0.1";
                inputs.templateFolder = templates;
                return inputs;
            },
            [texts = EnglishOfflineTexts()](const std::u16string& key)
            {
                auto it = texts.find(key);
                // A key without a text comes back with its marks, so it stays visible in the page
                // and the home test's search for {: finds it.
                return it != texts.end() ? it->second : key;
            });
        // Both are handed over as plain pointers and remain the fixture's; TearDown takes them
        // back before the members are destroyed.
        SetWebOfflinePages(mPages.get());
        SetWebPagePort(&mPort);
        mTop = std::make_unique<CWnd>();
        mTop->CreateEx(0, u"QuorvexTest", u"shop", WS_POPUP | WS_VISIBLE, CRect(0, 0, 800, 560), nullptr, 0);
    }

    void TearDown() override
    {
        // The window goes first, while the port and the pages its views may still use are in
        // place. The back end is shut down after that, with mService not yet destroyed.
        mTop.reset();
        SetWebPagePort(nullptr);
        SetWebOfflinePages(nullptr);
        if (mStarted)
            ZEVR_Shutdown();
    }

    fs::path Page(const char* name) const { return mDir.Path() / "work/html/en_2057" / name; }
    // Compares paths, not address text. A web address has no local file, gives an empty path and
    // so does not match.
    static bool Shows(CWebViewS& view, const fs::path& file)
    {
        return QUrl(QString::fromStdU16String(view.GetLocationURL().c_str())).toLocalFile() ==
               QString::fromStdString(file.string());
    }
    // GetSource answers through a callback; this runs the event loop until the answer is there and
    // returns it directly. Without an answer within the default limit the result is empty.
    static std::string Source(CWebViewS& view)
    {
        std::string source;
        bool done = false;
        view.GetSource(
            [&](const CString& text)
            {
                source = QString::fromStdU16String(text.c_str()).toStdString();
                done = true;
            });
        RunUntil([&] { return done; });
        return source;
    }

    // Once the page has loaded its source holds the text.
    static bool Holds(CWebViewS& view, const char* text)
    {
        return Source(view).find(text) != std::string::npos;
    }

    // Members are destroyed in reverse order: the window and the pages go before the service, and
    // the folder that holds their files goes last.
    TempDir mDir{"quorvex-offline-view"};
    DemoService mService;
    QUrl mBase;
    bool mStarted = false;
    OFFLINE_PORT mPort;
    std::unique_ptr<COfflinePages> mPages;
    std::unique_ptr<CWnd> mTop;
};
} // namespace

TEST_F(OfflineFallback, HomeShowsTheLocalPageOnceTheServiceStops)
{
    auto* home = new CHomeWebView;
    ASSERT_TRUE(home->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 800, 560), mTop.get(), 2));
    auto* control = new HomeWebControl(home->GetView()); // the view owns it
    // The state belongs to the class and not to one control, so what an earlier view left behind
    // is dropped before this one starts.
    HomeWebControl::ForgetInternetState();
    // Sent once the control is attached, since the control decides what the view loads.
    home->SendMessage(WM_INITIALUPDATE);
    // Before the service is ready the local page is made from its template and shown.
    ASSERT_TRUE(RunUntil([&] { return Shows(*home, Page("home.html")) && home->GetRequestCount() <= 1; }));
    EXPECT_TRUE(mPages->IsOfflinePageCurrent(U16(Page("home.html").string())));

    // The test plays the back end's ready event itself; the view is then expected to leave the
    // local page for the service's start page.
    ZEVR_FireEvent(nullptr, ZEV_EVENT_SERVICE_READY, 0, nullptr);
    ASSERT_TRUE(RunUntil([&] { return home->GetLocationURL().Find(u"/shop/plNewCover") >= 0; }));

    // The service goes away: the next connection check brings the local page back, with its texts.
    mService.Stop();
    // The state is changed and the page removed before the check runs. With the first page gone,
    // the one shown next must have been made again and cannot be the leftover from the start of
    // the test.
    mPort.internet = 1;
    fs::remove(Page("home.html"));
    // Called directly, so the test does not wait for the real timer.
    control->OnTimer(HomeWebControl::kInternetTimer);
    ASSERT_TRUE(RunUntil([&] { return Shows(*home, Page("home.html")); }));
    // The port has recorded since SetUp, so this also rules out a message sent before the
    // connection was lost.
    EXPECT_EQ(mPort.Count(ZEV_EVENT_STATUS_MESSAGE_UI, 201), 1);
    ASSERT_TRUE(RunUntil([&] { return Holds(*home, "Pellora is not connected to the internet"); }))
        << Source(*home);
    // Any {: left over would be a key that found no English text.
    EXPECT_EQ(Source(*home).find("{:"), std::string::npos);
    // The condition cannot become true: this gives the view one second of events to paint before
    // the picture is taken.
    RunUntil([] { return false; }, 1000);
    EXPECT_FALSE(ui_test::RenderWindowToPng(*home, "offline_home").empty());
    home->DestroyWindow();
}

TEST_F(OfflineFallback, CatalogueWithoutAnAddressShowsTheConnectionErrorPage)
{
    // Switched off before the view exists, so its first request for an address already gets the
    // empty one.
    mPort.catalogueNamed = false;
    auto* catalogue = new CCatalogueWebView;
    ASSERT_TRUE(
        catalogue->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 800, 560), mTop.get(), 3));
    // As with the home control, the view owns it, so the pointer is not kept.
    new CatalogueWebControl(catalogue->GetView());
    catalogue->SendMessage(WM_INITIALUPDATE);
    ASSERT_TRUE(RunUntil([&] { return Shows(*catalogue, Page("connect_error.html")); }));
    ASSERT_TRUE(RunUntil([&] { return Holds(*catalogue, "The catalogue cannot be shown"); }))
        << Source(*catalogue);
    RunUntil([] { return false; }, 1000);
    EXPECT_FALSE(ui_test::RenderWindowToPng(*catalogue, "offline_catalogue").empty());
    // Destroyed here, while the fixture's port and pages are still installed.
    catalogue->DestroyWindow();
}
