/*
 * Lays out and paints the simple updates page and passes its commands and timers to the
 * controller. The nested VIEW_PART is what the controller talks to: it maps logical items to
 * dialog items, sets timers on the window and keeps the title translatable. OnInitialUpdate
 * registers the controls and lays them out before it starts the controller, and marks the view as
 * initialized last. The panel behind the message is no control's own drawing; GetBackgroundDC
 * paints it into the page background. Skin values are read again by ApplySkin when the skin is
 * reapplied.
 */
#include "pages/simple_updates/updates_simple_view.h"

#include <iterator>

#include "baselib/debugtools/assert.h"
#include "controls/skin_values.h"
#include "pages/framework/framework_statics.h"
#include "pages/framework/page_factory.h"
#include "pages/simple_updates/updates_simple_control.h"
#include "shell/main_app_control.h"
#include "skin/skin_resources.h"
#include "ui/dialog.h"

namespace
{
// Sizes are in dialog units. The buttons line up with the picture area: More starts at its left
// edge, 58, and Install ends at 316 + 112 = 428, which is the picture's right edge, 58 + 370. The
// message lies inside that area. The registrar is a static object, so the template is registered
// before the page is first created.
const DialogTemplateRegistrar s_template(
    {CUpdatesSimpleView::IDD,
     488,
     356,
     WS_CHILD,
     0,
     u"",
     u"MS Shell Dlg",
     8,
     {
         {CUpdatesSimpleView::IDC_PICTURE, u"Static", u"", 58, 96, 370, 184, WS_CHILD | SS_OWNERDRAW},
         {CUpdatesSimpleView::IDC_MESSAGE, u"Static", u"", 92, 111, 302, 156, WS_CHILD | WS_VISIBLE},
         {CUpdatesSimpleView::IDC_BUSY, u"Static", u"", 213, 133, 61, 49, WS_CHILD | SS_OWNERDRAW},
         {CUpdatesSimpleView::IDC_MORE, u"Button", u"{:More...:}", 58, 289, 112, 22,
          WS_CHILD | WS_VISIBLE | WS_TABSTOP},
         {CUpdatesSimpleView::IDC_SYSTEM_UPDATES, u"Button", u"{:System updates...:}", 188, 290, 112, 22,
          WS_CHILD | WS_VISIBLE | WS_TABSTOP},
         {CUpdatesSimpleView::IDC_INSTALL, u"Button", u"{:Install:}", 316, 289, 112, 22,
          WS_CHILD | WS_VISIBLE | WS_TABSTOP},
     }});

constexpr COLORREF kButtonTextHigh = RGB(255, 115, 0);
constexpr COLORREF kTextInfo = RGB(228, 247, 252);

// A key without a translation is shown itself, so a missing entry never leaves a text blank
// through a null pointer.
std::u16string T(const std::u16string& key)
{
    const char16_t* text = CMainAppControl::TranslateText(key);
    return text != nullptr ? std::u16string(text) : key;
}
} // namespace

class CUpdatesSimpleView::VIEW_PART final : public CDlgControlHandler
{
public:
    // The view is still under construction when this runs, so its pointer is only stored here.
    explicit VIEW_PART(CUpdatesSimpleView* view) : CDlgControlHandler(IDD), m_view(view) {}

    int GetControlId(int index) override
    {
        // The numbers are the controller's logical items, and UpdatesSimpleControl registers four
        // of them. A new item there needs a case here, or it is reported and mapped to 0.
        switch (index)
        {
        case 0:
            return IDC_INSTALL;
        case 1:
            return IDC_MORE;
        case 3:
            return IDC_SYSTEM_UPDATES;
        case 6:
            return IDC_MESSAGE;
        default:
            ASSERT_AS(false, "0");
            return 0;
        }
    }
    void SetTitleText(std::u16string key) override
    {
        // The key is kept beside the shown title because a translated title could not be
        // translated again; RetranslateTexts starts from the key.
        m_view->m_titleKey = key;
        SetTitle(T(key));
    }
    void RetranslateTexts() override
    {
        CDlgControlHandler::RetranslateTexts();
        SetTitle(T(m_view->m_titleKey));
    }
    void ReapplySkin() override
    {
        CDlgControlHandler::ReapplySkin();
        m_view->ApplySkin();
    }
    // The timers belong to the view's window, so their ticks arrive in
    // CUpdatesSimpleView::OnTimer, which hands them to the controller.
    void SetTimer(int id, int ms) override { m_view->SetTimer(UINT_PTR(id), UINT(ms)); }
    void KillTimer(int id) override { m_view->KillTimer(UINT_PTR(id)); }
    // The page has no region list: its choices stay the install model's.
    void GetListCheckStates(int, std::vector<LIST_CHECK_STATE>*) override {}
    // Nor a details panel that could slide.
    bool StartSlideOpen(int) override { return false; }
    bool StartSlideClose(int) override { return false; }

private:
    CUpdatesSimpleView* m_view;
};

