// CWebViewS, the base of the shop pages (home and catalogue), on the layer's
// HTML view, with its view part, and the two pages' views.
//
// The navigation filter keeps the browser on the service's own origin (and
// the hosts the service's configuration allows, and the offline pages while a
// local page is the latest request); anything else is cancelled and, when it
// is an http or https address the user asked for (a click or key in the page)
// or the program did, stored and handed to the side bar (ZEV_EVENT_OPEN_URL,
// 0), which opens it in the system browser; what a page tries on its own is
// refused, logged once a document, and the page stays. The pages'
// messages (login, end of purchase, rights comments) and the session cookie
// count only from documents of the service's own origin. Requests
// (CWebRequestQueue) are sent in their order, one a turn of the event loop
// once the page started (never inside the caller that queued them), numbered
// with a process-wide execution id, and leave the queue when their page
// completes or the next request is sent; an unsent page that is only shown
// gives way to a later request, and one that may change something at the
// service holds the next back until its page completed. Timer 67434 sends one
// a tick besides. What is still queued when the window closes is dropped, and
// nothing waits for it at the program's end: a page only shown is seen by no
// one any more, an address handed in is one the user left unseen, and the
// logout page's effect does not hang on it (the logout queued it only after
// ending the session at the service and in the browser). UI thread only.
#pragma once

#include <memory>
#include <string>

#include "pages/framework/dlg_control_handler.h"
#include "pages/web/web_request.h"
#include "pages/web/web_request_queue.h"
#include "ui/htmlview.h"

class CWebViewS;

// The view part of a shop page: requests and timers reach the view.
class CWebViewPart : public CDlgControlHandler
{
public:
    explicit CWebViewPart(CWebViewS* view);

    // kind is ignored; data is a WEB_REQUEST* made with new, which the view takes over.
    int SetData(int kind, const void* data) override;
    void SetTimer(int timerId, int periodMs) override;
    void KillTimer(int timerId) override;
    void RefreshView() override;

private:
    CWebViewS* m_view;
};

class CWebViewS : public CHtmlView
{
    DECLARE_DYNAMIC(CWebViewS)
public:
    static constexpr UINT_PTR kEventTimer = 67432;
    static constexpr UINT_PTR kRequestTimer = 67434;

    CWebViewS();
    ~CWebViewS() override;

    CWebViewPart& GetViewPart() { return *m_viewPart; }
    IView* GetView() { return m_viewPart.get(); }

    // IView::SetData: the latest request's local flag decides the filter; nothing is sent here, but once
    // the page started the request leaves from the event loop right after.
    void AddRequest(WEB_REQUEST* request);
    // Sends the first unsent request (at most one a call), unless a sent one still holds the queue.
    void SendNextRequest();
    size_t GetRequestCount() const { return m_queue.GetCount(); }
    // The number the last sent request got (process-wide, 0 before the first).
    static int GetLastExecutionId();

    // True when the address may load in this view.
    bool PassesFilter(const std::u16string& url) const;

    void OnBeforeNavigate2(LPCTSTR url, DWORD flags, LPCTSTR targetFrameName, CByteArray& postedData,
                           LPCTSTR headers, BOOL* cancel) override;
    void OnDocumentComplete(LPCTSTR url) override;

protected:
    // The subclasses' initial update: the view part's owner, timers 67432 and
    // 67434 every 200 ms, then the controller's OnViewCreated.
    void StartPage();
    void OnTimer(UINT_PTR id);
    LRESULT OnOpenIssueReport(WPARAM, LPARAM);
    LRESULT OnSendRequest(WPARAM, LPARAM);

private:
    void ReadSessionCookie(const std::u16string& address);
    void ProcessPageMessages(const std::u16string& address);
    void CompleteRequest(const std::u16string& address);
    // Posts one send to this view's window while an unsent request waits and the page started.
    void PostSend();

    std::string m_sessionId; // the service session id last seen
    bool m_allowAll = true;
    bool m_started = false;       // StartPage ran: queued requests leave without the timer
    bool m_sendPosted = false;    // a send is on its way through the event loop
    bool m_refusalLogged = false; // the shown document's tries to open an address outside were logged
    CWebRequestQueue m_queue;
    std::unique_ptr<CWebViewPart> m_viewPart;

    DECLARE_MESSAGE_MAP()
};

// The catalogue page (view 2).
class CCatalogueWebView : public CWebViewS
{
    DECLARE_DYNCREATE(CCatalogueWebView)
public:
    void OnInitialUpdate() override;
};

// The home page (view 1): also reports the load progress and shows the wait cursor while a page loads.
class CHomeWebView : public CWebViewS
{
    DECLARE_DYNCREATE(CHomeWebView)
public:
    CHomeWebView();
    void OnInitialUpdate() override;
    void OnProgressChange(long progress, long progressMax) override;
    void OnDownloadComplete() override;

private:
    HCURSOR m_waitCursor = nullptr;
    HCURSOR m_arrowCursor = nullptr;
};

// Registers the home and catalogue pages with the page factory (called by main).
void RegisterWebPages();
