// CShellUiPort: the back-end controller's UI port on the real windows. The
// message boxes are CMessageDialog popups driven by a CMessageBoxControl;
// the rest goes to the main frame (g_pMainFrame), and does nothing while
// there is none. The licence popup and the document title come from the
// popup launcher, which sets their handlers.
// Message boxes and the window calls: UI thread; PostToUiThread: any thread.
#pragma once

#include <functional>
#include <string>

#include "pages/framework/page_control.h"
#include "shell/ui_port.h"

// The message box's controller: it holds the box's view and, when the box
// was opened to close on a device disconnect, ends it with 0 then.
class CMessageBoxControl : public CPageControl
{
public:
    CMessageBoxControl(IView* view, bool closeOnDisconnect);
    void SetView(IView* view) override;
    void OnDeviceDisconnected() override;
    bool IsCloseOnDisconnect() const { return m_closeOnDisconnect; }

private:
    IView* m_view = nullptr;
    bool m_closeOnDisconnect = false;
};

// The base library's message box (PlatformMessageBox) for every layer once the
// main window stands: the skinned box with the buttons the type asks for (OK,
// OK/Cancel, Yes/No/Cancel, Yes/No, Retry/Cancel), giving back the id of the
// button pressed (IDOK, IDCANCEL, IDYES, IDNO, IDRETRY). Before the first
// window a plain OK box. Any thread; the box runs on the UI thread.
int ShowPlatformMessageBox(const char16_t* text, const char16_t* caption, unsigned type);

class CShellUiPort final : public IUiPort
{
public:
    // Sets itself as the controller's port; the destructor puts the previous one back.
    CShellUiPort();
    ~CShellUiPort() override;
    CShellUiPort(const CShellUiPort&) = delete;
    CShellUiPort& operator=(const CShellUiPort&) = delete;

    int ShowMessage(int severity, const std::u16string& caption, const std::u16string& text, int buttonMask,
                    bool linkOption, bool closeOnDisconnect) override;
    int ShowMessageWithCheckbox(int severity, const std::u16string& caption, const std::u16string& text,
                                int buttonMask, bool closeOnDisconnect, const std::u16string& checkText,
                                bool& checked,
                                const std::vector<std::pair<int, std::u16string>>& buttonTexts) override;
    int ShowEula(int mode) override;
    void PostToUiThread(std::function<void()> work) override;
    void SwitchSkin(const std::u16string& skinFile) override;
    void ShowServerBanner(const std::u16string& url) override;
    void SetDocumentTitle(const std::u16string& title) override;
    void SetWaitCursor(bool wait) override;
    void EnableMainWindow(bool enable) override;
    void ShowStatusBar(bool show) override;
    void SetModalRunning(bool running) override;
    bool IsModalRunning() override;
    bool IsCloseRequested() override;

    // Handlers the popup launcher sets; without one the licence answers 0 and the title is the frame's.
    void SetEulaHandler(std::function<int(int)> handler) { m_eula = std::move(handler); }
    void SetTitleHandler(std::function<void(const std::u16string&)> handler) { m_title = std::move(handler); }

private:
    IUiPort* m_previous = nullptr;
    std::function<int(int)> m_eula;
    std::function<void(const std::u16string&)> m_title;
};
