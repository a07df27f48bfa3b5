/*
 * Gives the controls of a page or popup their skin fonts and colours and enters them in a resizer
 * that keeps them in place when the window changes size. The handler also makes some windows
 * itself: the title, the tooltip bubbles and the switch that brings the bubbles back. Later
 * requests name a control by its item id and reach the window through Item, which looks it up in
 * m_this. The window therefore has to be set before titles, bubbles or items are used. Fonts come
 * from the global skin resources at each call and are null while there are none.
 */
#include "pages/framework/dlg_control_handler.h"

#include "baselib/debugtools/assert.h"
#include "controls/pellora_button.h"
#include "controls/pellora_grid_ctrl.h"
#include "controls/pellora_menu_button.h"
#include "controls/pellora_tooltip.h"
#include "controls/skin_values.h"
#include "controls/text_with_hyperlinks.h"
#include "controls/visual_manager.h"
#include "pages/framework/framework_statics.h"
#include "pages/framework/modal_dialog.h"
#include "pages/framework/page_view_base.h"
#include "shell/main_app_control.h"
#include "shell/main_support.h"
#include "skin/pellora_skin.h"
#include "skin/pellora_text_renderer.h"
#include "skin/skin_resources.h"
#include "ui/accessible.h"
#include "ui/afx.h"
#include "ui/dialog.h"

namespace
{
// These are passed to SkinColor along with the skin's colour names. A COLORREF is stored as
// 0xBBGGRR, so 0x977D65 is red 0x65, green 0x7D and blue 0x97.
constexpr COLORREF kTitleText = 0x977D65;
constexpr COLORREF kButtonText = 0x6D5F53;
constexpr COLORREF kInfoText = 0xFCF7E4;
// A longer title takes the smaller information font.
constexpr size_t kLongTitle = 42;
// The title, the bubbles and the switch all share this id, so they can't be told apart by
// GetDlgItem and are reached through the handler's members.
constexpr UINT kNoId = 0xFFFF;
// The extra value of the resizer entries the handler makes itself.
constexpr int kExtra = 21;
// This value goes with entries whose place was set by code: the grids and whatever PlaceItem has
// moved.
constexpr int kPlacedExtra = 20;

// The tooltip switch at the top right of a page.
CRect SwitchRect(const CRect& page)
{
    // A page 800 wide gives a square from 758 to 800 across and 15 to 57 down. Drawing and hit
    // testing both use this function, so they agree.
    return CRect(page.right - 42, 15, page.right, 57);
}

// The caller names the font by its member, which keeps the check for absent skin resources in one
// place.
CFont* Font(CFont* CSkinResources::*field)
{
    return g_SkinResources ? g_SkinResources->*field : nullptr;
}

// A popup window's title is a dialog title, smaller than a page's.
CFont* TitleFont(CWnd* window)
{
    // The cast also accepts a null window, which then counts as a page. A popup whose own title
    // font is absent falls back to the page's.
    auto* popup = dynamic_cast<CMyModalDialog*>(window);
    CFont* font = popup != nullptr && popup->IsPopupWindow() ? Font(&CSkinResources::popuptitlefont) : nullptr;
    return font != nullptr ? font : Font(&CSkinResources::titlefont);
}

const char16_t* Translate(const char16_t* key)
{
    return g_pMainSupport ? g_pMainSupport->TranslateText(key) : CMainAppControl::TranslateText(key);
}

// A press in a grid hides its page's bubbles the way a click into the page does.
void HideParentTooltips(CWnd* parent)
{
    parent->SendMessage(PLM_HIDETOOLTIP, 0, 0);
}
} // namespace

CDlgControlHandler::CDlgControlHandler(int templateId) : m_resizer(std::make_unique<CDlgItemResizer>())
{
    m_resizer->SetTemplateId(templateId);
    // The handler is set for the grid class as a whole, not for one grid, so every new instance
    // sets the same function again.
    CPelloraGridCtrl::SetHideTooltipsHandler(&HideParentTooltips);
}

CDlgControlHandler::~CDlgControlHandler()
{
    // The bubbles go before the resizer they were added to. The order is spelled out here so that
    // it doesn't depend on how the members are declared.
    m_tooltips.clear();
    m_resizer.reset();
}

