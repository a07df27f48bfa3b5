/*
 * Turns registered dialog templates into windows with child controls and runs them as modal or
 * modeless dialogs. Create and DoModal both go through CreateFromTemplate, which makes a hidden
 * window, sets its font, adds the items and then calls OnInitDialog. The DDX functions move data
 * between controls and variables in the direction given by m_bSaveAndValidate. EndDialog records
 * the result and stops the nested event loop in which DoModal waits. A template has to be
 * registered before a dialog asks for its id.
 */
#include "ui/dialog.h"
#include "bridge.h"
#include "ui/controls.h"
#include "ui/gdi.h"
#include "ui/kit.h"
#include "ui/richedit.h"

#include <QAbstractButton>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

#include <map>
#include <mutex>

namespace
{
std::mutex g_templatesLock;
// The map is built on first use, so a registration made during static initialisation finds it
// ready. Callers hold g_templatesLock while they touch it.
std::map<UINT, DIALOG_TEMPLATE>& Templates()
{
    static std::map<UINT, DIALOG_TEMPLATE> t;
    return t;
}

// The C++ type matters to later casts: CFormView::GetScrollBarCtrl, for example, finds a bar only
// if it was made as a CScrollBar. Names must match exactly, and any other class gets a plain CWnd.
std::unique_ptr<CWnd> MakeItemObject(const std::u16string& cls)
{
    if (cls == u"Button")
        return std::make_unique<CButton>();
    if (cls == u"Static")
        return std::make_unique<CStatic>();
    if (cls == u"Edit")
        return std::make_unique<CEdit>();
    if (cls == u"ComboBox")
        return std::make_unique<CComboBox>();
    if (cls == u"msctls_progress32")
        return std::make_unique<CProgressCtrl>();
    if (cls == u"ScrollBar")
        return std::make_unique<CScrollBar>();
    if (cls == u"RichEdit20W" || cls == u"RichEdit20A")
        return std::make_unique<CRichEditCtrl>();
    return std::make_unique<CWnd>();
}
} // namespace

// Returns the id of the default push button, or 0 if there is none; with several, the last one
// wins. The created objects are owned by the items vector.
UINT CreateTemplateItems(const DIALOG_TEMPLATE& t, CWnd* parent, CFont* font,
                         std::vector<std::unique_ptr<CWnd>>& items)
{
    UINT defId = 0;
    for (const DIALOG_ITEM& item : t.items)
    {
        std::unique_ptr<CWnd> w = MakeItemObject(item.className);
        CRect r(DluToPixelsX(item.x), DluToPixelsY(item.y), 0, 0);
        // The size is converted by itself and not as the difference of two converted edges, so
        // items of equal template size stay equal in pixels wherever they sit.
        r.right = r.left + DluToPixelsX(item.cx);
        r.bottom = r.top + DluToPixelsY(item.cy);
        // An item whose window cannot be created is dropped and its object freed, and the
        // remaining items are still made.
        if (!w->CreateEx(item.exStyle, item.className.c_str(), item.text.c_str(), item.style | WS_CHILD, r,
                         parent, UINT(item.id)))
            continue;
        if (font)
            w->SetFont(font, FALSE);
        // The class has to be checked too, because the same low style bits mean other things
        // elsewhere: the value 1 is a default button for a Button but centred text for an Edit or
        // a Static.
        if ((item.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON && item.className == u"Button")
            defId = UINT(item.id);
        items.push_back(std::move(w));
    }
    return defId;
}

void RegisterDialogTemplate(DIALOG_TEMPLATE tmpl)
{
    std::lock_guard lock(g_templatesLock);
    UINT id = tmpl.id;
    Templates()[id] = std::move(tmpl);
}

// The pointer is used after the lock is released. Map entries do not move, so registering other
// ids leaves it valid, but registering the same id again overwrites the template it points to.
const DIALOG_TEMPLATE* FindDialogTemplate(UINT id)
{
    std::lock_guard lock(g_templatesLock);
    auto it = Templates().find(id);
    return it == Templates().end() ? nullptr : &it->second;
}

BOOL CDialogTemplate::Load(UINT id)
{
    // An unknown id also clears a template loaded earlier, and GetSizeInPixels then fails.
    m_tmpl = FindDialogTemplate(id);
    return m_tmpl != nullptr;
}

BOOL CDialogTemplate::GetSizeInPixels(SIZE* size) const
{
    if (!m_tmpl || !size)
        return FALSE;
    size->cx = DluToPixelsX(m_tmpl->cx);
    size->cy = DluToPixelsY(m_tmpl->cy);
    return TRUE;
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control)
{
    // A control that already has a window is left alone, so repeated data exchanges attach it only
    // once.
    if (!dx || !dx->m_pDlgWnd || control.GetSafeHwnd())
        return;
    control.SubclassDlgItem(UINT(id), dx->m_pDlgWnd);
}

// Saving copies the window's text into the value; otherwise the value is written to the window. If
// the item does not exist, the value keeps what it had.
void DDX_Text(CDataExchange* dx, int id, CString& value)
{
    CWnd* item = dx && dx->m_pDlgWnd ? dx->m_pDlgWnd->GetDlgItem(id) : nullptr;
    if (!item)
        return;
    if (dx->m_bSaveAndValidate)
        item->GetWindowText(value);
    else
        item->SetWindowText(value);
}

void DDX_Check(CDataExchange* dx, int id, int& value)
{
    CWnd* item = dx && dx->m_pDlgWnd ? dx->m_pDlgWnd->GetDlgItem(id) : nullptr;
    if (!item)
        return;
    // The value is the button's raw check state, 0 for clear and 1 for checked.
    if (dx->m_bSaveAndValidate)
        value = int(item->SendMessage(BM_GETCHECK));
    else
        item->SendMessage(BM_SETCHECK, WPARAM(value));
}

// ---------------------------------------------------------------- CDialog

IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, OnOK)
ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

