/*
 * Links documents, views and frame windows, and routes updates and commands between them. A
 * document and its views point at each other; AddView and RemoveView change both sides together,
 * and the destructor on either side breaks the link. A view made with a create context joins its
 * document while its window is being created. A frame offers commands to its active view first,
 * then to itself, then to the document.
 */
#include "ui/docview.h"
#include "bridge.h"
#include "ui/controls.h"

IMPLEMENT_DYNAMIC(CDocument, CCmdTarget)
IMPLEMENT_DYNAMIC(CView, CWnd)
IMPLEMENT_DYNAMIC(CFormView, CView)
IMPLEMENT_DYNAMIC(CFrameWnd, CWnd)

// ---------------------------------------------------------------- CDocument

CDocument::~CDocument()
{
    // Views are not deleted with the document. Clearing their pointer keeps a view destroyed later
    // from calling RemoveView on a document that is gone.
    for (CView* v : m_views)
        v->m_pDocument = nullptr;
}

void CDocument::AddView(CView* view)
{
    // A view is listed once however often it is added, so UpdateAllViews does not call it twice.
    if (view && std::find(m_views.begin(), m_views.end(), view) == m_views.end())
    {
        m_views.push_back(view);
        view->m_pDocument = this;
    }
}

void CDocument::RemoveView(CView* view)
{
    auto it = std::find(m_views.begin(), m_views.end(), view);
    if (it != m_views.end())
    {
        m_views.erase(it);
        view->m_pDocument = nullptr;
    }
}

// A position is the index of the next view plus one; null ends the walk.
POSITION CDocument::GetFirstViewPosition() const
{
    return m_views.empty() ? nullptr : reinterpret_cast<POSITION>(std::uintptr_t(1));
}

CView* CDocument::GetNextView(POSITION& pos) const
{
    auto i = reinterpret_cast<std::uintptr_t>(pos);
    // A position past the end, as after views were removed during the walk, ends it. With two
    // views the positions run 1, 2, null.
    if (i == 0 || i > m_views.size())
    {
        pos = nullptr;
        return nullptr;
    }
    CView* v = m_views[i - 1];
    pos = i < m_views.size() ? reinterpret_cast<POSITION>(i + 1) : nullptr;
    return v;
}

void CDocument::UpdateAllViews(CView* sender, LPARAM hint, CObject* hintObject)
{
    // The loop runs over a copy because OnUpdate may add or remove views, which would invalidate
    // iterators into m_views. A null sender updates every view.
    std::vector<CView*> views = m_views;
    for (CView* v : views)
        if (v != sender)
            v->OnUpdate(sender, hint, hintObject);
}

// ---------------------------------------------------------------- CView

BEGIN_MESSAGE_MAP(CView, CWnd)
ON_WM_PAINT()
ON_WM_CREATE()
ON_WM_DESTROY()
ON_MESSAGE(WM_INITIALUPDATE, OnInitialUpdateMessage)
END_MESSAGE_MAP()

CView::~CView()
{
    if (m_pDocument)
        m_pDocument->RemoveView(this);
}

BOOL CView::Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                   UINT id, CCreateContext* context)
{
    // The context is held only during creation, when OnCreate reads it, so the caller may keep it
    // on the stack.
    m_pCreateContext = context;
    BOOL ok = CWnd::Create(className, windowName, style, rect, parent, id, context);
    m_pCreateContext = nullptr;
    return ok;
}

int CView::OnCreate(LPCREATESTRUCT)
{
    if (m_pCreateContext && m_pCreateContext->m_pCurrentDoc)
        m_pCreateContext->m_pCurrentDoc->AddView(this);
    return 0;
}

void CView::OnDestroy()
{
    // The frame has to forget the view now, or it would go on sending commands to a destroyed one.
    if (CFrameWnd* f = GetParentFrame(); f && f->GetActiveView() == this)
        f->SetActiveView(nullptr, FALSE);
}

void CView::OnPaint()
{
    CPaintDC dc(this);
    OnDraw(&dc);
}

LRESULT CView::OnInitialUpdateMessage(WPARAM, LPARAM)
{
    OnInitialUpdate();
    return 0;
}

// Walks up through any number of parents, so a view nested inside other windows still finds the
// nearest frame.
CFrameWnd* CView::GetParentFrame() const
{
    for (CWnd* p = GetParent(); p; p = p->GetParent())
        if (auto* f = dynamic_cast<CFrameWnd*>(p))
            return f;
    return nullptr;
}

// ---------------------------------------------------------------- CFormView

CFormView::CFormView(UINT templateId) : m_templateId(templateId) {}

BOOL CFormView::Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                       UINT id, CCreateContext* context)
{
    if (!CView::Create(className, windowName, style | WS_CHILD, rect, parent, id, context))
        return FALSE;
    // The form's controls come from its template.
    if (const DIALOG_TEMPLATE* t = FindDialogTemplate(m_templateId))
    {
        // The font is a member so that it lasts as long as the controls using it. CreatePointFont
        // takes tenths of a point, so 8 points are passed as 80. Without a registered template the
        // view is created with no controls.
        m_font = std::make_unique<CFont>();
        m_font->CreatePointFont(t->fontPoints * 10, t->fontFace.c_str());
        SetFont(m_font.get(), FALSE);
        CreateTemplateItems(*t, this, m_font.get(), m_items);
    }
    return TRUE;
}

void CFormView::OnInitialUpdate()
{
    // The controls are filled first, so they already show the data when the base class runs its
    // part.
    UpdateData(FALSE);
    CView::OnInitialUpdate();
}

CScrollBar* CFormView::GetScrollBarCtrl(int bar) const
{
    // Another kind of window at the id is no scroll bar.
    return dynamic_cast<CScrollBar*>(GetDlgItem(bar == SB_VERT ? 22 : 23));
}

// ---------------------------------------------------------------- CFrameWnd

void CFrameWnd::SetActiveView(CView* view, BOOL)
{
    // Null is allowed and leaves the frame with no active view, as CView::OnDestroy needs.
    m_pActiveView = view;
    if (view && view->GetSafeHwnd())
        view->SetFocus();
}

CWnd* CFrameWnd::CreateView(CCreateContext* context, UINT id, CWnd* parent)
{
    if (!context || !context->m_pNewViewClass)
        return nullptr;
    CObject* obj = context->m_pNewViewClass->CreateObject();
    auto* wnd = dynamic_cast<CWnd*>(obj);
    // A class that creates something other than a window is no use as a view, so the object is
    // freed and the call fails.
    if (!wnd)
    {
        delete obj;
        return nullptr;
    }
    // The token is taken before Create, because a failed creation may already have deleted the
    // object, and by then wnd itself could not be asked.
    std::weak_ptr<int> alive = wnd->LifeToken();
    if (!wnd->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), parent ? parent : this, id,
                     context))
    {
        // A view whose window never came up has not ended itself; free it here.
        if (!alive.expired())
            delete wnd;
        return nullptr;
    }
    return wnd;
}

BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode)
{
    // The first handler to return TRUE ends the search, so a view can take over a command that the
    // frame or document also handles.
    if (m_pActiveView && m_pActiveView->OnCmdMsg(nID, nCode))
        return TRUE;
    if (CWnd::OnCmdMsg(nID, nCode))
        return TRUE;
    if (CDocument* doc = GetActiveDocument())
        return doc->OnCmdMsg(nID, nCode);
    return FALSE;
}