uintptr_t CDlgControlHandler::GetDrainWindow()
{
    return m_this != nullptr ? reinterpret_cast<uintptr_t>(m_this->GetSafeHwnd()) : 0;
}

void CDlgControlHandler::AddToResizer(CWnd* child, int anchors, int extra)
{
    // Anchors of 0 mean that the caller places the control itself. Only RegisterInfoText comes
    // through here; the other registrations call Add directly, whatever the anchors.
    if (anchors != 0)
        m_resizer->Add(child, anchors, extra);
}

// --- registration

void CDlgControlHandler::StyleButtonRenderer(CPelloraTextRenderer* renderer, CFont* font)
{
    if (!renderer)
        return;
    const COLORREF colour = SkinColor("button_text", kButtonText);
    // The last argument tells SetStyle which of the values to take over. This call sets the
    // complete style, while SetItemTextColor changes the colour alone.
    renderer->SetStyle(font, Font(&CSkinResources::btnsubfont), &colour, 0x44, 1, 0, 0x1F);
}

void CDlgControlHandler::RegisterButton(CPelloraButton* button, int anchors, CFont* font, int extra)
{
    if (!button)
        return;
    // A null font stands for the skin's ordinary button font; RegisterSmallButton passes the side
    // button font instead.
    StyleButtonRenderer(button->GetTextRenderer(), font ? font : Font(&CSkinResources::buttonfont));
    m_resizer->Add(button, anchors, extra);
}

void CDlgControlHandler::RegisterSmallButton(CPelloraButton* button, int anchors)
{
    RegisterButton(button, anchors, Font(&CSkinResources::sidebtnfont), kExtra);
}

void CDlgControlHandler::RegisterMenuButton(CPelloraMenuButton* button, int anchors)
{
    if (!button)
        return;
    StyleButtonRenderer(button->GetTextRenderer(), Font(&CSkinResources::buttonfont));
    m_resizer->Add(button, anchors, kExtra);
}

void CDlgControlHandler::RegisterEdit(CPelloraImageStatic* picture, int frames, const char16_t* imagePath,
                                      int anchors, int extra, bool centre)
{
    if (!picture)
        return;
    // The style can only be changed on an existing window, whereas the picture and the resizer
    // entry are set either way.
    if (picture->GetSafeHwnd())
        picture->ModifyStyle(0, SS_NOPREFIX);
    picture->SetImage(frames, imagePath ? imagePath : u"", centre);
    m_resizer->Add(picture, anchors, extra);
}

void CDlgControlHandler::RegisterInfoText(CPelloraLabel* label, int format, int margin, int anchors,
                                          COLORREF colour, int textMode, CFont* font, int extra)
{
    if (!label)
        return;
    CString text;
    // The text is fetched from the window and handed to the renderer, because an owner-drawn label
    // is no longer painted by the system. A label without a window starts with an empty text.
    if (label->GetSafeHwnd())
        label->GetWindowText(text);
    label->SetTextMode(textMode);
    CPelloraTextRenderer* renderer = label->GetTextRenderer();
    renderer->SetText(text.c_str(), textMode);
    if (label->GetSafeHwnd())
        label->ModifyStyle(0, SS_OWNERDRAW | SS_NOPREFIX);
    // kSkinColour is a marker, not a colour to draw with; it is replaced by the skin's information
    // colour. Other values are used as given.
    if (colour == kSkinColour)
        colour = SkinColor("text_info", kInfoText);
    renderer->SetStyle(font ? font : Font(&CSkinResources::infofont), Font(&CSkinResources::btnsubfont),
                       &colour, format, margin, 0, 0x1F);
    AddToResizer(label, anchors, extra);
}

