// IUiPort: everything the back-end controller asks of the shell's windows.
// The controller includes no window header; the shell sets its port on the
// real main frame, and the tests set a recording one.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

class IUiPort
{
public:
    virtual ~IUiPort() = default;

    // A modal message box; severity 0 error, 1 warning, 2 question, 3
    // information; the result is the button's bit (1 OK, 2 Cancel, 4 Yes, 8 No).
    virtual int ShowMessage(int severity, const std::u16string& caption, const std::u16string& text,
                            int buttonMask, bool linkOption, bool closeOnDisconnect) = 0;
    // The same with a check box; checked gets its state when the box ends.
    // buttonTexts gives captions for some of the buttons by their bit.
    virtual int ShowMessageWithCheckbox(int severity, const std::u16string& caption,
                                        const std::u16string& text, int buttonMask, bool closeOnDisconnect,
                                        const std::u16string& checkText, bool& checked,
                                        const std::vector<std::pair<int, std::u16string>>& buttonTexts) = 0;
    // The licence popup; 1 when the user accepted it.
    virtual int ShowEula(int mode) = 0;

    // Runs work on the UI thread later; callable from any thread.
    virtual void PostToUiThread(std::function<void()> work) = 0;
    virtual void SwitchSkin(const std::u16string& skinFile) = 0;
    virtual void ShowServerBanner(const std::u16string& url) = 0;
    virtual void SetDocumentTitle(const std::u16string& title) = 0;
    virtual void SetWaitCursor(bool wait) = 0;
    virtual void EnableMainWindow(bool enable) = 0;
    virtual void ShowStatusBar(bool show) = 0;

    // The main frame's modal counter and close request.
    virtual void SetModalRunning(bool running) = 0;
    virtual bool IsModalRunning() = 0;
    virtual bool IsCloseRequested() = 0;
};

// The port in use; before the shell sets one, a port that shows nothing,
// answers every box with its first button and runs posted work on the
// process's UI thread queue.
IUiPort& GetUiPort();
// Sets the port (null: back to the silent one); returns the previous one.
IUiPort* SetUiPort(IUiPort* port);
