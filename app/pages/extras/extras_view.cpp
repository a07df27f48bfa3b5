/*
 * Shows the extras as a grid of picture buttons with descriptions and passes clicks on to the
 * page's controller. OnInitialUpdate sets up the grid and the hidden buttons, starts the
 * controller and calls its OnViewCreated, which fills the grid through the view part: BeginFill,
 * AddRow for each row, EndFill. A mouse release on a picture cell, a grid button message or a
 * command of a hidden button then reaches the controller as OnListNotify or OnCommand. That call
 * may refill the grid and delete the cells, so nothing of the old rows may be used after it.
 */
#include "pages/extras/extras_view.h"

#include <algorithm>

#include "baselib/debugtools/assert.h"
#include "controls/skin_values.h"
#include "pages/extras/extras_control.h"
#include "pages/framework/page_factory.h"
#include "shell/main_app_control.h"
#include "skin/skin_resources.h"
#include "ui/dialog.h"

namespace
{
// Template 230: a child dialog of 336 x 378 dialog units; the buttons stay hidden.
constexpr DWORD kHiddenButton = WS_CHILD | WS_TABSTOP | BS_PUSHBUTTON;
// An object at namespace scope, so the template is registered during static initialization. The
// buttons lack WS_VISIBLE and start hidden. The grid is not among the controls: OnInitialUpdate
// hands it to RegisterGrid.
const DialogTemplateRegistrar s_template(
    {CExtrasView::IDD,
     336,
     378,
     WS_CHILD,
     0,
     u"",
     u"Microsoft Sans Serif",
     8,
     {
         {CExtrasView::IDC_CONTACTS, u"Button", u"{:Transfer contacts\nfrom Outlook:}", 20, 35, 90, 22,
          kHiddenButton},
         {CExtrasView::IDC_IMPORT, u"Button", u"{:Import external contents:}", 120, 35, 90, 22,
          kHiddenButton},
         {CExtrasView::IDC_PARTNER, u"Button", u"{:Carvio Synchronization:}", 220, 35, 90, 22, kHiddenButton},
     }});

std::u16string T(const std::u16string& key)
{
    // The key itself is the fallback when no translation is found.
    const char16_t* text = CMainAppControl::TranslateText(key);
    return text != nullptr ? std::u16string(text) : key;
}

// The entry with the null title closes the table, which is passed to RegisterGrid without a
// separate count.
const GridColumnInfo kColumns[] = {
    {u"Action", 100, 1, HDF_CENTER, HDF_CENTER},
    {u"Description", 310, 0, HDF_LEFT, HDF_CENTER},
    {nullptr, 0, 0, 0, 0},
};

// The grid's place in pixels: under the title, across the page with a margin.
constexpr int kListTop = 70;
constexpr int kListBottom = 20;
constexpr int kListMargin = 20;

const char* SkinKeyOf(int kind)
{
    switch (kind)
    {
    case ExtrasControl::KIND_CONTACTS:
        return "extra_outlook";
    case ExtrasControl::KIND_IMPORT:
        return "extra_kml";
    // Covers the partner row and any kind without a picture of its own.
    default:
        return "extra_cvo";
    }
}

// The description, wrapped at blanks and centred in the row's height.
class CDescriptionItem final : public CBCGPGridItem
{
public:
    // Editing is switched off here and CreateInPlaceEdit returns null, so a click cannot open an
    // edit field over the text.
    explicit CDescriptionItem(const CString& text) : CBCGPGridItem(_variant_t(text)) { AllowEdit(FALSE); }
    void OnDrawValue(CDC* dc, CRect rect) override
    {
        OnFillBackground(dc, rect);
        const CString label = GetLabel();
        if (label.IsEmpty())
            return;
        CRect text = rect;
        text.DeflateRect(8, 4);
        // DT_CALCRECT draws nothing and resizes the rectangle it is given, so the measuring works
        // on a copy.
        CRect measured = text;
        const UINT format = DT_LEFT | DT_WORDBREAK | DT_NOPREFIX;
        dc->DrawText(label, &measured, format | DT_CALCRECT);
        // In a cell 68 pixels high, 60 remain after the margins; a text of 26 pixels is moved down
        // by (60 - 26) / 2 = 17. A text higher than the space gets 0 and starts at the top, so its
        // first lines stay visible.
        const int offset = std::max(0, (text.Height() - measured.Height()) / 2);
        text.top += offset;
        dc->DrawText(label, &text, format);
    }
    CWnd* CreateInPlaceEdit(CRect, BOOL&) override { return nullptr; }
};
} // namespace

