#include "pages/web/web_view.h"

#include "baselib/debugtools/assert.h"
#include "baselib/debugtools/debug_logger.h"
#include "baselib/events/zev_events.h"
#include "baselib/status/zevstatus.h"
#include "baselib/thread/ticks.h"
#include "pages/framework/page_factory.h"
#include "pages/web/web_controls.h"
#include "pages/web/web_offline.h"
#include "pages/web/web_page_port.h"
#include "pages/web/web_rules.h"

namespace
{
// The contact form's post opens the issue report once the navigation hook has returned.
constexpr UINT kOpenIssueReport = WM_APP + 0x115;
// A queued request leaves from the loop: the controller queues from its event handlers, and the navigation
// must not start inside them.
constexpr UINT kSendRequest = WM_APP + 0x116;

// The process-wide execution-id counter; UI thread only.
int g_executionCounter = 0;

bool Contains(const std::u16string& text, const char16_t* part)
{
    return text.find(part) != std::u16string::npos;
}

std::string Ascii(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text)
    {
        if (c < 0x21 || c > 0x7E)
            return {}; // a session id is a plain token; anything else is nothing
        out += char(c);
    }
    return out;
}
} // namespace

// --- the view part ------------------------------------------------------------------------------

CWebViewPart::CWebViewPart(CWebViewS* view) : CDlgControlHandler(0), m_view(view) {}

int CWebViewPart::SetData(int, const void* data)
{
    m_view->AddRequest(static_cast<WEB_REQUEST*>(const_cast<void*>(data)));
    return 0;
}

void CWebViewPart::SetTimer(int timerId, int periodMs)
{
    m_view->SetTimer(UINT_PTR(timerId), UINT(periodMs));
}

void CWebViewPart::KillTimer(int timerId)
{
    m_view->KillTimer(UINT_PTR(timerId));
}

void CWebViewPart::RefreshView()
{
    m_view->Invalidate();
}

// --- the base -----------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CWebViewS, CHtmlView)

BEGIN_MESSAGE_MAP(CWebViewS, CHtmlView)
ON_WM_TIMER()
ON_MESSAGE(kOpenIssueReport, OnOpenIssueReport)
ON_MESSAGE(kSendRequest, OnSendRequest)
END_MESSAGE_MAP()

CWebViewS::CWebViewS() : m_viewPart(std::make_unique<CWebViewPart>(this)) {}

CWebViewS::~CWebViewS()
{
    m_started = false; // what the controller still hands over while it ends is only deleted
    // The controller goes first: it may still hand over requests while it ends.
    m_viewPart.reset();
    m_queue.Clear();
}

int CWebViewS::GetLastExecutionId()
{
    return g_executionCounter;
}

void CWebViewS::AddRequest(WEB_REQUEST* request)
{
    if (request == nullptr)
        return;
    m_allowAll = request->m_local;
    m_queue.Add(request);
    PostSend();
}

void CWebViewS::PostSend()
{
    // A closed window takes no post, and one still on its way dies with the window.
    if (m_started && !m_sendPosted && m_queue.CanSend(THREAD::GetTickCount()))
        m_sendPosted = PostMessage(kSendRequest) != FALSE;
}

LRESULT CWebViewS::OnSendRequest(WPARAM, LPARAM)
{
    m_sendPosted = false;
    SendNextRequest();
    // The next one on the next turn: the view has handed this one over by now.
    PostSend();
    return 0;
}

void CWebViewS::SendNextRequest()
{
    WEB_REQUEST* request = m_queue.Next(g_executionCounter, THREAD::GetTickCount());
    if (request == nullptr)
        return;
    if (!request->m_local)
    {
        request->m_url =
            WSTRING(web_rules::AddExecutionId(std::u16string(request->m_url.c_str()), request->m_executionId)
                        .c_str());
    }
    Navigate2(request->m_url.c_str());
    if (!request->m_local)
    {
        DebugLog({"main", 3, __FILE__}, "Process request (send): %ls",
                 web_rules::ForLog(std::u16string(request->m_url.c_str())).c_str());
    }
}

bool CWebViewS::PassesFilter(const std::u16string& url) const
{
    WEB_PAGE_PORT& port = GetWebPagePort();
    // The service's own pages, except its feeds, which belong in the system browser.
    if (port.IsServiceOrigin(url) && !Contains(url, u"/shop/rss"))
        return true;
    // Hosts the service allows, as it says now: the home page is made before the service's settings
    // came, and their list replaces the local one; while a local page is the latest request, the offline
    // pages too.
    if (web_rules::IsWebAddress(url) && web_rules::HostAllowed(web_rules::HostOf(url), port.GetAllowedUrls()))
        return true;
    if (m_allowAll && GetWebOfflinePages().IsOfflinePage(url))
        return true;
    return web_rules::IsAboutBlank(url);
}

