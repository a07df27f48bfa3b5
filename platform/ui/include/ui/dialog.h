// Dialog templates declared in code, CDialog with modal and modeless use, and data exchange.
#pragma once

#include "ui/wnd.h"

#include <memory>
#include <string>
#include <vector>

// One control of a template: position and size in dialog units.
struct DIALOG_ITEM
{
    int id = 0;
    std::u16string
        className; // "Button", "Static", "Edit", "ComboBox", "msctls_progress32", or a custom class
    std::u16string text;
    int x = 0, y = 0, cx = 0, cy = 0;
    DWORD style = WS_CHILD | WS_VISIBLE;
    DWORD exStyle = 0;
};

struct DIALOG_TEMPLATE
{
    UINT id = 0;
    int cx = 0, cy = 0; // dialog units
    DWORD style = WS_POPUP;
    DWORD exStyle = 0;
    std::u16string caption;
    std::u16string fontFace = u"Microsoft Sans Serif";
    int fontPoints = 8;
    std::vector<DIALOG_ITEM> items;
};

// Dialog base units of the template font on this system: x 6, y 13 (pixels per 4 and 8 dialog units).
constexpr int DIALOG_BASE_UNIT_X = 6;
constexpr int DIALOG_BASE_UNIT_Y = 13;
inline int DluToPixelsX(int dlu)
{
    return MulDiv(dlu, DIALOG_BASE_UNIT_X, 4);
}
inline int DluToPixelsY(int dlu)
{
    return MulDiv(dlu, DIALOG_BASE_UNIT_Y, 8);
}

// The process-wide table of templates; a template registered again under its id replaces the old one.
void RegisterDialogTemplate(DIALOG_TEMPLATE tmpl);
const DIALOG_TEMPLATE* FindDialogTemplate(UINT id);

// Registers a template at static-initialisation time, next to the window class that uses it.
struct DialogTemplateRegistrar
{
    explicit DialogTemplateRegistrar(DIALOG_TEMPLATE tmpl) { RegisterDialogTemplate(std::move(tmpl)); }
};

// A loaded template, for measuring.
class CDialogTemplate
{
public:
    CDialogTemplate() = default;
    // False when no template has the id.
    BOOL Load(UINT id);
    // Template size in pixels; false when nothing is loaded.
    BOOL GetSizeInPixels(SIZE* size) const;
    const DIALOG_TEMPLATE* Get() const { return m_tmpl; }

private:
    const DIALOG_TEMPLATE* m_tmpl = nullptr;
};

// Makes the template's controls as children of parent (each of its class: CButton, CStatic, CEdit,
// CComboBox, CProgressCtrl, CScrollBar, else CWnd), in pixels, with the font; returns the default button id.
UINT CreateTemplateItems(const DIALOG_TEMPLATE& tmpl, CWnd* parent, class CFont* font,
                         std::vector<std::unique_ptr<CWnd>>& items);

class CDataExchange
{
public:
    CDataExchange(CWnd* dlg, BOOL saveAndValidate) : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dlg) {}
    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;
};
// Binds a window object to the template control with the id (once); nothing happens when there is none.
void DDX_Control(CDataExchange* dx, int id, CWnd& control);
void DDX_Text(CDataExchange* dx, int id, CString& value);
void DDX_Check(CDataExchange* dx, int id, int& value);

class CDialog : public CWnd
{
    DECLARE_DYNAMIC(CDialog)
public:
    CDialog();
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    ~CDialog() override;

    // Runs the dialog in a nested loop (timers keep running) until EndDialog; returns its value, -1 on
    // failure.
    virtual INT_PTR DoModal();
    // Modeless: builds the window from the template; visible when the template's style says so.
    using CWnd::Create;
    virtual BOOL Create(UINT templateId, CWnd* parent = nullptr);
    void EndDialog(int result);
    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    void SetDefID(UINT id) { m_defId = id; }
    UINT GetDefID() const { return m_defId; }
    UINT GetTemplateId() const { return m_nIDHelp; }
    BOOL IsModal() const { return m_modal; }
    // Enter and Escape as dialog keys; true when the message was a dialog key and was used.
    BOOL IsDialogMessage(MSG* msg);
    BOOL PreTranslateMessage(MSG* msg) override;

    // Drops the placeholder object of a template control after another object took over its window.
    void ForgetTemplateItem(CWnd* item);

protected:
    BOOL CreateFromTemplate(CWnd* parent, bool modal);
    void PostNcDestroy() override {}
    // WM_CLOSE of a dialog is Cancel.
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    UINT m_nIDHelp = 0;
    CWnd* m_pParentWnd = nullptr;

private:
    std::vector<std::unique_ptr<CWnd>> m_items;
    std::unique_ptr<class CFont> m_templateFont;
    struct Loop;
    Loop* m_loop = nullptr;
    int m_result = -1;
    bool m_ended = false;
    bool m_modal = false;
    UINT m_defId = IDOK;

    DECLARE_MESSAGE_MAP()
};