// --- the picture button cell ----------------------------------------------------------------

CCallbackButtonItem::CCallbackButtonItem(IControls* controls, int listId, int frames,
                                         const CString& imagePath, const CString& caption, DWORD_PTR value)
    : CBCGPGridItem(_variant_t(caption)), m_controls(controls), m_listId(listId), m_value(value),
      m_frames(std::max(1, frames))
{
    // When loading fails, the picture stays invalid and OnDrawValue draws the caption alone.
    if (m_picture.Load(imagePath.c_str()))
    {
        const CSize size = m_picture.GetBitmapSize();
        // The frames lie side by side: a bitmap 96 pixels wide with 2 frames gives images of 48.
        // m_frames is at least 1, so the division cannot be by zero.
        m_picture.SetImageSize(CSize(size.cx / m_frames, size.cy));
    }
    AllowEdit(FALSE);
}

void CCallbackButtonItem::OnDrawValue(CDC* dc, CRect rect)
{
    OnFillBackground(dc, rect);
    // Pressed: the second frame when the picture has one, else the picture one pixel lower.
    const int shift = m_bButtonIsDown && m_frames < 2 ? 1 : 0;
    // Frame and shift exclude each other: a pressed picture with two frames changes its image and
    // stays in place, one with a single frame moves down.
    const int frame = m_bButtonIsDown && m_frames > 1 ? 1 : 0;
    const CSize picture = m_picture.IsValid() ? m_picture.GetImageSize() : CSize(0, 0);
    const CString caption = GetLabel();
    CFont* font = g_SkinResources != nullptr ? g_SkinResources->buttonfont : nullptr;
    CFont* oldFont = font != nullptr ? dc->SelectObject(font) : nullptr;
    // Measured after the font is selected, so the height belongs to the font the caption is drawn
    // in.
    const int textHeight = dc->GetTextExtent(u"Ag").cy;
    const int gap = 4;
    // Picture, gap and caption are centred as one block. In a row of 70 pixels with a picture of
    // 32 and a text of 14, the block starts (70 - 32 - 4 - 14) / 2 = 10 pixels down. A block
    // higher than the row starts at its top edge.
    const int top = rect.top + std::max(0, (rect.Height() - picture.cy - gap - textHeight) / 2) + shift;
    if (m_picture.IsValid())
        m_picture.DrawEx(dc, CRect(rect.left, top, rect.right, top + picture.cy), frame,
                         CBCGPToolBarImages::ImageAlignHorzCenter, CBCGPToolBarImages::ImageAlignVertCenter,
                         CRect(0, 0, 0, 0), 255);
    CRect text(rect.left + 2, top + picture.cy + gap, rect.right - 2, top + picture.cy + gap + textHeight);
    // The colours are looked up at every paint, so a new skin needs only a redraw for them.
    const COLORREF colour = m_bEnabled ? SkinColor("button_text_high", RGB(255, 115, 0))
                                       : SkinColor("button_text_disabled", RGB(96, 107, 117));
    const COLORREF oldColour = dc->SetTextColor(colour);
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    dc->DrawText(caption, &text, DT_CENTER | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    // The device context is shared with the rest of the grid, so mode, colour and font are put
    // back.
    dc->SetBkMode(oldMode);
    dc->SetTextColor(oldColour);
    if (oldFont != nullptr)
        dc->SelectObject(oldFont);
}

BOOL CCallbackButtonItem::OnClickValue(UINT message, CPoint point)
{
    CBCGPGridCtrl* grid = GetOwnerList();
    // A disabled or detached cell claims the release of the button as handled, leaves other
    // messages unhandled and starts nothing.
    if (grid == nullptr || !m_bEnabled)
        return message == WM_LBUTTONUP;
    if (message == WM_LBUTTONDOWN)
    {
        // The flag is set before the redraw is requested, because OnDrawValue chooses the pressed
        // look from it.
        m_bButtonIsDown = TRUE;
        grid->Invalidate();
        return CBCGPGridItem::OnClickValue(message, point);
    }
    if (message == WM_LBUTTONUP)
    {
        // Reset before the controller is called, so the button does not stay pressed while a popup
        // is open.
        m_bButtonIsDown = FALSE;
        grid->Invalidate();
        CBCGPGridRow* row = GetParentRow();
        IControls* controls = m_controls;
        // The release counts as handled even when there is nobody to tell.
        if (row == nullptr || controls == nullptr)
            return TRUE;
        // The action may open a popup during which the grid is filled again: nothing of this cell is
        // read after the call.
        controls->OnListNotify(m_listId, row->GetRowId(), m_value, uint32_t(row->GetData()));
        return TRUE;
    }
    return CBCGPGridItem::OnClickValue(message, point);
}

// --- the grid -------------------------------------------------------------------------------------

void CExtrasGrid::SetRowHeight()
{
    // The base class must run first, since it supplies the height used below. If it sets 20, the
    // header keeps 20, the rows get 60 and the large rows 64.
    CPelloraGridCtrl::SetRowHeight();
    // The header keeps the lists' height.
    m_nHeaderHeight = m_nRowHeight;
    m_nRowHeight += 40;
    m_nLargeRowHeight = m_nRowHeight + 4;
}

// --- the view part -------------------------------------------------------------------------------

class CExtrasView::VIEW_PART final : public CDlgControlHandler
{
public:
    // The pointer is only stored here, because the view is still under construction when it
    // creates this part.
    explicit VIEW_PART(CExtrasView* view) : CDlgControlHandler(IDD), m_view(view) {}

    int GetControlId(int index) override { return m_view->ControlId(index); }
    // The list number is ignored in these calls, since the page has a single grid.
    void BeginFillList(int) override { m_view->BeginFill(); }
    void EndFillList(int) override { m_view->EndFill(); }
    void AddListItem(int, const void* row) override { m_view->AddRow(row); }
    void RefreshView() override { m_view->RefreshPage(); }
    void SetTitleText(std::u16string text) override { SetTitle(text); }
    void RetranslateTexts() override
    {
        CDlgControlHandler::RetranslateTexts();
        // Only the title is renewed here; the row texts change when the controller fills the grid
        // again.
        SetTitle(T(u"Extras"));
    }
    void ReapplySkin() override
    {
        CDlgControlHandler::ReapplySkin();
        m_view->ApplySkin();
    }

private:
    CExtrasView* m_view;
};

// --- the window --------------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CExtrasView, CPageViewBase)

BEGIN_MESSAGE_MAP(CExtrasView, CPageViewBase)
ON_REGISTERED_MESSAGE(PLM_GRIDBUTTON_CLICKED, OnGridButton)
END_MESSAGE_MAP()

CExtrasView::CExtrasView() : CPageViewBase(IDD, std::make_unique<VIEW_PART>(this)) {}

CExtrasView::~CExtrasView() = default;

IControls* CExtrasView::Controls()
{
    // The callers that use the result check it for null; AddRow passes it on unchecked and the
    // cell checks it at the click.
    return GetViewPart().GetControl();
}

int CExtrasView::ControlId(int index) const
{
    switch (index)
    {
    case ExtrasControl::ITEM_PARTNER:
        return IDC_PARTNER;
    case ExtrasControl::ITEM_CONTACTS:
        return IDC_CONTACTS;
    case ExtrasControl::ITEM_IMPORT:
        return IDC_IMPORT;
    default:
        // An index without a button is a programming error; 0 is returned where the assertion does
        // not stop the program.
        ASSERT_AS(false, "0");
        return 0;
    }
}

void CExtrasView::DoDataExchange(CDataExchange* dx)
{
    CPageViewBase::DoDataExchange(dx);
    DDX_Control(dx, IDC_CONTACTS, m_contacts);
    DDX_Control(dx, IDC_IMPORT, m_import);
    DDX_Control(dx, IDC_PARTNER, m_partner);
}

void CExtrasView::OnInitialUpdate()
{
    CDlgControlHandler& part = GetViewPart();
    CPageViewBase::OnInitialUpdate();
    // Drawing is suspended until the grid and the buttons have their places, which avoids showing
    // the intermediate layouts.
    SetRedraw(FALSE);
    part.SetOwner(this);
    part.SetTitle(T(u"Extras"));
    part.RegisterGrid(this, &m_list, kColumns, IDC_LIST, true, true, kListTop, kListBottom, false, 0, 27,
                      false, 0, kListMargin);
    const COLORREF high = SkinColor("button_text_high", RGB(255, 115, 0));
    for (CPelloraButton* button : {&m_contacts, &m_import, &m_partner})
    {
        button->Setup(SkinImageFrames("button_background", 1), CString(SkinImagePath("button_background")), 0,
                      0, u"", 0, 0, 0, 0, u"", CPelloraButton::kSkinColour, CPelloraButton::kSkinColour,
                      high);
        part.AddToResizer(button, 9, 21); // left and top
        // Hidden but kept as windows, so the controller can still enable and disable them by id.
        button->ShowWindow(SW_HIDE);
    }
    // Comes after the last AddToResizer, so that the buttons take part in the layout.
    part.GetResizer().RelayoutScaled(this);
    SetRedraw(TRUE);
    // The grid must be registered before this point, because OnViewCreated fills it at once.
    StartControl();
    if (IControls* control = Controls())
        control->OnViewCreated();
    SetInitialized();
}

BOOL CExtrasView::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    if (id == IDC_CONTACTS || id == IDC_IMPORT || id == IDC_PARTNER)
    {
        // The controller gets 0 whatever the notification code was. The command is treated as
        // handled even without a controller.
        if (IControls* control = Controls())
            control->OnCommand(id, 0);
        return TRUE;
    }
    return CPageViewBase::OnCommand(wParam, lParam);
}

