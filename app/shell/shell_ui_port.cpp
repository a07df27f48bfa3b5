#include "shell/shell_ui_port.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include "baselib/callbacks/ui_thread_queue.h"
#include "pages/framework/message_dialog.h"
#include "pages/framework/modal_counter.h"
#include "shell/main_app_control.h"
#include "shell/main_frame.h"
#include "ui/app.h"
#include "ui/qt_interop.h"

// --- the message box's controller
// ---------------------------------------------------------------------------

CMessageBoxControl::CMessageBoxControl(IView* view, bool closeOnDisconnect)
    : CPageControl(view), m_view(view), m_closeOnDisconnect(closeOnDisconnect)
{
}

void CMessageBoxControl::SetView(IView* view)
{
    m_view = view;
    CPageControl::SetView(view);
}

void CMessageBoxControl::OnDeviceDisconnected()
{
    if (m_view && m_closeOnDisconnect)
        m_view->EndView(0);
}

// --- the port
// -----------------------------------------------------------------------------------------------

namespace
{
// The owner of a box: the main window while it exists.
CWnd* BoxOwner()
{
    CWnd* main = AfxGetMainWnd();
    if (main && main->GetSafeHwnd())
        return main;
    return g_pMainFrame && g_pMainFrame->GetSafeHwnd() ? g_pMainFrame : nullptr;
}

// A box made ready to run: title, text, buttons, severity, and its controller (owned by the view).
void Prepare(CMessageDialog& dialog, int severity, const std::u16string& caption, const std::u16string& text,
             int buttonMask, bool closeOnDisconnect)
{
    dialog.SetTitle(CString(caption.c_str()));
    dialog.SetText(CString(text.c_str()));
    dialog.SetButtons(buttonMask);
    dialog.SetSeverity(severity);
    new CMessageBoxControl(dialog.GetView(), closeOnDisconnect);
}

// Runs a box on the UI thread: at once there, else handed over with the caller waiting for the answer,
// as a cross-thread SendMessage waits (windows live on the UI thread alone).
int OnUiThread(const std::function<int()>& box)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        return box();
    int result = 0;
    ui_qt::RunOnAppThread([&] { result = box(); });
    return result;
}

// Lowest set bit of a mask: the box's first button; OK for an empty mask.
int FirstButton(int mask)
{
    return mask == 0 ? 1 : (mask & -mask);
}
} // namespace

CShellUiPort::CShellUiPort() : m_previous(SetUiPort(this)) {}

CShellUiPort::~CShellUiPort()
{
    SetUiPort(m_previous);
}

int CShellUiPort::ShowMessage(int severity, const std::u16string& caption, const std::u16string& text,
                              int buttonMask, bool linkOption, bool closeOnDisconnect)
{
    return OnUiThread(
        [&]
        {
            CWnd* owner = BoxOwner();
            // Without a window to own it the box cannot run; the caller gets its first button, as the
            // silent port answers.
            if (!owner)
                return FirstButton(buttonMask);
            CMessageDialog dialog(owner);
            Prepare(dialog, severity, caption, text, buttonMask, closeOnDisconnect);
            dialog.SetOpenLinksExternal(linkOption);
            return int(dialog.DoModal());
        });
}

int CShellUiPort::ShowMessageWithCheckbox(int severity, const std::u16string& caption,
                                          const std::u16string& text, int buttonMask, bool closeOnDisconnect,
                                          const std::u16string& checkText, bool& checked,
                                          const std::vector<std::pair<int, std::u16string>>& buttonTexts)
{
    checked = false;
    return OnUiThread(
        [&]
        {
            CWnd* owner = BoxOwner();
            if (!owner)
                return FirstButton(buttonMask);
            CMessageDialog dialog(owner);
            Prepare(dialog, severity, caption, text, buttonMask, closeOnDisconnect);
            // The box shows its check box for a setting name, and remembers the choice under it.
            dialog.SetCheckboxSetting(CString(checkText.c_str()));
            for (const auto& [bit, buttonText] : buttonTexts)
                dialog.SetButtonText(bit, CString(buttonText.c_str()));
            const int result = int(dialog.DoModal());
            checked = dialog.IsCheckBoxChecked();
            return result;
        });
}

int CShellUiPort::ShowEula(int mode)
{
    return m_eula ? m_eula(mode) : 0;
}

void CShellUiPort::PostToUiThread(std::function<void()> work)
{
    if (GetUiThreadQueue())
    {
        PostUiThreadCall(std::move(work));
        return;
    }
    // No queue installed yet: the application's own event queue runs it on the UI thread.
    ui_qt::PostToAppThread(std::move(work));
}

void CShellUiPort::SwitchSkin(const std::u16string& skinFile)
{
    if (g_pMainFrame && g_pMainFrame->GetSafeHwnd())
        g_pMainFrame->SwitchSkin(skinFile);
}

void CShellUiPort::ShowServerBanner(const std::u16string& url)
{
    if (g_pMainFrame && g_pMainFrame->GetSafeHwnd())
        g_pMainFrame->ShowServerBanner(url);
}

void CShellUiPort::SetDocumentTitle(const std::u16string& title)
{
    if (m_title)
    {
        m_title(title);
        return;
    }
    if (g_pMainFrame && g_pMainFrame->GetSafeHwnd())
        g_pMainFrame->SetWindowText(title.c_str());
}

