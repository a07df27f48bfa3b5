#include "ui/htmlview.h"
#include "bridge.h"

#include "baselib/debugtools/debug_logger.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QNetworkCookie>
#include <QOpenGLContext>
#include <QPointer>
#include <QVBoxLayout>
#include <QWebEngineCookieStore>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include <unistd.h>

#include <chrono>
#include <deque>
#include <list>

using namespace ui_detail;

namespace
{
// The cookies the browser holds, as its store reports them.
std::list<QNetworkCookie>& Cookies()
{
    static std::list<QNetworkCookie> cookies;
    return cookies;
}

bool SameCookie(const QNetworkCookie& a, const QNetworkCookie& b)
{
    return a.name() == b.name() && a.domain() == b.domain() && a.path() == b.path();
}

QPointer<QWebEngineProfile>& ProfileSlot()
{
    static QPointer<QWebEngineProfile> profile;
    return profile;
}

// One in-memory profile for every view: the pages share their session, and nothing is written to disk.
QWebEngineProfile* Profile()
{
    QPointer<QWebEngineProfile>& profile = ProfileSlot();
    if (profile)
        return profile;
    CHtmlView::PrepareBrowserEnvironment();
    profile = new QWebEngineProfile(QCoreApplication::instance());
    QWebEngineCookieStore* store = profile->cookieStore();
    QObject::connect(store, &QWebEngineCookieStore::cookieAdded, profile,
                     [](const QNetworkCookie& c)
                     {
                         Cookies().remove_if([&c](const QNetworkCookie& o) { return SameCookie(o, c); });
                         Cookies().push_back(c);
                     });
    QObject::connect(store, &QWebEngineCookieStore::cookieRemoved, profile,
                     [](const QNetworkCookie& c)
                     { Cookies().remove_if([&c](const QNetworkCookie& o) { return SameCookie(o, c); }); });
    store->loadAllCookies();
    return profile;
}

bool Loadable(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == u"http" || scheme == u"https")
        return !url.host().isEmpty();
    if (scheme == u"file")
        return true;
    return url.toString().compare(QStringLiteral("about:blank"), Qt::CaseInsensitive) == 0;
}

// An address as the program names it: a URL, or a local path with either separator.
QUrl ParseAddress(const QString& text)
{
    if (text.contains(QStringLiteral("://")) ||
        text.startsWith(QStringLiteral("about:"), Qt::CaseInsensitive))
        return QUrl(text);
    if (text.isEmpty())
        return QUrl();
    QString path = text;
    path.replace(u'\\', u'/');
    if (!path.startsWith(u'/'))
        return QUrl();
    return QUrl::fromLocalFile(path);
}
} // namespace

struct HtmlViewAccess
{
    // Runs the before-navigate hook with the HTMLNAV_ flags; true when the navigation may go on.
    static bool Allow(CHtmlView* view, const QUrl& url, bool posts, DWORD flags)
    {
        CByteArray posted;
        if (posts)
            posted.SetSize(1);
        BOOL cancel = FALSE;
        const QString text = url.toString(QUrl::FullyEncoded);
        const CString address = ToCString(text);
        view->OnBeforeNavigate2(address.c_str(), flags, u"", posted, u"", &cancel);
        return !cancel;
    }
};

namespace
{
class Page;

// The question the engine asks through the page's confirm box before a page with an unload handler is
// left, in the words (and the translation) it uses.
QString LeaveQuestion()
{
    return QCoreApplication::translate(
        "QWebEnginePage",
        "Are you sure you want to leave this page? Changes that you made may not be saved.");
}

// Sees the method of the requests a page makes: form submissions pass the hook here, where POST is known.
class Interceptor : public QWebEngineUrlRequestInterceptor
{
public:
    Interceptor(Page* page, QObject* parent) : QWebEngineUrlRequestInterceptor(parent), m_page(page) {}
    void interceptRequest(QWebEngineUrlRequestInfo& info) override;

private:
    Page* m_page;
};

// How long the user's click or key in the page counts for the navigation or window it starts: the
// engine asks for that a few milliseconds after the input, far later only on a loaded machine.
constexpr std::chrono::milliseconds kUserActionLife{2000};

class Page : public QWebEnginePage
{
public:
    Page(CHtmlView* view, QObject* parent) : QWebEnginePage(Profile(), parent), m_view(view)
    {
        m_life = view->LifeToken();
        setUrlRequestInterceptor(new Interceptor(this, this));
        connect(this, &QWebEnginePage::newWindowRequested, this, &Page::OpenWindow);
        // The document of the navigation in flight came: from now on its redirects are the page's own.
        connect(this, &QWebEnginePage::urlChanged, this, [this] { flightBy = 0; });
    }