// Works out a grid's rectangle on a page. With a page of 800 x 600, top 60, bottom -1, both in
// use, and margin 10, the height is 600 - 60 - 60 = 480. Layout 0 then spans 10 to 790. Layout 1
// takes the left half, 10 to 390, and layout 2 the right half, 410 to 790, which leaves a gap of
// twice the margin. An unknown layout returns false and leaves the output untouched.
bool CDlgControlHandler::GridPlacement(CSize page, bool useTop, bool useBottom, int top, int bottom,
                                       int layout, int margin, CRect* out)
{
    // A bottom of -1 stands for the usual 60, while an edge that is not in use keeps a distance of
    // 5.
    const int b = bottom == -1 ? 60 : bottom;
    const int y = useTop ? top : 5;
    const int height = page.cy - y - (useBottom ? b : 5);
    const int half = (page.cx - 20) / 2;
    int x = 0, width = 0;
    switch (layout)
    {
    case 0:
        x = margin;
        width = page.cx - 2 * margin;
        break;
    case 1:
        x = 10;
        width = half - margin;
        break;
    case 2:
        x = 10 + half + margin;
        width = half - margin;
        break;
    default:
        return false;
    }
    if (out)
        *out = CRect(CPoint(x, y), CSize(width, height));
    return true;
}

void CDlgControlHandler::PlaceGrid(CPelloraGridCtrl* grid, bool useTop, bool useBottom, int top, int bottom,
                                   int layout, int margin)
{
    // The grid is placed on the template's size, not the window's; fitting it to the real window
    // is left to the resizer.
    SIZE size{0, 0};
    m_resizer->GetTemplateSize(&size);
    // The -1 has to be resolved before scaling, since GridPlacement takes the top as it comes and
    // knows a default only for the bottom.
    int t = top == -1 ? 60 : top;
    CVisualManager::ScaleForDpi(t, true);
    CRect r;
    if (GridPlacement(CSize(size), useTop, useBottom, t, bottom, layout, margin, &r))
        grid->Place(r.left, r.top, r.Width(), r.Height());
}

// Creates the grid, places it, fills in its columns and only then adds it to the resizer. The
// parent must already have a window, as the grid is created as its child.
void CDlgControlHandler::RegisterGrid(CWnd* parent, CPelloraGridCtrl* grid, const GridColumnInfo* columns,
                                      int itemId, bool useTop, bool useBottom, int top, int bottom,
                                      bool noRedraw, int layout, int anchors, bool checkBoxes,
                                      int checkBoxParam, int margin)
{
    if (!grid)
        return;
    // The rectangle is provisional; PlaceGrid sets the real one below. If creation fails, the grid
    // gets no columns and no resizer entry.
    if (!grid->Create(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, CRect(20, 40, 200, 50), parent, UINT(itemId)))
    {
        ASSERT_AS(false, "0");
        return;
    }
    grid->SetFont(Font(&CSkinResources::listfont));
    // Painting is held back while the columns are built, and the matching call near the end must
    // be reached to turn it on again.
    if (noRedraw)
        grid->SendMessage(WM_SETREDRAW, 0, 0);
    PlaceGrid(grid, useTop, useBottom, top, bottom, layout, margin);
    grid->EnableDragHeaderItems(g_pMainAppControl != nullptr && CMainAppControl::GetDragEnabled());
    grid->SetReadOnly(TRUE);
    grid->SetWholeRowSel(TRUE);

    // The entries must match the grid's columns one for one. The check box column takes index 0
    // when there is one, so with two titled columns the list has three widths and the titles sit
    // at 1 and 2.
    std::vector<int> widths;
    int column = 0;
    if (checkBoxes)
    {
        grid->EnableCheckBoxes(TRUE, checkBoxParam);
        widths.push_back(grid->GetColumnWidth(0));
        column = 1;
    }
    // The column array ends at the first entry without a title; a null array gives no columns.
    for (const GridColumnInfo* c = columns; c && c->title; ++c, ++column)
    {
        // The untranslated key is kept with its column so that RetranslateTexts can look it up
        // again after a change of language.
        m_gridColumns.push_back({grid, c->title, column});
        grid->InsertColumn(column, Translate(c->title), c->width);
        grid->SetHeaderAlign(column, c->headerAlign);
        grid->SetColumnAlign(column, c->columnAlign);
        if (c->locked)
            grid->SetColumnLocked(column, TRUE);
        widths.push_back(c->width);
    }
    grid->SetColumnWidths(widths);
    // The grid was placed before it had columns; share its width now rather than on the next resize.
    grid->AdjustColumnWidths();
    if (noRedraw)
        grid->SendMessage(WM_SETREDRAW, 1, 0);
    m_resizer->Add(grid, anchors, kPlacedExtra);
}