IMPLEMENT_DYNCREATE(CUpdatesSimpleView, CPageViewBase)

BEGIN_MESSAGE_MAP(CUpdatesSimpleView, CPageViewBase)
ON_WM_TIMER()
END_MESSAGE_MAP()

CUpdatesSimpleView::CUpdatesSimpleView() : CPageViewBase(IDD, std::make_unique<VIEW_PART>(this)) {}

CUpdatesSimpleView::~CUpdatesSimpleView() = default;

IControls* CUpdatesSimpleView::Controls()
{
    // The result can be null, so the callers in this view test it before each use.
    return GetViewPart().GetControl();
}

void CUpdatesSimpleView::DoDataExchange(CDataExchange* dx)
{
    CPageViewBase::DoDataExchange(dx);
    GetViewPart().AttachBusyIndicator(dx, IDC_BUSY, SkinImageFrames("waiting", 1),
                                      SkinImagePath("waiting").c_str(), 12);
    DDX_Control(dx, IDC_MESSAGE, m_message);
    DDX_Control(dx, IDC_INSTALL, m_install);
    DDX_Control(dx, IDC_MORE, m_more);
    DDX_Control(dx, IDC_SYSTEM_UPDATES, m_systemUpdates);
    DDX_Control(dx, IDC_PICTURE, m_picture);
}

void CUpdatesSimpleView::SetupButtons()
{
    // These values come from the skin, so the setup runs at the start and again from ApplySkin.
    const COLORREF high = SkinColor("button_text_high", kButtonTextHigh);
    const CString background(SkinImagePath("button_background").c_str());
    const int frames = SkinImageFrames("button_background", 1);
    for (CPelloraButton* button : {&m_install, &m_more, &m_systemUpdates})
        button->Setup(frames, background, 0, 0, u"", 0, 0, 0, 0, u"", CPelloraButton::kSkinColour,
                      CPelloraButton::kSkinColour, high);
}

void CUpdatesSimpleView::ApplySkin()
{
    SetupButtons();
    if (CPelloraTextRenderer* renderer = m_message.GetTextRenderer())
    {
        const COLORREF colour = SkinColor("text_info", kTextInfo);
        // Without skin resources the fonts are passed as null.
        CFont* info = g_SkinResources != nullptr ? g_SkinResources->infofont : nullptr;
        CFont* sub = g_SkinResources != nullptr ? g_SkinResources->btnsubfont : nullptr;
        renderer->SetStyle(info, sub, &colour, 0, 0, 0,
                           CPelloraTextRenderer::kSetFont | CPelloraTextRenderer::kSetSecondFont |
                               CPelloraTextRenderer::kSetColour);
    }
    Invalidate();
}