    // The user's click or key reached the page; its end (a button let go) is the same action, later.
    void NoteUserAction(bool end = false)
    {
        userActionAt = std::chrono::steady_clock::now();
        userActionFresh = userActionFresh || !end;
    }
    // True once for each action of the user, while it is fresh: it asks for one navigation or window,
    // never for the next ones a page starts from it (a loop, a second window).
    bool TakeUserAction()
    {
        const bool fresh =
            userActionFresh && std::chrono::steady_clock::now() - userActionAt <= kUserActionLife;
        userActionFresh = false;
        return fresh;
    }
    // A navigation's load ended (or was refused): its redirects are over.
    void EndFlight() { flightBy = 0; }

    // Null once the view's window is gone: its widgets (this page among them) go a little later.
    CHtmlView* View() const
    {
        return m_life.expired() || m_view->GetSafeHwnd() == nullptr ? nullptr : m_view;
    }

    // A form submission waits for its request, where its method shows; who asked for it.
    QUrl pendingForm;
    DWORD pendingFormBy = 0;
    // Addresses the hook cancelled, until their stopped load reports: that
    // report can come after the next load began, so it is matched by address.
    std::deque<QUrl> cancelled;

    // True (once) when a load that did not succeed was one the hook cancelled.
    bool TakeCancelled(const QUrl& url)
    {
        for (auto it = cancelled.begin(); it != cancelled.end(); ++it)
            if (*it == url)
            {
                cancelled.erase(it);
                return true;
            }
        return false;
    }

    // Loads the address the view asked for (Navigate2, or a new window's first address); by holds the
    // HTMLNAV_ flags its hook gets.
    void Start(const QUrl& address, DWORD by = HTMLNAV_BY_PROGRAM)
    {
        asked = address;
        askedBy = by;
        askedAtHook = hooksRun;
        retried = false;
        askedEnded = false;
        passed = QUrl();
        startedBy = by;
        load(address);
    }
    // No load asked for waits any more (Stop, Reload).
    void Forget()
    {
        asked = QUrl();
        passed = QUrl();
    }

    // The engine can lose a load asked for right after the hook cancelled another navigation, as it
    // drops that one: the load is aborted, or ends unreported with the cancelled one's end, and the old
    // document stays. Such a load, replaced by no other navigation since (at most its own hook ran), is
    // loaded once more, its hook already passed. info is a load's end, cancelled whether the hook
    // cancelled that load; true when the load asked for starts again, and this report counts for nothing.
    bool RetryLost(const QWebEngineLoadingInfo& info, bool cancelled)
    {
        constexpr int kAborted = -3; // the network layer's code for a load ended before its answer
        // A pass is for the retried load alone, never for a later navigation to its address.
        if (info.url() == passed)
            passed = QUrl();
        if (asked.isEmpty() || askedEnded || retried || hooksRun > askedAtHook + 1)
            return false;
        const bool mine = info.url() == asked;
        const bool aborted = !cancelled && mine &&
                             info.status() != QWebEngineLoadingInfo::LoadSucceededStatus &&
                             info.errorCode() == kAborted;
        if (!aborted && !(cancelled && !mine))
        {
            askedEnded = askedEnded || mine;
            return false;
        }
        retried = true;
        passed = asked;
        startedBy = askedBy;
        load(asked);
        return true;
    }

