// The home and catalogue controllers on a recording view and a scripted port:
// which page each event asks for, the internet watch and its status codes,
// the local pages as fall-back, and the device's session data.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "backend/zevr_events.h"
#include "baselib/debugtools/assert.h"
#include "event_script.h"
#include "pages/web/web_controls.h"
#include "pages/web/web_offline.h"
#include "pages/web/web_page_port.h"
#include "pages/web/web_request.h"
#include "recording_view.h"

namespace
{
std::string Narrow(const std::u16string& text)
{
    return std::string(text.begin(), text.end());
}

const char16_t kFolder[] = u"/srv/pellora/html/en_2057/";

class FIXED_OFFLINE_PAGES final : public IWebOfflinePages
{
public:
    std::u16string GetOfflineFolder() override { return kFolder; }
    bool IsOfflinePage(const std::u16string&) override { return false; }
    void PrepareOfflinePage(const std::u16string&) override {}
};

// Answers from its fields and records what the controllers ask, one line a call.
class SCRIPTED_PORT final : public WEB_PAGE_PORT
{
public:
    int internet = 1;
    std::u16string channel = u"pellora";
    std::map<std::string, std::u16string> pages = {{"plNewCover", u"http://shop/plNewCover"},
                                                   {"plProfile", u"http://shop/plProfile"},
                                                   {"plCatalog", u"http://shop/plCatalog"}};
    WEB_DEVICE_CONNECTION connection;
    std::vector<std::string> calls;
    std::vector<intptr_t> statusCodes;

    std::u16string GetServiceUrl() override { return u"http://shop/"; }
    std::u16string GetChannel() override { return channel; }
    void StartSession(const std::u16string& c, const std::u16string& url) override
    {
        calls.push_back("Start(" + Narrow(c) + ", " + Narrow(url) + ")");
    }
    std::u16string GetPageUrl(const std::string& name) override
    {
        auto it = pages.find(name);
        return it != pages.end() ? it->second : std::u16string();
    }
    std::u16string GetPageUrlForChannel(const std::string& name, const std::u16string& c) override
    {
        return u"http://shop/" + std::u16string(name.begin(), name.end()) + u"?channel=" + c;
    }
    void SetDeviceModel(const std::u16string& c, uint64_t model) override
    {
        calls.push_back("SetDeviceModel(" + Narrow(c) + ", " + std::to_string(model) + ")");
    }
    void SetDeviceCode(uint64_t code) override
    {
        calls.push_back("SetDeviceCode(" + std::to_string(code) + ")");
    }
    void ReleaseDevice(const std::u16string& c) override
    {
        calls.push_back("ReleaseDevice(" + Narrow(c) + ")");
    }
    void SetLoggedIn(bool in) override { calls.push_back(in ? "SetLoggedIn(true)" : "SetLoggedIn(false)"); }
    void LogoutUser() override { calls.push_back("LogoutUser"); }
    WEB_DEVICE_CONNECTION GetDeviceConnection() override { return connection; }
    int GetInternetState() override { return internet; }
    std::u16string GetConfigString(const char*, const char*, const std::u16string& def) override
    {
        return def;
    }
    void SetUrlToOpen(const std::u16string& url) override { stored = url; }
    void FireEvent(uint32_t id, intptr_t first) override
    {
        if (id == ZEV_EVENT_STATUS_MESSAGE_UI)
            statusCodes.push_back(first);
    }
    void FireEvent2(uint32_t, intptr_t, uintptr_t) override {}