void CUpdatesSimpleView::OnInitialUpdate()
{
    CDlgControlHandler& part = GetViewPart();
    part.SetOwner(this);
    // The key has to be stored as well as shown, since the title set here goes straight to the
    // view part and not through SetTitleText.
    m_titleKey = u"Device vellicor";
    part.SetTitle(T(m_titleKey));
    CPageViewBase::OnInitialUpdate();
    // Redrawing is off while the controls are registered, which spares the user the intermediate
    // states.
    SetRedraw(FALSE);
    part.RegisterInfoText(&m_message, 20, 0, 11, SkinColor("text_info", kTextInfo), 1, nullptr, 21);
    SetupButtons();
    CFont* buttonFont = g_SkinResources != nullptr ? g_SkinResources->buttonfont : nullptr;
    for (auto [button, anchors] :
         {std::pair{&m_install, 10}, std::pair{&m_more, 9}, std::pair{&m_systemUpdates, 12}})
    {
        TranslateWindowText(*button);
        part.RegisterButton(button, anchors, buttonFont, 21);
    }
    part.RegisterEdit(&m_picture, 1, nullptr, 11, 21, false);
    // The picture control only marks a place. A hidden window keeps its rectangle, and
    // GetBackgroundDC reads that to paint the panel.
    m_picture.ShowWindow(SW_HIDE);
    SetRedraw(TRUE);
    // The layout comes after the registrations, so that it covers the message, the buttons and the
    // picture.
    part.GetResizer().RelayoutScaled(this);
    StartControl();
    // The controller sets its first states here: Install disabled and the busy indicator on. It
    // needs the controls attached and placed by then.
    if (IControls* control = Controls())
        control->OnViewCreated();
    SetInitialized();
}

CDC* CUpdatesSimpleView::GetBackgroundDC(BOOL force, CDC* target, CRect area)
{
    CDC* dc = CPageViewBase::GetBackgroundDC(force, target, area);
    // Before the picture control has a window there is no rectangle to read, so the plain
    // background is returned.
    if (dc == nullptr || !m_picture.IsWindow())
        return dc;
    // The picture area: a filled panel in a double frame.
    CRect r;
    // The rectangle comes in screen coordinates and is turned into the view's client coordinates
    // before painting.
    m_picture.GetWindowRect(&r);
    ScreenToClient(&r);
    // The fill comes first, as the frames are drawn over its edge. Each colour falls back step by
    // step: the page's own skin value, then a map colour of the skin, then the fixed grey.
    dc->FillSolidRect(&r,
                      SkinColor("simpleupdate_background", SkinColor("mapcolor_remove", RGB(201, 201, 201))));
    auto frame = [dc](CRect rect, COLORREF colour)
    {
        dc->FillSolidRect(rect.left, rect.top, rect.Width(), 1, colour);
        // The right and bottom edges of a rectangle lie just outside it, hence the - 1: with a
        // bottom of 100 the last line drawn is 99.
        dc->FillSolidRect(rect.left, rect.bottom - 1, rect.Width(), 1, colour);
        dc->FillSolidRect(rect.left, rect.top, 1, rect.Height(), colour);
        dc->FillSolidRect(rect.right - 1, rect.top, 1, rect.Height(), colour);
    };
    frame(r, SkinColor("simpleupdate_frame1", SkinColor("map_frame", RGB(119, 176, 191))));
    // One pixel in on each side puts the second frame directly inside the first.
    r.DeflateRect(1, 1);
    frame(r, SkinColor("simpleupdate_frame2", RGB(190, 190, 190)));
    return dc;
}

BOOL CUpdatesSimpleView::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    if (id == IDC_INSTALL || id == IDC_MORE || id == IDC_SYSTEM_UPDATES)
    {
        // These three ids are used up here even when there is no controller; the base class sees
        // the other commands.
        if (IControls* control = Controls())
            control->OnCommand(id, 0);
        return TRUE;
    }
    return CPageViewBase::OnCommand(wParam, lParam);
}

void CUpdatesSimpleView::OnTimer(UINT_PTR id)
{
    // Every timer id goes to the controller and then to the base class, so both must ignore ids
    // they do not know.
    if (IControls* control = Controls())
        control->OnTimer(int(id));
    CPageViewBase::OnTimer(id);
}

// --- the page factory's entry ------------------------------------------------------------------

namespace
{
void MakeUpdatesSimpleControl(CWnd* view)
{
    // A window of another class gets no controller.
    auto* page = dynamic_cast<CUpdatesSimpleView*>(view);
    if (page == nullptr)
        return;
    new UpdatesSimpleControl(page->GetView()); // attaches itself; the view owns it
}
} // namespace

void RegisterSimpleUpdatesPage()
{
    // Ties the view class to the function that builds its controller, so this has to run before
    // the factory is asked for the page.
    RegisterPageView(PAGE_VIEW_UPDATES, true, RUNTIME_CLASS(CUpdatesSimpleView), &MakeUpdatesSimpleControl);
}