    bool Allow(const QUrl& url, bool posts, DWORD by)
    {
        CHtmlView* view = View();
        if (!view)
            return false;
        if (!passed.isEmpty() && url == passed)
        {
            passed = QUrl();
            return true;
        }
        ++hooksRun;
        const bool ok = HtmlViewAccess::Allow(view, url, posts, by);
        if (!ok && url == asked)
            Forget();
        if (!ok)
        {
            // A blocked request never reports a load: keep only the latest few.
            cancelled.push_back(url);
            if (cancelled.size() > 8)
                cancelled.pop_front();
        }
        // Until its document comes, a redirect by the server continues this navigation; with the same
        // address shown already that moment cannot be seen, and a redirect then is the page's.
        flightBy = ok && url != this->url() ? by & (HTMLNAV_BY_PROGRAM | HTMLNAV_BY_USER) : 0;
        return ok;
    }

    // Who asked for a navigation of the main frame, as HTMLNAV_ flags.
    DWORD AskedBy(NavigationType type)
    {
        switch (type)
        {
        case NavigationTypeTyped:
        {
            // Only the view loads an address itself (Start); a page cannot.
            const DWORD by = startedBy;
            startedBy = 0;
            return by;
        }
        case NavigationTypeRedirect:
            // The server's redirect before the document came, or the document's own (its script as it
            // loads, a refresh, a frame sending the page elsewhere).
            return flightBy;
        default:
            // A link, a form, a script, a timer, the history: the user's only on the user's action.
            return TakeUserAction() ? HTMLNAV_BY_USER : 0;
        }
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        if (!Loadable(url))
            return false;
        if (!isMainFrame)
            return true;
        const DWORD by = AskedBy(type);
        if (type == NavigationTypeFormSubmitted)
        {
            // A form the hook refuses stops here: refused with its request, the engine would show its
            // error page in place of the page.
            if (!Allow(url, false, by | HTMLNAV_FORM_AHEAD))
                return false;
            pendingForm = url;
            pendingFormBy = by;
            return true;
        }
        return Allow(url, false, by);
    }

    // New windows come through newWindowRequested, which tells whether the user asked for them.
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
    void OpenWindow(QWebEngineNewWindowRequest& request);