    std::u16string stored;
};

// Takes the requests over (as the real view does) and keeps them as "url" or "local:url", with "!" in
// front of one that may change something at the service (never dropped for a later one).
class REQUEST_VIEW final : public RECORDING_VIEW
{
public:
    std::vector<std::string> requests;
    int SetData(int kind, const void* data) override
    {
        std::unique_ptr<const WEB_REQUEST> request(static_cast<const WEB_REQUEST*>(data));
        requests.push_back(std::string(request->m_shownOnly ? "" : "!") + (request->m_local ? "local:" : "") +
                           Narrow(request->m_url.c_str()));
        return RECORDING_VIEW::SetData(kind, nullptr);
    }
    std::vector<std::string> Take()
    {
        std::vector<std::string> out;
        out.swap(requests);
        return out;
    }
};

const std::string kLocalHome = "local:/srv/pellora/html/en_2057/home.html";
const std::string kLocalError = "local:/srv/pellora/html/en_2057/connect_error.html";

class WebControls : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetWebPagePort(&port);
        SetWebOfflinePages(&offline);
        HomeWebControl::ForgetInternetState();
    }
    void TearDown() override
    {
        SetWebPagePort(nullptr);
        SetWebOfflinePages(nullptr);
    }
    void Run(IControls& control, EVENT_SCRIPT script) { script.Run(control); }

    SCRIPTED_PORT port;
    FIXED_OFFLINE_PAGES offline;
};
} // namespace

TEST_F(WebControls, HomeFollowsTheConnectionAndActsOnlyOnAChange)
{
    // The view owns its controller.
    auto owner = std::make_unique<REQUEST_VIEW>();
    REQUEST_VIEW* view = owner.get();
    auto* home = new HomeWebControl(view);
    home->OnViewCreated();
    EXPECT_EQ(view->Take(), std::vector<std::string>{kLocalHome});
    EXPECT_EQ(view->CallsOf("SetTimer"), std::vector<std::string>{"SetTimer(1214, 10000)"});

    // Started without a connection: the service's readiness keeps the local page and says so.
    Run(*home, EVENT_SCRIPT().Add(ZEV_EVENT_SERVICE_READY));
    EXPECT_EQ(port.calls, std::vector<std::string>{"Start(pellora, http://shop/)"});
    EXPECT_EQ(view->Take(), std::vector<std::string>{kLocalHome});
    EXPECT_EQ(port.statusCodes, std::vector<intptr_t>{201});

    // A lasting state changes nothing; the connection's arrival loads the start page, then 200 and 11.
    home->OnTimer(HomeWebControl::kInternetTimer);
    EXPECT_TRUE(view->Take().empty());
    port.internet = 2;
    home->OnTimer(HomeWebControl::kInternetTimer);
    home->OnTimer(HomeWebControl::kInternetTimer);
    EXPECT_EQ(view->Take(), std::vector<std::string>{"http://shop/plNewCover"});
    EXPECT_EQ(port.statusCodes, (std::vector<intptr_t>{201, 200, 11}));

    // Losing it brings the local page back once.
    port.internet = 1;
    home->OnTimer(HomeWebControl::kInternetTimer);
    home->OnTimer(HomeWebControl::kInternetTimer);
    EXPECT_EQ(view->Take(), std::vector<std::string>{kLocalHome});
    EXPECT_EQ(port.statusCodes.back(), 201);
    EXPECT_EQ(HomeWebControl::GetRememberedInternetState(), 1);
}

// A page asked for while the service is briefly gone shows the local page; the
// watch brings the shop back once it answers again, as after its own finding.
TEST_F(WebControls, HomeComesBackAfterAPageFoundTheServiceGone)
{
    std::unique_ptr<REQUEST_VIEW> view(new REQUEST_VIEW);
    auto* home = new HomeWebControl(view.get());
    port.internet = 2;
    home->OnTimer(HomeWebControl::kInternetTimer);
    EXPECT_EQ(view->Take(), std::vector<std::string>{"http://shop/plNewCover"});

    port.internet = 1;
    Run(*home, EVENT_SCRIPT().Add(ZEV_EVENT_SHOW_HOME_PAGE));
    EXPECT_EQ(view->Take(), std::vector<std::string>{kLocalHome});
    EXPECT_EQ(port.statusCodes.back(), 201);

    port.internet = 2;
    home->OnTimer(HomeWebControl::kInternetTimer);
    EXPECT_EQ(view->Take(), std::vector<std::string>{"http://shop/plNewCover"});
    EXPECT_EQ(port.statusCodes.back(), 11);
}

