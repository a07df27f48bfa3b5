/*
 * Checks the document/view layer: classes found by name and created at run time, views built by a
 * frame from a creation context, command routing, and a form's scroll bars. The context links a
 * view class to a document; CreateView makes the view, adds it to that document's list and parents
 * it to the frame. Views live on the heap and go away with their windows, which a static instance
 * count makes visible.
 */
#include "ui_test_support.h"

namespace
{
class CMainDoc : public CDocument
{
    DECLARE_DYNCREATE(CMainDoc)
public:
    int commands = 0;

protected:
    void OnShowHistory() { ++commands; }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CMainDoc, CDocument)
BEGIN_MESSAGE_MAP(CMainDoc, CDocument)
ON_COMMAND(33016, OnShowHistory)
END_MESSAGE_MAP()

class CPageView : public CView
{
    DECLARE_DYNCREATE(CPageView)
public:
    // Counts instances of derived classes too, as their construction runs this constructor. A test
    // expects exactly 1, so views made by earlier tests must be gone by then.
    static int alive;
    int initialUpdates = 0;
    int draws = 0;
    CPageView() { ++alive; }
    ~CPageView() override { --alive; }
    void OnInitialUpdate() override { ++initialUpdates; }
    void OnDraw(CDC* dc) override
    {
        ++draws;
        CRect r;
        GetClientRect(&r);
        dc->FillSolidRect(&r, RGB(10, 20, 30));
    }
};
int CPageView::alive = 0;
IMPLEMENT_DYNCREATE(CPageView, CView)

class CSpecialView : public CPageView
{
    DECLARE_DYNCREATE(CSpecialView)
};
IMPLEMENT_DYNCREATE(CSpecialView, CPageView)

class DocView : public UiTest
{
};
} // namespace

TEST_F(DocView, RunTimeClassesAnswerKindOfAndCreateByName)
{
    // Lookup by name must yield the same object as RUNTIME_CLASS, since classes are compared by
    // address.
    const CRuntimeClass* rc = CRuntimeClass::FromName("CSpecialView");
    ASSERT_EQ(RUNTIME_CLASS(CSpecialView), rc);
    EXPECT_TRUE(rc->IsDerivedFrom(RUNTIME_CLASS(CView)));
    EXPECT_FALSE(RUNTIME_CLASS(CView)->IsDerivedFrom(rc));
    // This view never gets a window that could end it, so the test has to own it.
    std::unique_ptr<CObject> obj(rc->CreateObject());
    ASSERT_NE(nullptr, obj);
    EXPECT_TRUE(obj->IsKindOf(RUNTIME_CLASS(CPageView)));
    EXPECT_TRUE(obj->IsKindOf(RUNTIME_CLASS(CWnd)));
    EXPECT_FALSE(obj->IsKindOf(RUNTIME_CLASS(CFrameWnd)));
    EXPECT_EQ(nullptr, RUNTIME_CLASS(CWnd)->CreateObject()); // not dynamically creatable
    EXPECT_EQ(nullptr, CRuntimeClass::FromName("NoSuchClass"));
}

TEST_F(DocView, FrameCreatesViewsFromContextsAndRoutesCommands)
{
    CMainDoc doc;
    CFrameWnd frame;
    ASSERT_TRUE(
        frame.CreateEx(0, u"Frame", u"frame", WS_POPUP | WS_VISIBLE, CRect(0, 0, 400, 300), nullptr, 0));
    CCreateContext ctx;
    ctx.m_pNewViewClass = RUNTIME_CLASS(CPageView);
    ctx.m_pCurrentDoc = &doc;
    auto* view = dynamic_cast<CPageView*>(frame.CreateView(&ctx, AFX_IDW_PANE_FIRST));
    ASSERT_NE(nullptr, view);
    EXPECT_EQ(1, CPageView::alive);
    EXPECT_EQ(&doc, view->GetDocument());
    EXPECT_EQ(&frame, view->GetParentFrame());
    EXPECT_EQ(view, frame.GetDlgItem(AFX_IDW_PANE_FIRST));
    // The count is 1 after this message, so CreateView does not send the initial update itself;
    // the caller has to.
    view->SendMessage(WM_INITIALUPDATE);
    EXPECT_EQ(1, view->initialUpdates);
    // GetNextView moves pos on as it returns a view, and leaves it null after the last one.
    POSITION pos = doc.GetFirstViewPosition();
    EXPECT_EQ(view, doc.GetNextView(pos));
    EXPECT_EQ(nullptr, pos);

    // Makes the view, and through it the document, part of the frame's command route.
    frame.SetActiveView(view);
    EXPECT_EQ(view, frame.GetActiveView());
    EXPECT_EQ(&doc, frame.GetActiveDocument());
    // A command nobody in the view or frame handles reaches the document.
    frame.SendMessage(WM_COMMAND, MAKEWPARAM(33016, 0), 0);
    EXPECT_EQ(1, doc.commands);

    // Grabbing the frame renders its children as well, which forces OnDraw. Pixel 10,10 lies
    // inside the 50 x 40 view.
    view->MoveWindow(0, 0, 50, 40);
    QImage shot = ui_qt::WidgetOf(&frame)->grab().toImage();
    EXPECT_GT(view->draws, 0);
    EXPECT_EQ(QColor(10, 20, 30), shot.pixelColor(10, 10));

    // Views end with their window; the document forgets them.
    view->DestroyWindow();
    // The view object is deleted by now, so its pointer must not be used; the count, the frame and
    // the document are asked instead.
    EXPECT_EQ(0, CPageView::alive);
    EXPECT_EQ(nullptr, frame.GetActiveView());
    EXPECT_EQ(nullptr, doc.GetFirstViewPosition());
}

TEST_F(DocView, FormScrollBarsAreTheTemplatesScrollBarItems)
{
    // Id 22 holds something other than a scroll bar here; it must not come back as one.
    RegisterDialogTemplate({9601,
                            100,
                            60,
                            WS_CHILD,
                            0,
                            u"",
                            u"Microsoft Sans Serif",
                            8,
                            {{22, u"Static", u"not a bar", 0, 0, 40, 10, WS_CHILD | WS_VISIBLE},
                             {23, u"ScrollBar", u"", 0, 50, 100, 10, WS_CHILD | WS_VISIBLE | SBS_HORZ}}});
    auto top = MakeTopWindow();
    auto* form = new CFormView(9601);
    ASSERT_TRUE(form->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 120), top.get(), 1));
    // The vertical bar is looked up under id 22, the horizontal under 23. A static at 22 gives
    // null, not a wrongly cast pointer.
    EXPECT_EQ(nullptr, form->GetScrollBarCtrl(SB_VERT));
    CScrollBar* horz = form->GetScrollBarCtrl(SB_HORZ);
    ASSERT_NE(nullptr, horz);
    EXPECT_EQ(form->GetDlgItem(23), horz);
    horz->SetScrollRange(0, 10);
    horz->SetScrollPos(4);
    EXPECT_EQ(4, horz->GetScrollPos());
    // This deletes the form as well, so there is no delete to match the new above.
    form->DestroyWindow();
}