    // The engine would run a box or a file dialog of its own here: a modal loop the program's close knows
    // nothing of, so the window could be destroyed under it. A page's script boxes are not shown, its
    // questions are answered "Cancel" and it gets no files; the engine's own question before a page is
    // left is answered "leave", so no page holds the view on itself.
    void javaScriptAlert(const QUrl& origin, const QString&) override
    {
        DebugLog({"main", 2, __FILE__}, "HTML view: a page's script box was not shown (%ls).",
                 ToCString(origin.host()).c_str());
    }
    bool javaScriptConfirm(const QUrl& origin, const QString& text) override
    {
        if (text == LeaveQuestion())
            return true;
        DebugLog({"main", 2, __FILE__}, "HTML view: a page's script question was answered Cancel (%ls).",
                 ToCString(origin.host()).c_str());
        return false;
    }
    bool javaScriptPrompt(const QUrl& origin, const QString&, const QString&, QString*) override
    {
        DebugLog({"main", 2, __FILE__}, "HTML view: a page's script question was answered Cancel (%ls).",
                 ToCString(origin.host()).c_str());
        return false;
    }
    QStringList chooseFiles(FileSelectionMode, const QStringList&, const QStringList&) override
    {
        DebugLog({"main", 2, __FILE__}, "HTML view: a page asked for files and was given none.");
        return {};
    }

private:
    CHtmlView* m_view;
    std::weak_ptr<int> m_life;
    std::chrono::steady_clock::time_point userActionAt;
    bool userActionFresh = false; // the user's last action asked for nothing yet
    DWORD startedBy = 0;          // who asked for the load Start began, until its hook ran
    DWORD flightBy = 0;           // who asked for the navigation whose document has not come yet
    QUrl asked;                   // the address the view last asked to load
    DWORD askedBy = 0;            // who asked for it
    bool askedEnded = false;      // its load reported its end
    int askedAtHook = 0;          // hooksRun when it was asked for
    int hooksRun = 0;             // the before-navigate hooks run so far
    bool retried = false;
    QUrl passed; // a retried load, whose hook already passed it
};

void Interceptor::interceptRequest(QWebEngineUrlRequestInfo& info)
{
    if (info.resourceType() != QWebEngineUrlRequestInfo::ResourceTypeMainFrame)
        return;
    const bool posts = info.requestMethod() == QByteArrayLiteral("POST");
    const bool form = m_page->pendingForm == info.requestUrl();
    if (!posts && !form)
        return;
    const DWORD by = form ? m_page->pendingFormBy : 0;
    m_page->pendingForm = QUrl();
    m_page->pendingFormBy = 0;
    if (!m_page->Allow(info.requestUrl(), posts, by))
        info.block(true);
}

// Catches the first address of a page a script or link opens in a new window, and hands it to the view
// with who asked for the window.
class NewWindowPage : public QWebEnginePage
{
public:
    NewWindowPage(Page* owner, DWORD by) : QWebEnginePage(Profile(), owner), m_owner(owner), m_by(by) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override
    {
        if (!isMainFrame)
            return false;
        if (!m_done)
        {
            m_done = true;
            // The owner's navigation passes its hook, which may cancel it.
            if (Loadable(url) && m_owner->View())
                m_owner->Start(url, m_by | HTMLNAV_NEW_WINDOW);
            deleteLater();
        }
        return false;
    }

private:
    Page* m_owner;
    DWORD m_by;
    bool m_done = false;
};

void Page::OpenWindow(QWebEngineNewWindowRequest& request)
{
    if (!View())
        return;
    // The engine tells the windows a click or key asked for; the action is spent on the window either way.
    const bool user = TakeUserAction() && request.isUserInitiated();
    request.openIn(new NewWindowPage(this, user ? HTMLNAV_BY_USER : 0));
}

// Tells the view's page of the user's clicks and keys in the browser, on whichever of its widgets the
// engine takes its input (it makes a new one as a page goes to another process). The engine tells no
// navigation the user asked for from one a script started (both come as links), so the view tells them
// by the user's input.
class UserActionWatch : public QObject
{
public:
    UserActionWatch(QWebEngineView* web, Page* page) : QObject(web), m_page(page)
    {
        web->installEventFilter(this);
        for (QObject* child : web->children())
            if (child != this)
                child->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type())
        {
        case QEvent::ChildAdded:
            if (QObject* child = static_cast<QChildEvent*>(event)->child(); child != nullptr && child != this)
                child->installEventFilter(this);
            break;
        case QEvent::MouseButtonPress:
            m_page->NoteUserAction();
            break;
        case QEvent::MouseButtonDblClick: // the engine makes a second click of it: one action still
        case QEvent::MouseButtonRelease:
            m_page->NoteUserAction(true);
            break;
        case QEvent::KeyPress:
        {
            // The keys that follow a link or press a button (or send a form); a held key is the one
            // action it began with, and typing asks for nothing.
            const auto* key = static_cast<QKeyEvent*>(event);
            if (!key->isAutoRepeat() &&
                (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space))
                m_page->NoteUserAction();
            break;
        }
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    Page* m_page;
};
} // namespace

struct CHtmlView::Browser
{
    QPointer<QWebEngineView> view;
    Page* page = nullptr; // the view's child: it lives while the view does
    int lastProgress = -1;