void CWebViewS::OnBeforeNavigate2(LPCTSTR url, DWORD flags, LPCTSTR, CByteArray& postedData, LPCTSTR,
                                  BOOL* cancel)
{
    const std::u16string address = url != nullptr ? url : u"";
    WEB_PAGE_PORT& port = GetWebPagePort();
    if (!PassesFilter(address))
    {
        *cancel = TRUE;
        // Only a web address goes to the system browser, and only one the user (or the program) asked
        // for: a page may not open the browser on its own, nor one tab after another. Anything else is
        // dropped here, and the page stays.
        if (!web_rules::IsWebAddress(address))
        {
            DebugLog({"main", 2, __FILE__}, "Web view: refused a navigation to a non-web address.");
        }
        else if ((flags & (HTMLNAV_BY_USER | HTMLNAV_BY_PROGRAM)) == 0)
        {
            // Once a document: a page that tries again and again does not fill the log.
            if (!m_refusalLogged)
                DebugLog({"main", 2, __FILE__},
                         "Web view: refused to open %ls outside: no click or key of the user asked for it.",
                         web_rules::ForLog(address).c_str());
            m_refusalLogged = true;
        }
        else
        {
            port.SetUrlToOpen(address);
            port.FireEvent(ZEV_EVENT_OPEN_URL, 0);
        }
        return;
    }
    // A form the filter lets go comes again with its request, which shows whether it posts.
    if ((flags & HTMLNAV_FORM_AHEAD) != 0)
        return;

    IWebOfflinePages& offline = GetWebOfflinePages();
    if (offline.IsOfflinePage(address))
    {
        offline.PrepareOfflinePage(web_rules::LocalPathOf(address));
        return;
    }

    if (postedData.GetSize() > 0 && Contains(address, u"id=contactUsForm") &&
        Contains(address, u"struts.portlet.action=%2Fview%2FsupportContactUs"))
    {
        // The hook may not run a modal loop: the popup opens right after it, and the form is still posted.
        PostMessage(kOpenIssueReport);
        return;
    }

    // The back end's session id is kept for the cookie comparison; it never travels in an address.
    if (m_sessionId.empty())
        m_sessionId = port.GetSessionId();

    const std::u16string endPurchase =
        port.GetConfigString("web", "endpurchase_url", u"msg2pellora=endPurchase");
    if (!endPurchase.empty() && Contains(address, endPurchase.c_str()) && port.IsServiceOrigin(address))
        port.FireEvent(ZEV_EVENT_RIGHTS_UPDATED, 4);
}

LRESULT CWebViewS::OnOpenIssueReport(WPARAM, LPARAM)
{
    GetWebPagePort().ShowIssueReport();
    return 0;
}

void CWebViewS::OnDocumentComplete(LPCTSTR url)
{
    const std::u16string address = url != nullptr ? url : u"";
    m_refusalLogged = false;
    if (GetWebPagePort().IsServiceOrigin(address))
    {
        ReadSessionCookie(address);
        ProcessPageMessages(address);
    }
    else if (Contains(address, u"msg2pellora"))
    {
        DebugLog({"main", 2, __FILE__}, "Web view: ignored the messages of a page not of the service: %ls",
                 web_rules::ForLog(address).c_str());
    }
    CompleteRequest(address);
}

void CWebViewS::ReadSessionCookie(const std::u16string& address)
{
    CString cookie;
    if (!CInternetSession::GetCookie(web_rules::CookieAddress(address).c_str(), u"JSESSIONID", cookie))
        return;
    const std::u16string text = cookie.c_str();
    const size_t equals = text.find(u'=');
    const std::string value = equals == std::u16string::npos ? std::string() : Ascii(text.substr(equals + 1));
    if (value.empty() || value == m_sessionId)
        return;
    m_sessionId = value;
    GetWebPagePort().SetSessionIdForPage(address, value);
}