// Places a grid that already exists anew, for instance after its page is divided differently. The
// unnamed parameters are accepted but have no effect.
void CDlgControlHandler::RegisterSplitterChildren(CWnd*, CPelloraGridCtrl* grid, const GridColumnInfo*, int,
                                                  bool useTop, bool useBottom, int top, int bottom, bool,
                                                  int layout, int anchors, int margin)
{
    if (!grid || !grid->GetSafeHwnd())
        return;
    grid->SendMessage(WM_SETREDRAW, 0, 0);
    PlaceGrid(grid, useTop, useBottom, top, bottom, layout, margin);
    grid->SendMessage(WM_SETREDRAW, 1, 0);
    // The grid has an entry from RegisterGrid, so it is updated rather than added a second time.
    m_resizer->UpdateItem(grid, anchors, kPlacedExtra);
}

void CDlgControlHandler::PlaceItem(CWnd* child, const RECT* rect, int anchors)
{
    if (!child || !child->GetSafeHwnd() || !rect)
        return;
    // Only the rectangle's left and top count. The child keeps its size and is raised above its
    // siblings.
    child->SetWindowPos(&wndTop, rect->left, rect->top, 0, 0, SWP_NOSIZE);
    // The resizer must learn the new place, or its next layout would work from the old one.
    m_resizer->UpdateItem(child, anchors, kPlacedExtra);
}