    // The page while the owner's window lives: after DestroyWindow the widgets stay until the loop
    // deletes them, and then the page is gone.
    Page* Live(const CWnd& owner) const { return owner.GetSafeHwnd() != nullptr && view ? page : nullptr; }
};

IMPLEMENT_DYNAMIC(CHtmlView, CView)

CHtmlView::CHtmlView() : m_browser(std::make_unique<Browser>()) {}

namespace
{
QtMessageHandler g_nextMessageHandler = nullptr;

// The engine's own start-up notes that say only what the program chose (no
// sandbox as root, no graphics where there is no OpenGL), and the headless
// screen's notes that it cannot raise or shape a window; every other message
// goes on to Qt's handler. They carry no category a logging rule could name.
void QuietEngineNotes(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const QString text = message.trimmed();
    if ((type == QtInfoMsg || type == QtWarningMsg) && qstrcmp(context.category, "default") == 0 &&
        (text == u"Sandboxing disabled by user." || text == u"No suitable graphics backend found" ||
         (text.startsWith(u"This plugin does not support") &&
          QGuiApplication::platformName() == u"offscreen")))
        return;
    g_nextMessageHandler(type, context, message);
}
} // namespace

void CHtmlView::PrepareBrowserEnvironment()
{
    static bool prepared = false;
    if (!prepared)
    {
        prepared = true;
        // The engine's report of its graphics set-up at every start; QT_LOGGING_RULES can bring it back.
        QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
        g_nextMessageHandler = qInstallMessageHandler(&QuietEngineNotes);
        // Without OpenGL (a headless screen, no driver) the pages are drawn in software: the web
        // view's scene graph then uses the software renderer too instead of warning that it has none.
        const QOpenGLContext* shared = QOpenGLContext::globalShareContext();
        if (QCoreApplication::instance() != nullptr && (shared == nullptr || !shared->isValid()) &&
            !qEnvironmentVariableIsSet("QT_QUICK_BACKEND"))
            qputenv("QT_QUICK_BACKEND", "software");
        // Chromium's own logging to standard error: fatal lines only.
        QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        if (!flags.contains("--log-level") && !flags.contains("logging"))
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", (flags + " --disable-logging --log-level=3").trimmed());
    }
    // The browser's sandbox cannot start as root; anyone else keeps it.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // The web engine sets this texture switch for its graphics drivers as it starts, always to "true".
    if (!qEnvironmentVariableIsSet("force_s3tc_enable"))
        qputenv("force_s3tc_enable", "true");
}

void CHtmlView::StartBrowser()
{
    Profile();
}

void CHtmlView::EndBrowser()
{
    delete ProfileSlot().data();
}

CHtmlView::~CHtmlView()
{
    if (m_browser->view)
        delete m_browser->view.data();
}

BOOL CHtmlView::Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                       UINT id, CCreateContext* context)
{
    if (!CView::Create(className, windowName, style, rect, parent, id, context))
        return FALSE;
    QWidget* host = ui_qt::WidgetOf(this);
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* web = new QWebEngineView(host);
    auto* page = new Page(this, web);
    web->setPage(page);
    new UserActionWatch(web, page);
    layout->addWidget(web);
    m_browser->view = web;
    m_browser->page = page;

    QObject::connect(page, &QWebEnginePage::loadingChanged, web,
                     [this, page](const QWebEngineLoadingInfo& info)
                     {
                         if (page->View() == nullptr)
                             return;
                         if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus)
                         {
                             m_browser->lastProgress = -1;
                             return;
                         }
                         const bool cancelled = info.status() != QWebEngineLoadingInfo::LoadSucceededStatus &&
                                                page->TakeCancelled(info.url());
                         // A cancelled load's end can come after the next navigation began.
                         if (!cancelled)
                             page->EndFlight();
                         if (page->RetryLost(info, cancelled))
                             return;
                         // The progress always ends, so a bar drawn from it never sticks.
                         if (m_browser->lastProgress != 100)
                         {
                             m_browser->lastProgress = 100;
                             OnProgressChange(100, 100);
                         }
                         if (page->View() == nullptr)
                             return;
                         OnDownloadComplete();
                         if (cancelled || page->View() == nullptr)
                             return;
                         const CString url = ToCString(page->url().toString(QUrl::FullyEncoded));
                         OnDocumentComplete(url.c_str());
                     });
    QObject::connect(page, &QWebEnginePage::loadProgress, web,
                     [this, page](int percent)
                     {
                         if (page->View() == nullptr || percent == m_browser->lastProgress)
                             return;
                         m_browser->lastProgress = percent;
                         OnProgressChange(percent, 100);
                     });
    return TRUE;
}

