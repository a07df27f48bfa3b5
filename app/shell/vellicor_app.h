// CVellicorApp: the program's application object. InitApplication decides
// whether this process may run (configuration present, one instance per
// user) and, once it may, opens the hidden window; InitInstance builds the
// windows (skin, registry bases, skin choice, main frame, licence, first
// document), ExitInstance
// releases the skin. CVellicorCommandLineInfo takes the one option the
// program has, "/skin=<file>" (or "-skin=", any case). UI thread.
#pragma once

#include <memory>
#include <string>

#include "shell/instance_guard.h"
#include "ui/afx.h"

class IUiPort;
class PelloraSkin;

class CVellicorCommandLineInfo : public CCommandLineInfo
{
public:
    void ParseParam(const char16_t* param, BOOL flag, BOOL last) override;

    // The skin file named on the command line; empty unless one was.
    std::u16string m_skinFile;
};

class CVellicorApp : public CWinApp
{
public:
    CVellicorApp();
    ~CVellicorApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;
    BOOL InitApplication() override;

    // Whether "<folder>skin\defaultskin.json" exists; the folder is used as
    // it stands (empty: the current folder; otherwise it ends with a separator).
    static bool ConfigFilesExist(const std::u16string& folder);
    // The program file's folder with its trailing separator; empty when unknown.
    static std::u16string GetProgramFolder();
    // Starts a new instance that takes over from this one.
    void Restart();

    CInstanceGuard& GetInstanceGuard() { return m_instanceGuard; }
    // Whether a debugger traces this process.
    static bool IsDebuggerPresent();

    // The message the configuration check shows.
    static constexpr const char16_t* kConfigMissingText = u"Config files not found, exit...";

private:
    // The single-instance decision.
    bool MayRun(int debugMultiple);
    // The channel later starts reach (once this process may run); the lock
    // says when it cannot be opened.
    void OpenHiddenWindow();
    // The popup launcher facade (g_pPopupLauncher).
    void CreatePopupLauncher();
    // Steps from the main frame to the first document; false ends the start.
    BOOL CreateMainWindow(const std::u16string& skinFile);
    // The document and its child frame, once the main window has gone.
    void CloseFirstDocument();

    CInstanceGuard m_instanceGuard;
    CHiddenWindow* m_pHiddenWindowThread = nullptr;
    // The controller's port on the real windows, from the main frame on.
    std::unique_ptr<IUiPort> m_uiPort;
    // The skin read beside the browser's start, until the skin resources take it.
    std::unique_ptr<PelloraSkin> m_startSkin;
};

// The hidden window's requests: the main frame's answer to the alive probe,
// given on the UI thread within kUiAnswerWaitMs (1 while the frame is still
// being made; without the answer, 1 unless the UI thread has served nothing
// for kUiHungAfterMs), and its close (WM_CLOSE; asked for during the start,
// it waits for the frame). Used by the hidden window the application object
// starts.
HIDDEN_WINDOW_TARGET MakeMainFrameTarget();
// Whether the main frame is shown and answers for itself (set on the UI thread, read on any).
void SetMainFrameReady(bool ready);
bool IsMainFrameReady();
// UI thread: a signal of the session ends the program through the frame's close, which nothing can
// refuse but which lets a running job reach a consistent state; at the licence it ends the start.
void EndProgramInOrder();

// Makes the base library's message box the program's own (ShowPlatformMessageBox);
// the program installs it, tests keep the box that only writes to standard error.
void InstallMessageBox();