struct CDialog::Loop
{
    // This lives on DoModal's stack, and m_loop points to it only while the loop runs.
    QEventLoop loop;
};

CDialog::CDialog() = default;
CDialog::CDialog(UINT templateId, CWnd* parent) : m_nIDHelp(templateId), m_pParentWnd(parent) {}
CDialog::~CDialog()
{
    // The window is destroyed here, while the item objects and the template font are still alive.
    if (GetSafeHwnd())
        DestroyWindow();
}

BOOL CDialog::CreateFromTemplate(CWnd* parent, bool modal)
{
    const DIALOG_TEMPLATE* t = FindDialogTemplate(m_nIDHelp);
    if (!t || GetSafeHwnd())
        return FALSE;
    m_items.clear();
    const int width = DluToPixelsX(t->cx), height = DluToPixelsY(t->cy);
    DWORD style = t->style;
    // A modal dialog is always a top-level popup, even if its template describes a child window.
    if (modal)
        style = (style & ~WS_CHILD) | WS_POPUP;
    CRect rect(0, 0, width, height);
    if (!(style & WS_CHILD))
    {
        // Centred on the owner, or on the screen without one.
        CRect around;
        if (parent && parent->GetSafeHwnd())
            parent->GetTopLevelParent()->GetWindowRect(&around);
        else if (QScreen* s = QGuiApplication::primaryScreen())
            around = ui_detail::FromQRect(s->availableGeometry());
        // Half of the spare room goes on each side: an owner at 100 with width 800 places a dialog
        // 300 wide at 350.
        rect.OffsetRect(around.left + (around.Width() - width) / 2,
                        around.top + (around.Height() - height) / 2);
    }
    // WS_VISIBLE is held back so that the window does not appear before its controls exist and
    // OnInitDialog has filled them. Create and DoModal show it afterwards.
    if (!CreateEx(t->exStyle, u"#32770", t->caption.c_str(), style & ~WS_VISIBLE, rect, parent, 0))
        return FALSE;
    m_templateFont = std::make_unique<CFont>();
    // Point size at 96 dpi: 8 pt is a cell of 11 pixels.
    m_templateFont->CreatePointFont(t->fontPoints * 10, t->fontFace.c_str());
    CWnd::SetFont(m_templateFont.get(), FALSE);
    if (UINT def = CreateTemplateItems(*t, this, m_templateFont.get(), m_items))
        m_defId = def;
    // FALSE from OnInitDialog means only that the focus is not to be set here; creation still
    // succeeds as long as the window exists. The handle is checked because the handler may have
    // destroyed the window.
    if (!OnInitDialog() || !GetSafeHwnd())
        return GetSafeHwnd() != nullptr;
    // TRUE from OnInitDialog gives the focus to the first control that takes it.
    for (auto& item : m_items)
        if (item->GetSafeHwnd() && (item->GetStyle() & WS_TABSTOP) && item->IsWindowEnabled())
        {
            item->SetFocus();
            break;
        }
    return TRUE;
}

// Erasing the entry deletes the object, so the caller must not use the pointer afterwards. An item
// that is not in the list is ignored.
void CDialog::ForgetTemplateItem(CWnd* item)
{
    for (auto it = m_items.begin(); it != m_items.end(); ++it)
        if (it->get() == item)
        {
            m_items.erase(it);
            return;
        }
}

BOOL CDialog::Create(UINT templateId, CWnd* parent)
{
    m_nIDHelp = templateId;
    m_pParentWnd = parent;
    m_modal = false;
    if (!CreateFromTemplate(parent, false))
        return FALSE;
    const DIALOG_TEMPLATE* t = FindDialogTemplate(templateId);
    // CreateFromTemplate took the visible style away, so the template's wish is carried out here.
    // Without it the caller has to show the dialog.
    if (t && (t->style & WS_VISIBLE) && GetSafeHwnd())
        ShowWindow(SW_SHOW);
    return GetSafeHwnd() != nullptr;
}

