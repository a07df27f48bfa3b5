#include "ui/app.h"
#include "ui/accessible.h"
#include "ui/htmlview.h"
#include "bridge.h"
#include "wnd_internal.h"

#include "baselib/thread/message_pump.h"

#include <QApplication>
#include <QGuiApplication>

namespace
{
CWinApp* g_app = nullptr;
// The application AfxEnsureUiApplication made, not one a CWinApp owns.
QApplication* g_madeApp = nullptr;
int g_fallbackArgc = 1;
char g_fallbackName[] = "quorvex";
char* g_fallbackArgv[] = {g_fallbackName, nullptr};
} // namespace

IMPLEMENT_DYNAMIC(CWinThread, CCmdTarget)
IMPLEMENT_DYNAMIC(CWinApp, CWinThread)

BOOL CWinThread::PreTranslateMessage(MSG* msg)
{
    return FALSE;
}

CWinApp::CWinApp(LPCTSTR appName) : m_appName(appName ? appName : u"")
{
    g_app = this;
    m_pszAppName = m_appName.c_str();
}

CWinApp::~CWinApp()
{
    // The pump hook stays: it serves the UI thread whether or not an application object exists.
    if (g_app == this)
        g_app = nullptr;
}

void CWinApp::SetCommandLine(int argc, char** argv)
{
    m_args.clear();
    m_argStorage.clear();
    for (int i = 0; i < argc; ++i)
    {
        m_argStorage.emplace_back(argv[i] ? argv[i] : "");
        m_args.push_back(ui_detail::FromQ(QString::fromUtf8(m_argStorage.back().c_str())));
    }
}

void CWinApp::ParseCommandLine(CCommandLineInfo& info)
{
    for (std::size_t i = 1; i < m_args.size(); ++i)
    {
        const std::u16string& a = m_args[i];
        const bool flag = !a.empty() && (a[0] == u'/' || a[0] == u'-');
        std::u16string word = flag ? a.substr(1) : a;
        info.ParseParam(word.c_str(), flag, i + 1 == m_args.size());
    }
}

BOOL CWinApp::PreTranslateMessage(MSG* msg)
{
    // The main window gets a look at every message of its thread once: the walk up the parents (and the
    // owners of popups) already showed it those of the windows under it.
    if (!m_pMainWnd || !m_pMainWnd->GetSafeHwnd())
        return FALSE;
    for (CWnd* w = CWnd::FromHandle(msg->hwnd); w; w = w->GetParent())
        if (w == m_pMainWnd)
            return FALSE;
    return m_pMainWnd->PreTranslateMessage(msg);
}

int CWinApp::Run()
{
    // A quit seen by an inner loop before this one started still ends it, once the messages
    // posted before it were delivered.
    if (IsQuitPending())
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        m_exitCode = ui_detail::QuitCode();
    }
    else
    {
        QEventLoop loop;
        m_exitCode = ui_detail::RunLoop(loop);
    }
    ui_detail::ClearQuit();
    return ExitInstance();
}

int CWinApp::WinMain()
{
    if (m_argStorage.empty())
    {
        m_argStorage.emplace_back("quorvex");
        m_args.push_back(u"quorvex");
    }
    if (!QCoreApplication::instance())
    {
        m_argv.clear();
        for (std::string& s : m_argStorage)
            m_argv.push_back(s.data());
        m_argv.push_back(nullptr);
        m_argc = int(m_argStorage.size());
        // The embedded browser shares its GL contexts with the widgets; Qt wants it said before the start.
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        m_ownedApp = std::make_unique<QApplication>(m_argc, m_argv.data());
    }
    AfxEnsureUiApplication();
    if (!InitApplication() || !InitInstance())
    {
        int code = ExitInstance();
        return code;
    }
    return Run();
}

CWinApp* AfxGetApp()
{
    return g_app;
}
CWinThread* AfxGetThread()
{
    return g_app;
}

CWnd* AfxGetMainWnd()
{
    CWinApp* app = g_app;
    return app ? app->GetMainWnd() : nullptr;
}

void AfxEnsureUiApplication()
{
    // Made once, kept until AfxEndUiApplication: Qt does not survive being torn down during exit.
    if (!QCoreApplication::instance())
    {
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        g_madeApp = new QApplication(g_fallbackArgc, g_fallbackArgv);
    }
    // The application ends by PostQuitMessage (the main window's end posts it), not by Qt's last-window rule.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // Waits on the UI thread keep the windows alive by pumping their events.
    THREAD::SetMessagePumpHook(&PumpMessagesOnce);
    // Assistive technology reads the windows' shown texts, not the keys they hold.
    ui_access::Install();
}

void AfxEndUiApplication()
{
    if (g_madeApp == nullptr || QCoreApplication::instance() != g_madeApp)
        return;
    // Windows still open (static ones among them) end while Qt still runs; their widgets and those
    // DestroyWindow left to the loop go next: they hold the browser's pages, which end before its profile.
    ui_detail::DestroyLiveWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    CHtmlView::EndBrowser();
    delete g_madeApp;
    g_madeApp = nullptr;
}