void CDlgControlHandler::OffsetItem(CWnd* child, int dx)
{
    if (!m_this || !child || !child->GetSafeHwnd())
        return;
    CRect r;
    child->GetWindowRect(&r);
    // GetWindowRect gives screen coordinates, but a child is positioned in its parent's client
    // coordinates. Without the conversion the child would jump by the window's own position on the
    // screen.
    m_this->ScreenToClient(&r);
    child->SetWindowPos(nullptr, r.left + dx, r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    child->Invalidate(TRUE);
}

bool CDlgControlHandler::AttachBusyIndicator(CDataExchange* exchange, int itemId, int frames,
                                             const char16_t* imagePath, int anchors)
{
    // The exchange comes first, so that RegisterEdit finds a real window and can change its style.
    // The animation starts at once; a page that is not busy has to call HideBusyIndicator.
    DDX_Control(exchange, itemId, m_busyIndicator);
    RegisterEdit(&m_busyIndicator, frames, imagePath, anchors, kExtra, false);
    ShowBusyIndicator();
    return true;
}

void CDlgControlHandler::ShowBusyIndicator()
{
    // A window that never attached an indicator has no handle here, so showing and hiding may be
    // called without checking first.
    if (!m_busyIndicator.GetSafeHwnd())
        return;
    m_busyIndicator.StartAnimation(30);
    m_busyIndicator.ShowWindow(SW_SHOW);
}

void CDlgControlHandler::HideBusyIndicator()
{
    if (!m_busyIndicator.GetSafeHwnd())
        return;
    m_busyIndicator.StopAnimation();
    m_busyIndicator.ShowWindow(SW_HIDE);
}

// --- the title

CPelloraLabel* CDlgControlHandler::GetTitleLabel()
{
    // Null means that no title has been created yet, which is the case until a title with some
    // text is laid out.
    return m_titleLabel.GetSafeHwnd() ? &m_titleLabel : nullptr;
}

// Creates the title label at the first text that is not empty and reuses it afterwards, so it may
// be called again for each new title.
void CDlgControlHandler::LayoutTitle(CWnd* parent)
{
    if (!parent || !parent->GetSafeHwnd())
        return;
    CRect client;
    parent->GetClientRect(&client);
    SIZE size{0, 0};
    m_resizer->GetTemplateSize(&size);
    const CRect rect(client.left, 15, client.left + size.cx, 45);

    m_titleLabel.SetTextMode(CPelloraTextRenderer::kTranslateKeys);
    const bool created = m_titleLabel.GetSafeHwnd() != nullptr;
    // An empty title creates no window. Once the label exists, an empty text goes through and
    // clears it.
    if (!created && m_titleText.empty())
        return;
    if (!created)
    {
        m_titleLabel.Create(m_titleText.c_str(), WS_CHILD | WS_VISIBLE | SS_OWNERDRAW | SS_NOPREFIX, rect,
                            parent, kNoId);
        // The label is added while it still has its template rectangle and is widened only
        // afterwards. With a template 800 wide and a client area of 1000, it is entered as 0 to
        // 800 and then moved to 0 to 1000.
        m_resizer->Add(&m_titleLabel, CDlgItemResizer::kLeft | CDlgItemResizer::kRight, kExtra);
        // A title made after the page took its size spans the page as the resizer would place it
        // (both edges kept), not the template, which left it off centre until the next resize.
        if (client.Width() != size.cx)
            m_titleLabel.MoveWindow(CRect(rect.left, rect.top, client.right, rect.bottom), FALSE);
    }
    else
    {
        m_titleLabel.SetWindowText(m_titleText.c_str());
    }
    // A popup draws its title itself: assistive technology reads it as the popup's name.
    if (parent->GetStyle() & WS_POPUP)
        ui_access::SetName(*parent, m_titleText);
    const COLORREF colour = SkinColor("titletext", kTitleText);
    CPelloraTextRenderer* renderer = m_titleLabel.GetTextRenderer();
    renderer->SetStyle(TitleFont(parent), Font(&CSkinResources::btnsubfont), &colour, 0x14, 1,
                       0, 0x1F);
    // This must follow the full style above, as it replaces the font alone. A title of 42
    // characters keeps the title font and one of 43 gets the smaller one; a later short title gets
    // the large font back, because the full style is set each time.
    if (m_titleText.size() > kLongTitle)
        renderer->SetStyle(Font(&CSkinResources::infofont), nullptr, nullptr, 0, 0, 0,
                           CPelloraTextRenderer::kSetFont);
    m_titleLabel.Invalidate(TRUE);
}

void CDlgControlHandler::SetTitle(const std::u16string& title)
{
    if (!ASSERT_AS(m_this != nullptr, "m_this"))
        return;
    // The text is stored before the layout, so a title set while the window has no handle yet is
    // kept for the next LayoutTitle.
    m_titleText = title;
    LayoutTitle(m_this);
}

void CDlgControlHandler::ReapplySkin()
{
    const COLORREF colour = SkinColor("titletext", kTitleText);
    // Fonts and colour are fetched anew from the current skin. The mask is smaller than
    // LayoutTitle's 0x1F and goes with the zeros passed for format and margin.
    m_titleLabel.GetTextRenderer()->SetStyle(TitleFont(m_this),
                                             Font(&CSkinResources::btnsubfont), &colour, 0, 0, 0, 0x13);
    if (m_titleLabel.GetSafeHwnd())
        m_titleLabel.Invalidate(TRUE);
}

void CDlgControlHandler::RetranslateTexts()
{
    // Grids whose window is gone and columns that no longer exist are skipped. The bindings hold
    // plain pointers, so a registered grid object has to live as long as this may be called.
    for (const GRID_COLUMN_BINDING& binding : m_gridColumns)
        if (binding.grid && binding.grid->GetSafeHwnd() && binding.column < binding.grid->GetColumnCount())
            binding.grid->SetColumnName(binding.column, Translate(binding.name.c_str()));
}

// --- tooltip bubbles

CRect CDlgControlHandler::PageRect(CWnd* parent) const
{
    // A page view is measured by its template, so the switch starts at the template's right edge
    // and the resizer takes it from there. Other windows use their present client area.
    if (dynamic_cast<CPageViewBase*>(m_this))
    {
        SIZE size{0, 0};
        m_resizer->GetTemplateSize(&size);
        return CRect(0, 0, size.cx, size.cy);
    }
    CRect client;
    (m_this ? m_this : parent)->GetClientRect(&client);
    return client;
}

// Makes a bubble whose pointer touches the anchor and leaves it hidden until ShowTooltips. The
// handler keeps ownership, so the caller must not delete the result; a failed creation gives null.
CPelloraTooltip* CDlgControlHandler::ShowTooltipBubble(POINT* anchor, const char16_t* text, int corner,
                                                       CWnd* parent, int anchors, SIZE* size)
{
    if (!ASSERT_AS(m_this != nullptr, "m_this"))
        return nullptr;
    if (!parent)
        parent = m_this;
    SIZE skinSize{SkinPosition("tooltip_width", 250), SkinPosition("tooltip_height", 150)};
    SIZE local = skinSize;
    if (!size)
        size = &local;
    // A size of -1 by -1 asks for the skin's size, which is written back to the caller.
    if (size->cx == -1 && size->cy == -1)
        *size = skinSize;
    const int px = SkinPosition("tooltip_pointer_x", 16);
    const int py = SkinPosition("tooltip_pointer_y", 18);
    POINT at = anchor ? *anchor : POINT{0, 0};
    // The corner says where the pointer sits, and the anchor is moved from the pointer's tip to
    // the bubble's top left. With a size of 250 x 150, a pointer offset of 16, 18 and the anchor
    // at 400, 300, the default corner gives 384, 282 and BottomRight gives 166, 168.
    switch (corner)
    {
    case CPelloraTooltip::BottomLeft:
        at = {at.x - px, at.y - (size->cy - py)};
        break;
    case CPelloraTooltip::TopRight:
        at = {at.x - (size->cx - px), at.y - py};
        break;
    case CPelloraTooltip::BottomRight:
        at = {at.x - (size->cx - px), at.y - (size->cy - py)};
        break;
    default:
        at = {at.x - px, at.y - py};
        break;
    }
    // The caller's point now holds the bubble's top left, so it can't be reused as the anchor of a
    // second bubble without being set again.
    if (anchor)
        *anchor = at;

    auto bubble = std::make_unique<CPelloraTooltip>(corner);
    if (!bubble->Create(u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | SS_NOTIFY | SS_OWNERDRAW,
                        CRect(CPoint(at), CSize(0, 0)), parent, kNoId))
    {
        ASSERT_AS(false, "0");
        return nullptr;
    }
    bubble->SetText(text ? text : u"", size);
    // The plain pointer is taken before the move, which leaves the unique_ptr empty.
    CPelloraTooltip* made = bubble.get();
    m_tooltips.push_back(std::move(bubble));
    // The switch is made together with the first bubble, so a page without bubbles never gets one.
    if (m_tooltips.size() == 1 && !m_tooltipSwitch.GetSafeHwnd())
    {
        m_tooltipSwitch.Create(u"", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, SwitchRect(PageRect(parent)),
                               parent, kNoId);
        m_tooltipSwitch.SetImage(SkinImageFrames("bubble_icon", 1), SkinImagePath("bubble_icon"), false);
        m_resizer->Add(&m_tooltipSwitch, CDlgItemResizer::kRight | CDlgItemResizer::kTop, kExtra);
    }
    ShowSwitch(false);
    // The bubble is created with WS_VISIBLE and hidden again here, so that it does not appear
    // before its page asks for it.
    made->ShowWindow(SW_HIDE);
    m_resizer->Add(made, anchors, kExtra);
    return made;
}

void CDlgControlHandler::ShowSwitch(bool show)
{
    if (!m_tooltips.empty() && m_tooltipSwitch.GetSafeHwnd())
        m_tooltipSwitch.ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void CDlgControlHandler::ShowTooltips(int timeoutMs, bool force)
{
    // Each call is counted, even when the user's setting keeps the bubbles hidden.
    ++m_tooltipShows;
    // Force shows the bubbles against the user's setting but does not change it.
    const bool show = force || CMainAppControl::GetShowTooltips();
    if (show)
        for (auto& bubble : m_tooltips)
            if (bubble->GetSafeHwnd())
            {
                bubble->ShowWindow(SW_SHOW);
                bubble->ShowFor(timeoutMs);
            }
    // The switch stands in for the bubbles: it is visible exactly when they were not shown.
    ShowSwitch(!show);
}

void CDlgControlHandler::HideTooltips(bool turnOff)
{
    // Turning off changes the setting for the whole application; without it only this window's
    // bubbles are hidden.
    if (turnOff)
        CMainAppControl::SetShowTooltips(false);
    for (auto& bubble : m_tooltips)
        if (bubble->GetSafeHwnd())
            bubble->ShowWindow(SW_HIDE);
    ShowSwitch(true);
}

bool CDlgControlHandler::HandleTooltipSwitchClick(int x, int y)
{
    if (!m_this || !m_this->GetSafeHwnd())
        return false;
    CRect client;
    m_this->GetClientRect(&client);
    // The click is recognised by its position, in client coordinates. PtInRect leaves out the
    // right and bottom edges, so a window 800 wide accepts x from 758 to 799 and y from 15 to 56.
    if (!SwitchRect(client).PtInRect(CPoint(x, y)))
        return false;
    ShowTooltips(-1, true);
    return true;
}

CWnd* CDlgControlHandler::Item(int id)
{
    // An id of -1 means no item and is passed over quietly. Any other id that isn't found asserts
    // and also gives null, so the callers test the result before using it.
    if (!ASSERT_AS(m_this != nullptr, "m_this") || id == -1)
        return nullptr;
    CWnd* item = m_this->GetDlgItem(id);
    ASSERT_AS(item != nullptr, "item");
    return item;
}

void CDlgControlHandler::EnableItem(int id, bool enable)
{
    if (CWnd* item = Item(id))
        item->EnableWindow(enable);
}

void CDlgControlHandler::ShowItem(int id, bool show)
{
    if (CWnd* item = Item(id))
    {
        item->ShowWindow(show ? SW_SHOW : SW_HIDE);
        item->Invalidate(TRUE);
    }
}

void CDlgControlHandler::InvalidateItem(int id)
{
    if (CWnd* item = Item(id))
        item->Invalidate(TRUE);
}

void CDlgControlHandler::SetItemText(int id, std::u16string text)
{
    if (CWnd* item = Item(id))
    {
        // The hyperlink text parses its link markup itself.
        if (auto* links = dynamic_cast<CMytextWithHyperlinks*>(item))
            links->SetText(text);
        else
            item->SetWindowText(text.c_str());
        item->Invalidate(TRUE);
    }
}

void CDlgControlHandler::SetItemTextColor(int id, COLORREF colour)
{
    CWnd* item = Item(id);
    if (!item)
        return;
    // Only these two label classes have a renderer to colour; for other controls the call has no
    // effect.
    CPelloraTextRenderer* renderer = nullptr;
    if (auto* label = dynamic_cast<CPelloraLabel*>(item))
        renderer = label->GetTextRenderer();
    else if (auto* framework = dynamic_cast<CFrameworkLabel*>(item))
        renderer = &framework->Renderer();
    if (!renderer)
        return;
    renderer->SetStyle(nullptr, nullptr, &colour, 0, 0, 0, CPelloraTextRenderer::kSetColour);
    // The redraw happens before the call returns, so the new colour shows even if the UI thread is
    // kept busy afterwards.
    item->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_INTERNALPAINT | RDW_ERASE | RDW_UPDATENOW);
}

void CDlgControlHandler::StartItemAnimation(int id, int)
{
    if (auto* picture = dynamic_cast<CPelloraImageStatic*>(Item(id)))
        picture->StartAnimation(100);
}

void CDlgControlHandler::GetItemText(int id, std::u16string* out)
{
    // If the item is missing the output is left as it was, so the caller should give it a starting
    // value.
    if (CWnd* item = Item(id); item && out)
    {
        CString text;
        item->GetWindowText(text);
        *out = text.c_str();
    }
}

bool CDlgControlHandler::IsItemChecked(int id)
{
    CWnd* item = Item(id);
    // The skinned button is tried first, as it answers for its own check state.
    if (auto* skinned = dynamic_cast<CPelloraButton*>(item))
        return skinned->IsChecked();
    // The window bases' template check boxes are plain buttons still.
    auto* button = dynamic_cast<CButton*>(item);
    // Only the value 1 counts as checked, so a third, undetermined state reads as unchecked, and
    // so does an item that is no button at all.
    return button && button->GetCheck() == 1;
}

void CDlgControlHandler::SetItemCheck(int id, bool checked)
{
    CWnd* item = Item(id);
    // The classes are tried in the same order as in IsItemChecked, so that a state is written to
    // the place it is later read from.
    if (auto* skinned = dynamic_cast<CPelloraButton*>(item))
        skinned->SetCheck(checked ? 1 : 0);
    else if (auto* button = dynamic_cast<CButton*>(item))
        button->SetCheck(checked ? 1 : 0);
}
