#include "pages/web/web_controls.h"

#include "baselib/debugtools/assert.h"
#include "baselib/path.h"
#include "pages/web/web_offline.h"
#include "pages/web/web_page_port.h"
#include "pages/web/web_request.h"

namespace
{
int g_internetState = 0; // UI thread only

std::string PageName(const std::u16string& name)
{
    std::string out;
    for (char16_t c : name)
        out += c < 0x80 ? char(c) : '?'; // the session component refuses a name that is not plain
    return out;
}

// The request for a service page, or for a local page (a normalised path). Local pages and the named
// pages the controllers show are only shown; the logout page and addresses handed in from elsewhere may
// change something at the service.
void HandOver(IView* view, const std::u16string& url, bool local, bool shownOnly)
{
    if (view == nullptr)
        return;
    auto* request = new WEB_REQUEST;
    request->m_url = WSTRING(url.c_str());
    request->m_local = local;
    request->m_shownOnly = local || shownOnly;
    view->SetData(0, request); // the view owns it from now on
}

std::u16string LocalPage(const char16_t* fileName)
{
    const std::u16string path = GetWebOfflinePages().GetOfflineFolder() + fileName;
    return std::u16string(PATH::Normalize(WSTRING(path.c_str())).c_str());
}

std::u16string Config(const char* key, const char16_t* def)
{
    return GetWebPagePort().GetConfigString("web", key, def);
}
} // namespace

// --- home ---------------------------------------------------------------------------------------

HomeWebControl::HomeWebControl(IView* view) : CPageControl(view) {}

int HomeWebControl::GetRememberedInternetState()
{
    return g_internetState;
}

void HomeWebControl::ForgetInternetState()
{
    g_internetState = 0;
}

void HomeWebControl::OnViewCreated()
{
    ShowLocalHome();
    if (GetView() != nullptr)
        GetView()->SetTimer(kInternetTimer, 10000);
}

void HomeWebControl::OnTimer(int timerId)
{
    if (timerId == kInternetTimer)
        CheckInternet();
}

void HomeWebControl::OnServiceReady()
{
    WEB_PAGE_PORT& port = GetWebPagePort();
    m_channel = port.GetChannel();
    port.StartSession(m_channel, port.GetServiceUrl());
    CheckInternet();
}

void HomeWebControl::OnShowHomePage()
{
    OpenPage(Config("webpage_home", u"plNewCover"), {}, true);
}

void HomeWebControl::OnShowProfilePage()
{
    OpenPage(Config("webpage_profile", u"plProfile"), {}, true);
}

void HomeWebControl::OpenPage(const std::u16string& pageName, const std::u16string& channel, bool shownOnly)
{
    WEB_PAGE_PORT& port = GetWebPagePort();
    const std::u16string url = channel.empty() ? port.GetPageUrl(PageName(pageName))
                                               : port.GetPageUrlForChannel(PageName(pageName), channel);
    Load(url, shownOnly);
}

void HomeWebControl::OnOpenUrlInternal(const WSTRING& url)
{
    // Whatever the address does at the service is not known here.
    Load(url.c_str(), false);
}

void HomeWebControl::Load(const std::u16string& url, bool shownOnly)
{
    WEB_PAGE_PORT& port = GetWebPagePort();
    const int state = port.GetInternetState();
    if (state == 2 && !url.empty())
    {
        HandOver(GetView(), url, false, shownOnly);
        return;
    }
    ShowLocalHome();
    // A page that found the service gone tells the watch, which would otherwise still count it as
    // answering and never bring the shop back once it answers again.
    if (state != 2 && g_internetState != 1)
    {
        g_internetState = 1;
        port.FireEvent(ZEV_EVENT_STATUS_MESSAGE_UI, 201);
    }
}

void HomeWebControl::ShowLocalHome()
{
    HandOver(GetView(), LocalPage(kOfflineHomePage), true, true);
}

void HomeWebControl::CheckInternet()
{
    WEB_PAGE_PORT& port = GetWebPagePort();
    const int state = port.GetInternetState();
    if (state == 1 && g_internetState != 1)
    {
        ShowLocalHome();
        port.FireEvent(ZEV_EVENT_STATUS_MESSAGE_UI, 201);
    }
    else if (state == 2 && g_internetState != 2)
    {
        OnShowHomePage();
        port.FireEvent(ZEV_EVENT_STATUS_MESSAGE_UI, 200);
        port.FireEvent(ZEV_EVENT_STATUS_MESSAGE_UI, 11);
    }
    g_internetState = state;
}

