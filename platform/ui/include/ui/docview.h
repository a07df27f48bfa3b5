// Document and view basics: CDocument, CView, CFormView, CFrameWnd and the create context.
#pragma once

#include "ui/dialog.h"
#include "ui/gdi.h"

#include <list>

class CDocument;
class CView;
class CFrameWnd;

// What a frame or splitter needs to make a view: its class and the document it shows.
struct CCreateContext
{
    const CRuntimeClass* m_pNewViewClass = nullptr;
    CDocument* m_pCurrentDoc = nullptr;
    void* m_pNewDocTemplate = nullptr;
    CView* m_pLastView = nullptr;
    CFrameWnd* m_pCurrentFrame = nullptr;
};

using POSITION = void*;

class CDocument : public CCmdTarget
{
    DECLARE_DYNAMIC(CDocument)
public:
    ~CDocument() override;
    virtual BOOL OnNewDocument() { return TRUE; }
    void SetTitle(LPCTSTR title) { m_strTitle = CString(title); }
    const CString& GetTitle() const { return m_strTitle; }
    void AddView(CView* view);
    void RemoveView(CView* view);
    POSITION GetFirstViewPosition() const;
    CView* GetNextView(POSITION& pos) const;
    // Calls OnUpdate on every view but the sender.
    void UpdateAllViews(CView* sender, LPARAM hint = 0, CObject* hintObject = nullptr);

protected:
    CString m_strTitle;

private:
    std::vector<CView*> m_views;
};

class CView : public CWnd
{
    DECLARE_DYNAMIC(CView)
public:
    ~CView() override;
    CDocument* GetDocument() const { return m_pDocument; }
    virtual void OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }
    virtual void OnUpdate(CView* sender, LPARAM hint, CObject* hintObject) { Invalidate(); }
    virtual void OnDraw(CDC* dc) {}
    CFrameWnd* GetParentFrame() const;
    BOOL Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                CCreateContext* context = nullptr) override;

protected:
    void OnPaint();
    int OnCreate(LPCREATESTRUCT cs);
    void OnDestroy();
    LRESULT OnInitialUpdateMessage(WPARAM, LPARAM);
    // Views made by the layer from run-time classes live on the heap and end with their window.
    void PostNcDestroy() override { delete this; }
    CDocument* m_pDocument = nullptr;
    CCreateContext* m_pCreateContext = nullptr;
    friend class CDocument;

    DECLARE_MESSAGE_MAP()
};

// A view built from a dialog template.
class CFormView : public CView
{
    DECLARE_DYNAMIC(CFormView)
public:
    explicit CFormView(UINT templateId);
    BOOL Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                CCreateContext* context = nullptr) override;
    UINT GetTemplateId() const { return m_templateId; }
    CScrollBar* GetScrollBarCtrl(int bar) const override;
    void OnInitialUpdate() override;

protected:
    UINT m_templateId;

private:
    std::vector<std::unique_ptr<CWnd>> m_items;
    std::unique_ptr<CFont> m_font;
};

class CFrameWnd : public CWnd
{
    DECLARE_DYNAMIC(CFrameWnd)
public:
    CView* GetActiveView() const { return m_pActiveView; }
    void SetActiveView(CView* view, BOOL notify = TRUE);
    CDocument* GetActiveDocument() const { return m_pActiveView ? m_pActiveView->GetDocument() : nullptr; }
    const CString& GetTitle() const { return m_strTitle; }
    void SetTitle(LPCTSTR title) { m_strTitle = CString(title); }
    // A view of the context's class as a child of parent (this frame when null), sent WM_INITIALUPDATE by the
    // caller.
    CWnd* CreateView(CCreateContext* context, UINT id = 0xE900, CWnd* parent = nullptr);
    virtual void RecalcLayout(BOOL notify = TRUE) {}
    // Commands go to the active view, then the frame, then the document.
    BOOL OnCmdMsg(UINT nID, int nCode) override;

protected:
    void PostNcDestroy() override {}
    CView* m_pActiveView = nullptr;
    CString m_strTitle;
};

enum : UINT
{
    AFX_IDW_PANE_FIRST = 0xE900,
    AFX_IDW_DIALOGBAR = 0xE805,
};
