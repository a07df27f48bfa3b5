// CWinApp: the application object, its start and end steps, the message loop and the command line.
#pragma once

#include "ui/cstring.h"
#include "ui/wnd.h"

#include <memory>
#include <vector>

class QApplication;

// Reads command-line words one at a time; "/" and "-" flags arrive without their mark.
class CCommandLineInfo : public CObject
{
public:
    virtual void ParseParam(const char16_t* param, BOOL flag, BOOL last) {}
};

class CWinThread : public CCmdTarget
{
    DECLARE_DYNAMIC(CWinThread)
public:
    CWnd* m_pMainWnd = nullptr;
    virtual CWnd* GetMainWnd() { return m_pMainWnd; }
    virtual BOOL PreTranslateMessage(MSG* msg);
};

// The application: InitApplication, InitInstance, the message loop, ExitInstance, in that order.
// One exists at a time; it creates the Qt application when none exists yet.
class CWinApp : public CWinThread
{
    DECLARE_DYNAMIC(CWinApp)
public:
    explicit CWinApp(LPCTSTR appName = nullptr);
    ~CWinApp() override;

    virtual BOOL InitApplication() { return TRUE; }
    // False ends the program at once (ExitInstance still runs).
    virtual BOOL InitInstance() { return TRUE; }
    // Runs the message loop until a quit; returns the exit code that ExitInstance gives.
    virtual int Run();
    virtual int ExitInstance() { return m_exitCode; }
    BOOL PreTranslateMessage(MSG* msg) override;

    // Sets the arguments (the first being the program) before WinMain-style start.
    void SetCommandLine(int argc, char** argv);
    void ParseCommandLine(CCommandLineInfo& info);
    const std::vector<std::u16string>& GetArguments() const { return m_args; }
    // InitApplication, InitInstance, Run (only when InitInstance succeeded), ExitInstance.
    int WinMain();

    const char16_t* m_pszAppName = u"";
    const char16_t* m_pszRegistryKey = nullptr;
    void SetRegistryKey(LPCTSTR key) { m_registryKey = key ? key : u""; }
    const std::u16string& GetRegistryKey() const { return m_registryKey; }

protected:
    int m_exitCode = 0;

private:
    std::unique_ptr<QApplication> m_ownedApp;
    std::vector<std::u16string> m_args;
    std::u16string m_appName;
    std::u16string m_registryKey;
    std::vector<std::string> m_argStorage;
    std::vector<char*> m_argv;
    int m_argc = 0;
};

CWinApp* AfxGetApp();
CWinThread* AfxGetThread();
// Makes sure a Qt application exists (for tests and tools without a CWinApp) and the wait hook is installed.
void AfxEnsureUiApplication();
// Ends what AfxEnsureUiApplication made while the process still runs: the windows still open and the
// widgets waiting for deletion first, the browser's profile after its pages, then the Qt application,
// whose end stops the browser's threads. Left to exit(), those threads run on into the libraries'
// finalizers. Does nothing when the application is a CWinApp's (made by WinMain).
void AfxEndUiApplication();