void CHtmlView::Navigate2(LPCTSTR url, DWORD, LPCTSTR, LPCTSTR, void*, DWORD)
{
    if (!url)
        return;
    Page* page = m_browser->Live(*this);
    if (page == nullptr)
    {
        DebugLog({"main", 2, __FILE__}, "HTML view: a navigation without a window was dropped.");
        return;
    }
    const QUrl address = ParseAddress(ToQ(url));
    if (!address.isValid() || !Loadable(address))
        return;
    page->Start(address);
}

CString CHtmlView::GetLocationURL() const
{
    const Page* page = m_browser->Live(*this);
    return page != nullptr ? ToCString(page->url().toString(QUrl::FullyEncoded)) : CString();
}

void CHtmlView::Stop()
{
    if (Page* page = m_browser->Live(*this))
    {
        page->Forget();
        page->triggerAction(QWebEnginePage::Stop);
    }
}

void CHtmlView::Refresh()
{
    if (Page* page = m_browser->Live(*this))
    {
        page->Forget();
        page->triggerAction(QWebEnginePage::Reload);
    }
}

void CHtmlView::GetSource(std::function<void(const CString& source)> done)
{
    Page* page = m_browser->Live(*this);
    if (page == nullptr || !done)
        return;
    // A page that ends answers what it was still asked for as it goes: not to a closed view.
    std::weak_ptr<int> life = LifeToken();
    page->toHtml(
        [this, life, done = std::move(done)](const QString& html)
        {
            if (!life.expired() && m_browser->Live(*this) != nullptr)
                done(ToCString(html));
        });
}

namespace
{
// True when the browser sends the cookie c named name to the address.
bool SendsCookie(const QNetworkCookie& c, const QUrl& address, const QString& name)
{
    const QString host = address.host().toLower();
    QString path = address.path();
    if (path.isEmpty())
        path = QStringLiteral("/");
    const bool secure = address.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) == 0;
    if (QString::fromUtf8(c.name()) != name || (c.isSecure() && !secure))
        return false;
    const QString domain = c.domain().toLower();
    const bool hostMatches = domain.startsWith(u'.') ? (host == domain.mid(1) || host.endsWith(domain))
                                                     : (domain.isEmpty() || host == domain);
    const QString cookiePath = c.path().isEmpty() ? QStringLiteral("/") : c.path();
    const bool pathMatches =
        path.startsWith(cookiePath) &&
        (path.size() == cookiePath.size() || cookiePath.endsWith(u'/') || path[cookiePath.size()] == u'/');
    return hostMatches && pathMatches;
}
} // namespace

BOOL CInternetSession::GetCookie(LPCTSTR url, LPCTSTR name, CString& value)
{
    const QUrl address(ToQ(url));
    const QString wanted = ToQ(name);
    for (const QNetworkCookie& c : Cookies())
    {
        if (!SendsCookie(c, address, wanted))
            continue;
        value = ToCString(wanted + u'=' + QString::fromUtf8(c.value()));
        return TRUE;
    }
    return FALSE;
}

void CInternetSession::DeleteCookie(LPCTSTR url, LPCTSTR name)
{
    const QUrl address(ToQ(url));
    const QString wanted = ToQ(name);
    QWebEngineProfile* profile = ProfileSlot();
    std::list<QNetworkCookie>& cookies = Cookies();
    for (auto it = cookies.begin(); it != cookies.end();)
    {
        if (!SendsCookie(*it, address, wanted))
        {
            ++it;
            continue;
        }
        // The store deletes only this value, so a cookie set meanwhile under the same name stays.
        if (profile != nullptr)
            profile->cookieStore()->deleteCookie(*it, address);
        it = cookies.erase(it);
    }
}