INT_PTR CDialog::DoModal()
{
    // A quit already posted ends the modal loop before it starts, as it would in a message loop.
    if (IsQuitPending() || GetSafeHwnd())
        return -1;
    CWnd* owner = m_pParentWnd ? m_pParentWnd->GetTopLevelParent() : AfxGetMainWnd();
    if (owner && !owner->GetSafeHwnd())
        owner = nullptr;
    // These are reset before the window is made, because OnInitDialog may already call EndDialog;
    // m_ended then keeps the loop from starting and m_result holds its answer.
    m_ended = false;
    m_result = -1;
    m_modal = true;
    // The owner may be destroyed while the dialog runs, so its handle is kept and looked up again
    // later instead of trusting the pointer. An owner that was disabled beforehand stays disabled.
    HWND ownerHandle = owner ? owner->GetSafeHwnd() : nullptr;
    const bool ownerWasEnabled = owner && owner->IsWindowEnabled();
    if (owner)
        owner->EnableWindow(FALSE);
    if (!CreateFromTemplate(owner, true))
    {
        if (CWnd* o = CWnd::FromHandle(ownerHandle); o && ownerWasEnabled)
            o->EnableWindow(TRUE);
        m_modal = false;
        return -1;
    }
    if (!m_ended && GetSafeHwnd())
    {
        ShowWindow(SW_SHOW);
        SetActiveWindow();
    }
    // Showing it may already have ended it (a quit before the loop starts would be lost).
    if (!m_ended && GetSafeHwnd())
    {
        Loop loop;
        m_loop = &loop;
        // A dialog whose window is destroyed without EndDialog still ends its loop.
        QObject::connect(ui_qt::WidgetOf(this), &QObject::destroyed, &loop.loop, &QEventLoop::quit);
        ui_detail::RunLoop(loop.loop);
        m_loop = nullptr;
    }
    // The owner comes back before the dialog goes, so activation returns to it.
    if (CWnd* o = CWnd::FromHandle(ownerHandle); o && ownerWasEnabled)
        o->EnableWindow(TRUE);
    if (GetSafeHwnd())
    {
        ShowWindow(SW_HIDE);
        DestroyWindow();
    }
    m_items.clear();
    m_modal = false;
    return m_result;
}

// This may be called before the loop exists, in which case m_ended alone tells DoModal not to
// start it. A modeless dialog is only hidden, and its window remains until something destroys it.
void CDialog::EndDialog(int result)
{
    m_result = result;
    m_ended = true;
    if (m_loop)
        m_loop->loop.quit();
    else if (!m_modal && GetSafeHwnd())
        ShowWindow(SW_HIDE);
}

BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK()
{
    // If the exchange fails, the dialog stays open with the user's input.
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

LRESULT CDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Closing the window is sent as the Cancel command, so it takes the same path as the Cancel
    // button and reaches an overriding handler.
    if (message == WM_CLOSE)
    {
        SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return 0;
    }
    if (message == WM_ERASEBKGND && wParam)
    {
        // Dialog backgrounds come from the visual manager.
        CRect client;
        GetClientRect(&client);
        if (CBCGPVisualManager::GetInstance()->OnFillDialog(reinterpret_cast<CDC*>(wParam), this, client))
            return 1;
    }
    return CWnd::DefWindowProc(message, wParam, lParam);
}

// Only Escape and Enter are handled, and only when the key was meant for this dialog or a window
// inside it. TRUE means the key is used up and must not be dispatched.
BOOL CDialog::IsDialogMessage(MSG* msg)
{
    if (!msg || msg->message != WM_KEYDOWN || !GetSafeHwnd())
        return FALSE;
    CWnd* target = CWnd::FromHandle(msg->hwnd);
    if (!target || (target != this && !IsChild(target)))
        return FALSE;
    if (msg->wParam == VK_ESCAPE)
    {
        SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return TRUE;
    }
    if (msg->wParam != VK_RETURN)
        return FALSE;
    // A multi-line edit that wants Enter keeps it for a new line. The widget type is checked as
    // well because these style bits have other meanings in other window classes.
    if (target != this && (target->GetStyle() & ES_WANTRETURN) && (target->GetStyle() & ES_MULTILINE) &&
        qobject_cast<QPlainTextEdit*>(ui_qt::WidgetOf(target)))
        return FALSE;
    UINT id = m_defId;
    HWND from = nullptr;
    // Enter on a focused push button presses that button.
    if (target != this && qobject_cast<QPushButton*>(ui_qt::WidgetOf(target)))
    {
        id = UINT(target->GetDlgCtrlID());
        from = target->GetSafeHwnd();
    }
    else if (CWnd* def = GetDlgItem(int(id)))
    {
        // A disabled default button swallows Enter, so its command cannot be triggered from the
        // keyboard.
        if (!def->IsWindowEnabled())
            return TRUE;
        from = def->GetSafeHwnd();
    }
    SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(from));
    return TRUE;
}

BOOL CDialog::PreTranslateMessage(MSG* msg)
{
    if (msg->message == WM_KEYDOWN && IsDialogMessage(msg))
        return TRUE;
    return CWnd::PreTranslateMessage(msg);
}