TEST_F(WebControls, HomeOpensNamedPagesAndStoredAddressesOnlyOnline)
{
    std::unique_ptr<REQUEST_VIEW> view(new REQUEST_VIEW);
    auto* home = new HomeWebControl(view.get());
    const std::u16string offer = u"http://shop/plOffer?id=3";

    // Offline: every page and address gives the local home page.
    Run(*home, EVENT_SCRIPT()
                   .Add(ZEV_EVENT_OPEN_URL_INTERNAL, 0, uintptr_t(offer.c_str()))
                   .Add(ZEV_EVENT_SHOW_HOME_PAGE)
                   .Add(ZEV_EVENT_SHOW_PROFILE_PAGE));
    EXPECT_EQ(view->Take(), (std::vector<std::string>{kLocalHome, kLocalHome, kLocalHome}));

    port.internet = 2;
    port.pages.erase("plProfile"); // a page the service has no address for
    Run(*home, EVENT_SCRIPT()
                   .Add(ZEV_EVENT_OPEN_URL_INTERNAL, 0, uintptr_t(offer.c_str()))
                   .Add(ZEV_EVENT_SHOW_HOME_PAGE)
                   .Add(ZEV_EVENT_SHOW_PROFILE_PAGE)
                   .Add(ZEV_EVENT_LANGUAGE_CHANGED));
    // An address from elsewhere may do anything at the service; the named pages are only shown.
    EXPECT_EQ(view->Take(), (std::vector<std::string>{"!http://shop/plOffer?id=3", "http://shop/plNewCover",
                                                      kLocalHome, "http://shop/plNewCover"}));
}

TEST_F(WebControls, HomeHandsTheDeviceToTheSessionAndLogsOutWithItsChannel)
{
    std::unique_ptr<REQUEST_VIEW> view(new REQUEST_VIEW);
    auto* home = new HomeWebControl(view.get());
    port.internet = 2;
    port.connection = {true, 0x1234, 77, true, 5};

    port.channel = u"pellora-device";
    Run(*home, EVENT_SCRIPT().Add(ZEV_EVENT_DEVICE_REGISTERED));
    port.channel = u"pellora-later";
    // The device's own number is not 0: no start page for the information.
    Run(*home, EVENT_SCRIPT().Add(ZEV_EVENT_DEVICE_INFO_READY));
    port.connection.deviceNumber = 0;
    Run(*home, EVENT_SCRIPT().Add(ZEV_EVENT_DEVICE_INFO_READY));
    Run(*home, EVENT_SCRIPT().Add(ZEV_EVENT_DEVICE_DISCONNECTED));

    EXPECT_EQ(port.calls,
              (std::vector<std::string>{"SetDeviceCode(77)", "SetDeviceModel(pellora-later, 4660)",
                                        "SetDeviceModel(pellora-later, 4660)", "LogoutUser",
                                        "SetLoggedIn(false)", "ReleaseDevice(pellora-later)"}));
    // The logout page is asked for with the channel of the registration, as one never dropped.
    EXPECT_EQ(view->Take(), (std::vector<std::string>{"http://shop/plNewCover", "http://shop/plNewCover",
                                                      "!http://shop/plLogout?channel=pellora-device"}));

    // Device events without the service's record report and go on with 0.
    ASSERTION_COUNTER failures;
    port.connection = {};
    Run(*home, EVENT_SCRIPT().Add(ZEV_EVENT_DEVICE_REGISTERED).Add(ZEV_EVENT_DEVICE_INFO_READY));
    EXPECT_EQ(failures.GetCount(), 2);
    EXPECT_EQ(port.calls.back(), "SetDeviceModel(pellora-later, 0)");
}