void CShellUiPort::SetWaitCursor(bool wait)
{
    ::SetCursor(::LoadCursor(nullptr, wait ? IDC_WAIT : IDC_ARROW));
}

void CShellUiPort::EnableMainWindow(bool enable)
{
    if (g_pMainFrame && g_pMainFrame->GetSafeHwnd())
        g_pMainFrame->EnableWindow(enable);
}

void CShellUiPort::ShowStatusBar(bool show)
{
    if (g_pMainFrame && g_pMainFrame->GetSafeHwnd())
        g_pMainFrame->ShowStatusLine(show);
}

void CShellUiPort::SetModalRunning(bool running)
{
    CModalCounter::SetModalRunning(running);
}

bool CShellUiPort::IsModalRunning()
{
    return CModalCounter::IsModalRunning();
}

bool CShellUiPort::IsCloseRequested()
{
    return g_pMainFrame && g_pMainFrame->IsCloseRequested() != 0;
}

// --- the base library's box
// -----------------------------------------------------------------------------------------

namespace
{
// The base library's box types: the buttons in the low four bits, the picture in the next four.
enum : unsigned
{
    BOX_OK = 0x0,
    BOX_OK_CANCEL = 0x1,
    BOX_YES_NO_CANCEL = 0x3,
    BOX_YES_NO = 0x4,
    BOX_RETRY_CANCEL = 0x5,
    BOX_ICON_ERROR = 0x10,
    BOX_ICON_QUESTION = 0x20,
    BOX_ICON_WARNING = 0x30,
    BOX_ICON_INFORMATION = 0x40,
    BOX_DEFAULT_MASK = 0xF00, // which button Enter presses: 0 the first, 0x100 the second, ...
};

// The skinned box's three places, left to right: the Yes place, the OK place and the No place. A
// type puts its buttons there with their captions (empty: the place's own) and the id each returns.
struct BOX_BUTTON
{
    int bit;
    const char16_t* caption;
    int result;
};
struct BOX_LAYOUT
{
    std::vector<BOX_BUTTON> buttons;
    int closed; // the answer of a box ended without a button (a device disconnect)
};

BOX_LAYOUT LayoutOf(unsigned type)
{
    using M = CMessageDialog;
    switch (type & 0xF)
    {
    case BOX_OK_CANCEL:
        return {{{M::BUTTON_YES, u"OK", IDOK}, {M::BUTTON_NO, u"Cancel", IDCANCEL}}, IDCANCEL};
    case BOX_YES_NO_CANCEL:
        return {{{M::BUTTON_YES, nullptr, IDYES}, {M::BUTTON_OK, u"No", IDNO}, {M::BUTTON_NO, u"Cancel", IDCANCEL}},
                IDCANCEL};
    case BOX_YES_NO:
        return {{{M::BUTTON_YES, nullptr, IDYES}, {M::BUTTON_NO, nullptr, IDNO}}, IDNO};
    case BOX_RETRY_CANCEL:
        return {{{M::BUTTON_YES, u"Retry", IDRETRY}, {M::BUTTON_NO, u"Cancel", IDCANCEL}}, IDCANCEL};
    default:
        return {{{M::BUTTON_OK, nullptr, IDOK}}, IDOK};
    }
}

int SeverityOf(unsigned type)
{
    switch (type & 0xF0)
    {
    case BOX_ICON_ERROR:
        return CMessageDialog::SEVERITY_ERROR;
    case BOX_ICON_QUESTION:
        return CMessageDialog::SEVERITY_QUESTION;
    case BOX_ICON_WARNING:
        return CMessageDialog::SEVERITY_WARNING;
    case BOX_ICON_INFORMATION:
        return CMessageDialog::SEVERITY_INFO;
    default:
        return (type & 0xF) == BOX_OK ? CMessageDialog::SEVERITY_INFO : CMessageDialog::SEVERITY_QUESTION;
    }
}

} // namespace

int ShowPlatformMessageBox(const char16_t* text, const char16_t* caption, unsigned type)
{
    const std::u16string message = text != nullptr ? text : u"";
    const std::u16string title = caption != nullptr ? caption : u"";
    return OnUiThread(
        [&]
        {
            // Before the first window the box has no owner: it is centred on the screen, drawn as
            // every other box (the toolkit's own box would read as another program's).
            AfxEnsureUiApplication();
            CWnd* owner = BoxOwner();
            const BOX_LAYOUT layout = LayoutOf(type);
            int mask = 0;
            for (const BOX_BUTTON& button : layout.buttons)
                mask |= button.bit;
            CMessageDialog dialog(owner);
            Prepare(dialog, SeverityOf(type), title, message, mask, false);
            for (const BOX_BUTTON& button : layout.buttons)
            {
                if (button.caption != nullptr)
                    dialog.SetButtonText(button.bit, CString(CMainAppControl::TranslateText(button.caption)));
            }
            // The system's rule, not the skinned box's own: the first button unless the type names another.
            const size_t defaultIndex = (type & BOX_DEFAULT_MASK) >> 8;
            dialog.SetDefaultButton(layout.buttons[defaultIndex < layout.buttons.size() ? defaultIndex : 0].bit);
            const int pressed = int(dialog.DoModal());
            for (const BOX_BUTTON& button : layout.buttons)
            {
                if (button.bit == pressed)
                    return button.result;
            }
            return layout.closed;
        });
}