void HomeWebControl::OnDeviceRegistered()
{
    WEB_PAGE_PORT& port = GetWebPagePort();
    const WEB_DEVICE_CONNECTION connection = port.GetDeviceConnection();
    if (!connection.hasDeviceTO || connection.code == 0)
        ASSERT_AS(false, "dc.pDeviceTO && dc.pDeviceTO->code");
    port.SetDeviceCode(connection.hasDeviceTO ? connection.code : 0);
    m_deviceChannel = port.GetChannel();
    m_registered = true;
    OnShowHomePage();
    if (m_modelWaiting)
        TakeDeviceModel();
}

void HomeWebControl::OnDeviceInfoReady(const ZEVSTATUS&)
{
    // The device's own information comes at its connection, the service's
    // record of it (which holds the model code) one round trip later: until
    // that record came, the model waits for the registration.
    if (!m_registered && !GetWebPagePort().GetDeviceConnection().hasDeviceTO)
    {
        m_modelWaiting = true;
        return;
    }
    TakeDeviceModel();
}

void HomeWebControl::TakeDeviceModel()
{
    m_modelWaiting = false;
    WEB_PAGE_PORT& port = GetWebPagePort();
    const WEB_DEVICE_CONNECTION connection = port.GetDeviceConnection();
    if (!connection.hasDeviceTO || connection.modelCode == 0)
        ASSERT_AS(false, "dc.pDeviceTO && dc.pDeviceTO->modelCode");
    m_channel = port.GetChannel();
    port.SetDeviceModel(m_channel, connection.hasDeviceTO ? connection.modelCode : 0);
    if (connection.hasDevice && connection.deviceNumber == 0)
        OnShowHomePage();
}

void HomeWebControl::OnDeviceDisconnected()
{
    m_registered = false;
    m_modelWaiting = false;
    WEB_PAGE_PORT& port = GetWebPagePort();
    // The back end ends the session at the service with the id it still holds; the session
    // component's logout drops that id unsaid, so it comes second. Then the logout does not hang on
    // its page, which may go without the (deleted) cookie, or not at all as the program closes.
    port.LogoutUser();
    port.SetLoggedIn(false);
    port.ReleaseDevice(port.GetChannel());
    // The logout ends the session at the shop: it is never dropped for a later page.
    OpenPage(Config("webpage_logout", u"plLogout"), m_deviceChannel, false);
}

void HomeWebControl::OnLanguageChanged()
{
    OnShowHomePage();
}

// --- catalogue ----------------------------------------------------------------------------------

CatalogueWebControl::CatalogueWebControl(IView* view) : CPageControl(view) {}

void CatalogueWebControl::OnViewCreated()
{
    ShowCatalog();
    if (GetView() != nullptr)
        GetView()->SetTimer(HomeWebControl::kInternetTimer, 10000);
}

void CatalogueWebControl::OnTimer(int timerId)
{
    if (timerId != HomeWebControl::kInternetTimer)
        return;
    const bool answers = GetWebPagePort().GetInternetState() == 2;
    if (answers == m_offline)
        ShowCatalog();
}

void CatalogueWebControl::OnShowCatalogPage()
{
    ShowCatalog();
}

void CatalogueWebControl::OnDeviceRegistered()
{
    ShowCatalog();
}

void CatalogueWebControl::OnDeviceDisconnected()
{
    ShowCatalog();
}

void CatalogueWebControl::OnLanguageChanged()
{
    ShowCatalog();
}

void CatalogueWebControl::ShowCatalog()
{
    WEB_PAGE_PORT& port = GetWebPagePort();
    const std::u16string name = Config("webpage_catalog", u"plCatalog");
    port.StartSession(port.GetChannel(), port.GetServiceUrl());
    const std::u16string url = port.GetPageUrl(PageName(name));
    m_offline = url.empty() || port.GetInternetState() != 2;
    if (!m_offline)
        HandOver(GetView(), url, false, true);
    else
        HandOver(GetView(), LocalPage(kOfflineConnectErrorPage), true, true);
}