TEST_F(WebControls, HomeTakesTheModelCodeOnceTheServiceRecordCameAfterTheDeviceInformation)
{
    std::unique_ptr<REQUEST_VIEW> view(new REQUEST_VIEW);
    auto* home = new HomeWebControl(view.get());
    port.internet = 2;
    ASSERTION_COUNTER failures;
    // The device is connected, the service has not answered for it yet.
    port.connection = {false, 0, 0, true, 0};
    Run(*home, EVENT_SCRIPT().Add(ZEV_EVENT_DEVICE_INFO_READY));
    EXPECT_TRUE(port.calls.empty());
    port.connection = {true, 0x1234, 77, true, 0};
    Run(*home, EVENT_SCRIPT().Add(ZEV_EVENT_DEVICE_REGISTERED));
    EXPECT_EQ(failures.GetCount(), 0);
    EXPECT_EQ(port.calls, (std::vector<std::string>{"SetDeviceCode(77)", "SetDeviceModel(pellora, 4660)"}));

    // After a disconnection the next device waits for its own record again.
    Run(*home, EVENT_SCRIPT().Add(ZEV_EVENT_DEVICE_DISCONNECTED));
    port.connection = {false, 0, 0, true, 0};
    port.calls.clear();
    Run(*home, EVENT_SCRIPT().Add(ZEV_EVENT_DEVICE_INFO_READY));
    EXPECT_TRUE(port.calls.empty());
    EXPECT_EQ(failures.GetCount(), 0);
}

TEST_F(WebControls, CatalogueAsksForItsAddressEachTimeAndFallsBackToTheErrorPage)
{
    port.internet = 2;
    std::unique_ptr<REQUEST_VIEW> view(new REQUEST_VIEW);
    auto* catalogue = new CatalogueWebControl(view.get());
    catalogue->OnViewCreated();
    Run(*catalogue, EVENT_SCRIPT()
                        .Add(ZEV_EVENT_SHOW_CATALOG_PAGE)
                        .Add(ZEV_EVENT_DEVICE_REGISTERED)
                        .Add(ZEV_EVENT_LANGUAGE_CHANGED));
    port.pages.clear();
    Run(*catalogue, EVENT_SCRIPT().Add(ZEV_EVENT_DEVICE_DISCONNECTED));
    EXPECT_EQ(view->Take(),
              (std::vector<std::string>{"http://shop/plCatalog", "http://shop/plCatalog",
                                        "http://shop/plCatalog", "http://shop/plCatalog", kLocalError}));
    EXPECT_EQ(port.calls.size(), 5u);
    EXPECT_EQ(port.calls.front(), "Start(pellora, http://shop/)");
}

TEST_F(WebControls, CatalogueShowsTheErrorPageWhileTheServiceDoesNotAnswerAndComesBack)
{
    std::unique_ptr<REQUEST_VIEW> view(new REQUEST_VIEW);
    auto* catalogue = new CatalogueWebControl(view.get());
    catalogue->OnViewCreated();
    EXPECT_EQ(view->CallsOf("SetTimer"), std::vector<std::string>{"SetTimer(1214, 10000)"});
    // Each step: the service answers or not, then a tick of the watch; the pages it asked for.
    const struct
    {
        int internet;
        std::vector<std::string> pages;
    } steps[] = {
        {1, {}},                         // still not answering: the error page stays
        {2, {"http://shop/plCatalog"}},  // answering again: the catalogue comes back once
        {2, {}},
        {1, {kLocalError}},              // stopped answering: the error page, once
        {1, {}},
    };
    EXPECT_EQ(view->Take(), std::vector<std::string>{kLocalError});
    for (const auto& step : steps)
    {
        port.internet = step.internet;
        catalogue->OnTimer(HomeWebControl::kInternetTimer);
        EXPECT_EQ(view->Take(), step.pages) << "internet " << step.internet;
    }
    catalogue->OnTimer(4711);
    EXPECT_TRUE(view->Take().empty());
}