void CWebViewS::ProcessPageMessages(const std::u16string& address)
{
    WEB_PAGE_PORT& port = GetWebPagePort();
    if (Contains(address, u"msg2pellora=successLogin") || Contains(address, u"msg2pellora=successAutoLogin"))
    {
        // Without a nick the back end could take over, nobody logged in: the message counts for nothing
        // rather than a login reported done that never happened.
        const std::u16string nick = web_rules::ExtractTempNick(address);
        if (!web_rules::IsPlainNick(nick))
        {
            DebugLog({"main", 2, __FILE__}, "Web view: ignored a login message without a usable nick: %ls",
                     web_rules::ForLog(address).c_str());
            return;
        }
        const WEB_DEVICE_CONNECTION connection = port.GetDeviceConnection();
        if (connection.hasDeviceTO && connection.modelCode != 0)
        {
            port.SetLoggedIn(true);
            port.GetUser(nick);
            port.FireEvent(ZEV_EVENT_LOGIN_DONE, 0);
            // The nick is a login token: the log shows the address without its query.
            DebugLog({"main", 3, __FILE__}, "Process request (login): %ls",
                     web_rules::ForLog(address).c_str());
        }
        else
        {
            DebugLog({"main", 2, __FILE__},
                     "Server side error: user login page processed without connected device!");
            ASSERT_AS(false, "false");
        }
        return;
    }
    if (Contains(address, u"msg2pellora=endPurchase"))
    {
        port.FireEvent(ZEV_EVENT_LOGIN_DONE, 0);
        return;
    }
    // The source arrives later; it counts only while the same document is still shown.
    GetSource(
        [this, address](const CString& source)
        {
            if (std::u16string(GetLocationURL().c_str()) != address)
                return;
            const int count = web_rules::CountRightsComments(source.c_str());
            for (int i = 0; i < count; ++i)
                GetWebPagePort().FireEvent(ZEV_EVENT_RIGHTS_UPDATED, 4);
        });
}

void CWebViewS::CompleteRequest(const std::u16string& address)
{
    const int id = web_rules::GetExecutionId(address);
    const std::unique_ptr<WEB_REQUEST> done = m_queue.Complete(id);
    if (done)
    {
        DebugLog({"main", 3, __FILE__}, "Process request (fini): %ls",
                 web_rules::ForLog(std::u16string(done->m_url.c_str())).c_str());
    }
    else if (id != 0)
    {
        DebugLog({"main", 3, __FILE__}, "Process request (diff): %ls", web_rules::ForLog(address).c_str());
    }
    // A request that held the queue may have reached the service: the next one may leave.
    PostSend();
}

void CWebViewS::StartPage()
{
    m_viewPart->SetOwner(this);
    SetTimer(kEventTimer, 200);
    // Requests leave from the loop as they are queued; the timer stays as the fallback.
    SetTimer(kRequestTimer, 200);
    m_started = true;
    if (IControls* control = m_viewPart->GetControl())
    {
        control->OnDrainStarted();
        control->OnViewCreated();
    }
    PostSend();
}

void CWebViewS::OnTimer(UINT_PTR id)
{
    IControls* control = m_viewPart ? m_viewPart->GetControl() : nullptr;
    if (id == kEventTimer)
    {
        if (control != nullptr)
            control->ProcessEvents();
        return;
    }
    if (id == kRequestTimer)
    {
        SendNextRequest();
        return;
    }
    if (control != nullptr)
        control->OnTimer(int(id));
    CHtmlView::OnTimer(id);
}

// --- the two pages ------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CCatalogueWebView, CWebViewS)

void CCatalogueWebView::OnInitialUpdate()
{
    CWebViewS::OnInitialUpdate();
    StartPage();
}

IMPLEMENT_DYNCREATE(CHomeWebView, CWebViewS)

CHomeWebView::CHomeWebView()
    : m_waitCursor(LoadCursor(nullptr, IDC_WAIT)), m_arrowCursor(LoadCursor(nullptr, IDC_ARROW))
{
}

void CHomeWebView::OnInitialUpdate()
{
    CWebViewS::OnInitialUpdate();
    StartPage();
    // The first request leaves at once, without waiting for the timer.
    SendNextRequest();
}

void CHomeWebView::OnProgressChange(long progress, long progressMax)
{
    GetWebPagePort().FireEvent2(ZEV_EVENT_WEB_PROGRESS, intptr_t(progress), uintptr_t(progressMax));
    SetCursor(progress < progressMax ? m_waitCursor : m_arrowCursor);
}

void CHomeWebView::OnDownloadComplete()
{
    CWebViewS::OnDownloadComplete();
    SetCursor(m_arrowCursor);
}

// --- the page factory's entries -----------------------------------------------------------------

namespace
{
void MakeHomeControl(CWnd* view)
{
    if (auto* page = dynamic_cast<CHomeWebView*>(view))
        new HomeWebControl(page->GetView()); // attaches itself; the view owns it
}

void MakeCatalogueControl(CWnd* view)
{
    if (auto* page = dynamic_cast<CCatalogueWebView*>(view))
        new CatalogueWebControl(page->GetView());
}
} // namespace

void RegisterWebPages()
{
    RegisterPageView(PAGE_VIEW_HOME, false, RUNTIME_CLASS(CHomeWebView), &MakeHomeControl);
    RegisterPageView(PAGE_VIEW_CATALOGUE, false, RUNTIME_CLASS(CCatalogueWebView), &MakeCatalogueControl);
}