LRESULT CExtrasView::OnGridButton(WPARAM wParam, LPARAM)
{
    // The message carries no row, so the selected one is taken; group rows have no action.
    CBCGPGridRow* row = m_list.GetCurSel();
    if (row != nullptr && !row->IsGroup())
    {
        // wParam goes on as the code, which the controller reads as the row's kind. The row is not
        // touched after this call.
        if (IControls* control = Controls())
            control->OnListNotify(IDC_LIST, row->GetRowId(), uintptr_t(wParam), uint32_t(row->GetData()));
    }
    SetFocus();
    return 0;
}

// --- rows ------------------------------------------------------------------------------------------------

void CExtrasView::BeginFill()
{
    // Each BeginFill needs its EndFill, otherwise the grid stays without drawing.
    m_list.SetRedraw(FALSE);
    m_list.RemoveAll();
}

void CExtrasView::EndFill()
{
    // The columns are fitted while drawing is still off; layout and repaint then happen once for
    // the whole fill.
    m_list.AdjustColumnWidths();
    m_list.SetRedraw(TRUE);
    m_list.AdjustLayout();
    m_list.Invalidate();
    RefreshPage();
}

void CExtrasView::AddRow(const void* record)
{
    if (record == nullptr)
        return;
    // The pointer arrives untyped and must point to an EXTRA_ITEM. The texts are copied into the
    // cells, so the record may end after the call.
    const auto& item = *static_cast<const EXTRA_ITEM*>(record);
    CBCGPGridRow* row = m_list.CreateRow(m_list.GetColumnCount());
    const char* key = SkinKeyOf(item.kind);
    // The row takes over both new cells and deletes them when it is removed.
    row->ReplaceItem(0,
                     new CCallbackButtonItem(Controls(), IDC_LIST, SkinImageFrames(key, 1),
                                             CString(SkinImagePath(key)), CString(item.buttonText),
                                             DWORD_PTR(item.kind)),
                     FALSE);
    row->ReplaceItem(1, new CDescriptionItem(CString(item.description)), FALSE);
    // The kind is stored in the row as well as in the button cell, so both ways of reporting a
    // click can deliver it.
    row->SetData(DWORD_PTR(item.kind));
    // FALSE puts off the redraw for the single row; EndFill does it for all.
    m_list.AddRow(row, FALSE);
}

void CExtrasView::ApplySkin()
{
    // Covers colours and font only. The pictures are loaded in the cells' constructor, so those of
    // a new skin appear with the refill in ExtrasControl::OnSkinChanged.
    m_list.ApplyColorTheme(TRUE);
    if (g_SkinResources != nullptr && g_SkinResources->listfont != nullptr)
        m_list.SetFont(g_SkinResources->listfont);
    m_list.Invalidate();
}

// --- the page factory's entry ----------------------------------------------------------------------------

namespace
{
void MakeExtrasControl(CWnd* view)
{
    auto* page = dynamic_cast<CExtrasView*>(view);
    // A window of another class gets no controller.
    if (page == nullptr)
        return;
    new ExtrasControl(page->GetView()); // attaches itself; the view owns it
}
} // namespace

void RegisterExtrasPage()
{
    // Hands over the class and the function that makes its controller, so the factory can create
    // the page without knowing its type.
    RegisterPageView(PAGE_VIEW_EXTRAS, false, RUNTIME_CLASS(CExtrasView), &MakeExtrasControl);
}
