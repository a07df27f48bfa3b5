// CHtmlView: the embedded browser view, with its navigation hooks, and the browser's cookie store as the
// Internet session's GetCookie and DeleteCookie.
#pragma once

#include "ui/docview.h"

#include <functional>
#include <memory>
#include <vector>

// Bytes posted by a navigation. The browser does not hand the form's bytes over, so the array holds one
// placeholder byte exactly when the navigation posts data, and none otherwise.
class CByteArray
{
public:
    INT_PTR GetSize() const { return INT_PTR(m_data.size()); }
    INT_PTR GetCount() const { return GetSize(); }
    BYTE* GetData() { return m_data.data(); }
    void SetSize(INT_PTR size) { m_data.resize(std::size_t(size < 0 ? 0 : size)); }

private:
    std::vector<BYTE> m_data;
};

// What OnBeforeNavigate2's flags tell of who asked for a navigation. With neither of the first two the
// page went there on its own: its script, a timer, a refresh, a frame of it, a form it submitted.
inline constexpr DWORD HTMLNAV_BY_PROGRAM =
    0x1; // Navigate2 (and its server's redirects before the document came)
// The user's click or key in the page (on a link, a button, a form's control): one action asks for one
// navigation or window, the first the page starts within moments of it (and its server's redirects).
inline constexpr DWORD HTMLNAV_BY_USER = 0x2;
inline constexpr DWORD HTMLNAV_NEW_WINDOW = 0x4; // the page asked to open the address in a new window
// A form's navigation ahead of its request: the hook may refuse it (it then never leaves, and the page
// stays); one it lets go comes to the hook again with its request, where postedData shows what it posts.
inline constexpr DWORD HTMLNAV_FORM_AHEAD = 0x8;

// The view's browser loads http, https and local files (paths with "\" or "/", or file URLs) and
// "about:blank"; any other address is refused before the hooks and never loads. Navigations of the
// page's main frame, and addresses the page opens in new windows, pass OnBeforeNavigate2 first; one it
// cancels never loads. New windows load in this view.
class CHtmlView : public CView
{
    DECLARE_DYNAMIC(CHtmlView)
public:
    CHtmlView();
    ~CHtmlView() override;
    // Starts the browser (its profile, shared by every view) now rather than at the first view: the UI
    // thread waits for its helper processes, so a program starts it first and works elsewhere meanwhile.
    static void StartBrowser();
    // Ends the shared profile; the views' pages must be gone already (the browser wants them ended first).
    static void EndBrowser();
    // Sets, before any other thread runs beside the browser's start, the variables that start would
    // add to the environment: set already, they are replaced in place, while an added one can free
    // the environment's array under a thread reading it.
    static void PrepareBrowserEnvironment();
    BOOL Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                CCreateContext* context = nullptr) override;

    // Flags, target frame, headers and posted data are not supported; the address alone is loaded.
    // Without a window (before Create, after DestroyWindow) these calls do nothing, and a navigation
    // dropped so is logged.
    void Navigate2(LPCTSTR url, DWORD flags = 0, LPCTSTR targetFrameName = nullptr, LPCTSTR headers = nullptr,
                   void* postedData = nullptr, DWORD postedDataLength = 0);
    CString GetLocationURL() const;
    void Stop();
    void Refresh();
    // The HTML of the loaded document, handed to done later on the UI thread (never after the view ends).
    void GetSource(std::function<void(const CString& source)> done);

    // Before every navigation of the main frame; setting *cancel stops it. flags hold HTMLNAV_ values;
    // postedData is non-empty for a navigation that posts a form. The hook must not run a modal loop.
    virtual void OnBeforeNavigate2(LPCTSTR url, DWORD flags, LPCTSTR targetFrameName, CByteArray& postedData,
                                   LPCTSTR headers, BOOL* cancel)
    {
    }
    // After the main frame's document loaded (or failed to), with its address.
    virtual void OnDocumentComplete(LPCTSTR url) {}
    // Load progress; (max, max) when a load ends.
    virtual void OnProgressChange(long progress, long progressMax) {}
    virtual void OnDownloadComplete() {}

private:
    friend struct HtmlViewAccess;
    struct Browser;
    std::unique_ptr<Browser> m_browser;
};

// The Internet session's cookie reading, over the cookies the embedded browser holds.
class CInternetSession
{
public:
    // The cookie named name that the browser would send to url, as "name=value"; FALSE when there is none.
    static BOOL GetCookie(LPCTSTR url, LPCTSTR name, CString& value);
    // Deletes the cookies named name that the browser would send to url: GetCookie no longer finds them,
    // and the browser's store drops them a little later.
    static void DeleteCookie(LPCTSTR url, LPCTSTR name);
};
