#include "controls/pellora_grid_ctrl.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cwctype>

#include "baselib/debugtools/assert.h"
#include "baselib/lumcore/autogcom.h"
#include "controls/grid_items.h"
#include "registry/iregistry.h"
#include "shell/main_app_control.h"
#include "shell/main_support.h"
#include "skin/pellora_skin.h"
#include "skin/skin_resources.h"
#include "ui/kit.h"
#include "ui/kit_popup.h"
#include "ui/kit_scrollbar.h"

const UINT PLM_GRIDBUTTON_CLICKED = RegisterWindowMessage(u"PLM_GRIDBUTTON_CLICKED");
const UINT PLM_GRIDCOMBO_CHANGED = RegisterWindowMessage(u"PLM_GRIDCOMBO_CHANGED");

namespace
{
CPelloraGridCtrl::HIDE_TOOLTIPS_FUNC g_hideTooltips = nullptr;

int DesignInt(const char* key, int def)
{
    return g_pMainSupport ? g_pMainSupport->GetConfigInt("design", key, def) : def;
}

// The skin's list colours, or the built-in ones before the skin resources exist.
void CopySkinListColors(BCGP_GRID_COLOR_DATA& out)
{
    if (g_SkinResources)
        out = g_SkinResources->m_GridColors;
    else
        PelloraSkin::GetBuiltInGridColors(out);
}

bool IsBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f';
}

// The number part and the unit of a label: its first two blank-separated tokens.
void SplitLabel(const std::u16string& label, std::u16string& number, std::u16string& unit)
{
    std::vector<std::u16string> tokens;
    std::size_t i = 0;
    while (i < label.size() && tokens.size() < 2)
    {
        while (i < label.size() && IsBlank(label[i]))
            ++i;
        const std::size_t start = i;
        while (i < label.size() && !IsBlank(label[i]))
            ++i;
        if (i > start)
            tokens.push_back(label.substr(start, i - start));
    }
    number = tokens.empty() ? std::u16string() : tokens[0];
    unit = tokens.size() < 2 ? std::u16string() : tokens[1];
}

// The number part (already known to be numeric) scaled by its unit. Read as a decimal, so that
// "1.5 GB" sorts above "1.2 GB": the digits make an exact mantissa, scaled and then divided by the power
// of ten of its decimals; a long double keeps every 64-bit byte count exact.
long double ScaledValue(const std::u16string& number, const std::u16string& unit)
{
    long double mantissa = 0;
    long double divisor = 1;
    bool negative = false;
    bool afterPoint = false;
    for (char16_t c : number)
    {
        if (c == u'-')
            negative = true;
        else if (c == u'.')
            afterPoint = true;
        else if (c >= u'0' && c <= u'9')
        {
            mantissa = mantissa * 10 + (c - u'0');
            if (afterPoint)
                divisor *= 10;
        }
    }
    long double scale = 1;
    if (unit == u"KB")
        scale = 1024.0L;
    else if (unit == u"MB")
        scale = 1024.0L * 1024.0L;
    else if (unit == u"GB")
        scale = 1024.0L * 1024.0L * 1024.0L;
    const long double scaled = mantissa * scale / divisor;
    return negative ? -scaled : scaled;
}
} // namespace

BEGIN_MESSAGE_MAP(CPelloraGridCtrl, CBCGPGridCtrl)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_SIZE()
ON_WM_PAINT()
ON_WM_TIMER()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_REGISTERED_MESSAGE(BCGM_ON_DRAW_SCROLLBAR, OnDrawScrollBar)
END_MESSAGE_MAP()

CPelloraGridCtrl::CPelloraGridCtrl() : m_leftMargin(DesignInt("list_leftmargin", 3)) {}

CPelloraGridCtrl::~CPelloraGridCtrl() = default;

void CPelloraGridCtrl::SetHideTooltipsHandler(HIDE_TOOLTIPS_FUNC handler)
{
    g_hideTooltips = handler;
}

void CPelloraGridCtrl::SetColumnWidths(const std::vector<int>& widths)
{
    m_columnWidths.insert(m_columnWidths.end(), widths.begin(), widths.end());
    LoadLayout();
}

std::u16string CPelloraGridCtrl::LayoutKey() const
{
    // Every grid once saved under the one name "ColorGrid"; each page's grid has a key of its own now.
    const CWnd* parent = GetParent();
    const char* page = parent != nullptr ? parent->GetRuntimeClass()->m_lpszClassName : "none";
    const std::string name = std::string(page) + "_" + std::to_string(GetDlgCtrlID());
    return CMainAppControl::GetSettingsKey() + u"ColorGrid\\" + std::u16string(name.begin(), name.end());
}

namespace
{
std::u16string NumberList(const std::vector<int>& numbers)
{
    std::u16string text;
    for (int n : numbers)
    {
        const std::string digits = std::to_string(n);
        text += (text.empty() ? u"" : u",") + std::u16string(digits.begin(), digits.end());
    }
    return text;
}

// A stored list counts only when it is as many plain numbers as wanted; else empty.
std::vector<int> ReadNumberList(const char16_t* text, std::size_t wanted)
{
    std::vector<int> numbers;
    std::u16string field;
    bool good = true;
    for (const char16_t* c = text;; ++c)
    {
        if (*c == u',' || *c == 0)
        {
            good = good && !field.empty() && field.size() <= 5;
            numbers.push_back(good ? std::stoi(std::string(field.begin(), field.end())) : 0);
            field.clear();
            if (*c == 0)
                break;
        }
        else if (*c >= u'0' && *c <= u'9')
            field += *c;
        else
            good = false;
    }
    if (!good || numbers.size() != wanted)
        numbers.clear();
    return numbers;
}
} // namespace

void CPelloraGridCtrl::SaveLayout() const
{
    AUTOGCOM<IREGISTRY> registry;
    if (!registry || m_columnWidths.empty() || !GetSafeHwnd())
        return;
    const std::u16string key = LayoutKey();
    registry->SetString(key.c_str(), u"widths", NumberList(m_columnWidths).c_str());
    std::vector<int> order(static_cast<std::size_t>(GetColumnCount()));
    GetColumnOrderArray(order.data(), int(order.size()));
    registry->SetString(key.c_str(), u"order", NumberList(order).c_str());
    registry->SetDWORD(key.c_str(), u"sort", DWORD(GetSortColumn() + 1));
    registry->SetDWORD(key.c_str(), u"ascending", IsSortAscending() ? 1 : 0);
}

void CPelloraGridCtrl::LoadLayout()
{
    AUTOGCOM<IREGISTRY> registry;
    if (!registry || !GetSafeHwnd())
        return;
    const std::u16string key = LayoutKey();
    char16_t text[512] = {};
    if (registry->GetString(key.c_str(), u"widths", text, 512))
    {
        std::vector<int> widths = ReadNumberList(text, m_columnWidths.size());
        if (!widths.empty())
            m_columnWidths = std::move(widths);
    }
    // An order that is not every column once (the columns changed) is refused by the kit.
    char16_t orderText[512] = {};
    if (registry->GetString(key.c_str(), u"order", orderText, 512))
    {
        const std::vector<int> order = ReadNumberList(orderText, std::size_t(GetColumnCount()));
        if (!order.empty())
            SetColumnOrderArray(int(order.size()), order.data());
    }
    DWORD sort = 0, ascending = 1;
    if (registry->GetDWORD(key.c_str(), u"sort", &sort) && sort >= 1 && int(sort) <= GetColumnCount())
    {
        registry->GetDWORD(key.c_str(), u"ascending", &ascending);
        SetSortColumn(int(sort) - 1, ascending != 0);
    }
}

void CPelloraGridCtrl::OnColumnResized(int column, int oldWidth, int newWidth)
{
    if (column >= 0 && column < int(m_columnWidths.size()))
        m_columnWidths[std::size_t(column)] =
            std::max(0, m_columnWidths[std::size_t(column)] + newWidth - oldWidth);
    AdjustColumnWidths();
    Invalidate(FALSE);
    SaveLayout();
}

int CPelloraGridCtrl::OnCreate(LPCREATESTRUCT cs)
{
    if (CBCGPGridCtrl::OnCreate(cs) == -1)
        return -1;
    CopySkinListColors(m_colors);
    // Grids that the handler cannot place yet (the resizer places them later) never reach Place;
    // without the set now the kit would paint their header in its bare system colours.
    SetColorTheme(m_colors, FALSE);
    EnableMarkSortedColumn(FALSE, FALSE);
    EnableHeader(TRUE, BCGP_GRID_HEADER_MOVE_ITEMS | BCGP_GRID_HEADER_SORT);
    SetRowMarker(FALSE);
    return 0;
}

void CPelloraGridCtrl::OnDestroy()
{
    SaveLayout();
    KillTimer(kTooltipTimer);
    m_hoverItem = nullptr;
    CBCGPGridCtrl::OnDestroy();
}

void CPelloraGridCtrl::OnSize(UINT type, int cx, int cy)
{
    CBCGPGridCtrl::OnSize(type, cx, cy);
    AdjustColumnWidths(cx, cy);
}

// Rows that come or go (a group opened or closed, rows added or removed) show or hide the vertical scroll
// bar only when the grid lays its rows out again, which may be just before it paints: the columns take
// the width the bar gave up, or give it back, before anything is drawn.
void CPelloraGridCtrl::OnPaint()
{
    if (!m_columnWidths.empty() && HasVertScrollBar() != m_sharedWithScrollBar)
        AdjustColumnWidths();
    CBCGPGridCtrl::OnPaint();
}

bool CPelloraGridCtrl::HasVertScrollBar() const
{
    // Brings the rows' layout, and with it the scroll bar's presence, up to date.
    GetVisibleRowCount();
    return IsVertScrollBarVisible() && GetVertScrollBarRect().Width() > 0;
}

void CPelloraGridCtrl::Place(int x, int y, int cx, int cy)
{
    SetWindowPos(&wndTop, x, y, cx, cy, SWP_NOACTIVATE);
    AdjustLayout();
    ApplyColorTheme(FALSE);
    SetScrollBarsStyle(BCGP_SBSTYLE_OWNER_DRAW);
    SetFocus();
}

void CPelloraGridCtrl::ApplyColorTheme(BOOL reload)
{
    if (reload)
        CopySkinListColors(m_colors);
    SetColorTheme(m_colors, TRUE);
}

void CPelloraGridCtrl::SetRowHeight()
{
    CBCGPGridCtrl::SetRowHeight();
    m_nRowHeight += 10;
    // Group rows a little taller, so that their button has room.
    m_nLargeRowHeight = m_nRowHeight + 4;
}

void CPelloraGridCtrl::AdjustColumnWidths(int width, int height)
{
    if (width == -1 && height == -1)
    {
        CRect client;
        GetClientRect(&client);
        width = client.Width();
    }
    const int count = GetColumnCount();
    if (count == 0)
        return;
    m_sharedWithScrollBar = HasVertScrollBar();
    int reserved = GetListLeftMargin() + (IsGrouping() ? 30 : 1);
    if (m_sharedWithScrollBar)
        reserved += 18;

    int lockedSum = 0, storedSum = 0, variableCount = 0;
    auto stored = [this](int column)
    { return column < int(m_columnWidths.size()) ? m_columnWidths[std::size_t(column)] : 0; };
    for (int c = 0; c < count; ++c)
    {
        if (GetColumnLocked(c))
            lockedSum += GetColumnWidth(c);
        else
        {
            ++variableCount;
            storedSum += stored(c);
        }
    }
    if (!ASSERT_AS(variableCount > 0, "variableColCount"))
        return;
    // Integer division toward zero; the remainder is left over, a negative share shrinks the columns.
    const int share = (width - lockedSum - reserved - storedSum) / variableCount;
    std::vector<int> widths(std::size_t(count), 0);
    for (int c = 0; c < count; ++c)
        widths[std::size_t(c)] = GetColumnLocked(c) ? GetColumnWidth(c) : std::max(0, stored(c) + share);
    if (m_fitToContents)
        FitToContents(widths);
    for (int c = 0; c < count; ++c)
        if (!GetColumnLocked(c))
            SetColumnWidth(c, widths[std::size_t(c)]);
    AdjustLayout();
}

int CPelloraGridCtrl::GetContentWidth(int column)
{
    if (column < 0 || column >= GetColumnCount() || (HasCheckBoxes() && column == 0))
        return 0;
    CClientDC dc(this);
    CFont* old = GetFont() ? dc.SelectObject(GetFont()) : nullptr;
    // Header and cell texts stand 4 pixels inside their column, its line in the last pixel.
    constexpr int kTextPadding = 2 * 4 + 1;
    int widest = 0;
    if (const CString name = GetColumnName(column); !name.IsEmpty())
        widest = dc.GetTextExtent(name).cx + kTextPadding + (column == GetSortColumn() ? 12 : 0);
    for (int r = 0; r < GetRowCount(); ++r)
    {
        CBCGPGridItem* item = GetRow(r)->GetItem(column);
        if (item == nullptr)
            continue;
        if (auto* button = dynamic_cast<CButtonItem*>(item))
            widest = std::max(widest, button->GetFitWidth(dc));
        else if (dynamic_cast<CProgressItem*>(item) != nullptr || dynamic_cast<CImageItem*>(item) != nullptr)
            continue; // drawn to the cell's width
        else if (const CString label = item->GetLabel(); !label.IsEmpty())
            widest = std::max(widest, dc.GetTextExtent(label).cx + kTextPadding);
    }
    if (old)
        dc.SelectObject(old);
    return widest;
}

void CPelloraGridCtrl::FitToContents(std::vector<int>& widths)
{
    const int count = int(widths.size());
    std::vector<int> needed(widths.size(), 0);
    int missing = 0, spare = 0;
    for (int c = 0; c < count; ++c)
    {
        if (GetColumnLocked(c))
            continue;
        needed[std::size_t(c)] = GetContentWidth(c);
        const int gap = needed[std::size_t(c)] - widths[std::size_t(c)];
        (gap > 0 ? missing : spare) += std::abs(gap);
    }
    const int moved = std::min(missing, spare);
    if (moved <= 0)
        return;
    // Each short column gets its part of what moves, each column with room gives its part.
    for (int c = 0; c < count; ++c)
    {
        if (GetColumnLocked(c))
            continue;
        int& w = widths[std::size_t(c)];
        const int gap = needed[std::size_t(c)] - w;
        if (gap > 0)
            w += int(int64_t(gap) * moved / missing);
        else
            w -= int(int64_t(-gap) * moved / spare);
    }
}

bool CPelloraGridCtrl::IsNumericText(const CString& text)
{
    const std::u16string s = text.c_str();
    std::size_t i = 0;
    while (i < s.size() && IsBlank(s[i]))
        ++i;
    const std::size_t start = i;
    bool point = false;
    for (; i < s.size() && !IsBlank(s[i]); ++i)
    {
        const char16_t c = s[i];
        if (c >= u'0' && c <= u'9')
            continue;
        if (c == u'.' && !point)
            point = true;
        else if (!(c == u'-' && i == start))
            return false;
    }
    for (; i < s.size(); ++i)
        if (!IsBlank(s[i]))
            return false;
    return true;
}

int CPelloraGridCtrl::CompareItems(const CBCGPGridItem* item1, const CBCGPGridItem* item2) const
{
    if (item1 && item2)
    {
        // GetLabel is not const in the kit, though it changes nothing.
        const std::u16string label1 = const_cast<CBCGPGridItem*>(item1)->GetLabel().c_str();
        const std::u16string label2 = const_cast<CBCGPGridItem*>(item2)->GetLabel().c_str();
        std::u16string number1, unit1, number2, unit2;
        SplitLabel(label1, number1, unit1);
        SplitLabel(label2, number2, unit2);
        if (IsNumericText(CString(number1.c_str())) && IsNumericText(CString(number2.c_str())))
        {
            const long double a = ScaledValue(number1, unit1);
            const long double b = ScaledValue(number2, unit2);
            return a == b ? 0 : a < b ? -1 : 1;
        }
    }
    return CBCGPGridCtrl::CompareItems(item1, item2);
}

int CPelloraGridCtrl::CompareRowGroups(const CBCGPGridRow*, const CBCGPGridRow*, int)
{
    return 0;
}

CString CPelloraGridCtrl::GetItemGroupCaption(int, CBCGPGridItem*)
{
    return CString();
}

int CPelloraGridCtrl::CompareGroup(const CBCGPGridRow* row1, const CBCGPGridRow* row2, int column)
{
    return CompareRowGroups(row1, row2, column);
}

CString CPelloraGridCtrl::GetGroupName(int column, CBCGPGridItem* item)
{
    return GetItemGroupCaption(column, item);
}

// --- tooltip delay

CBCGPGridItem* CPelloraGridCtrl::ItemUnderCursor(CPoint* clientPoint) const
{
    CPoint cursor;
    GetCursorPos(&cursor);
    ScreenToClient(&cursor);
    if (clientPoint)
        *clientPoint = cursor;
    CBCGPGridItem* item = nullptr;
    HitTest(cursor, &item);
    return item;
}

LRESULT CPelloraGridCtrl::OnHoverItem()
{
    CPoint cursor;
    CBCGPGridItem* item = ItemUnderCursor(&cursor);
    if (item == m_hoverItem)
        return 0;
    m_hoverItem = item;
    m_hoverPoint = cursor;
    KillTimer(kTooltipTimer);
    SetTimer(kTooltipTimer, UINT(std::max(1, DesignInt("listbuttons_tooltiptimer", 1500))));
    return 0;
}

void CPelloraGridCtrl::OnTimer(UINT_PTR id)
{
    if (id != kTooltipTimer)
        return;
    KillTimer(kTooltipTimer);
    if (m_hoverItem && ItemUnderCursor(nullptr) == m_hoverItem)
    {
        m_tooltipArmed = TRUE;
        TrackToolTip(m_hoverPoint);
        // Whatever answered, the arming is spent: a later cell must wait for its own delay.
        m_tooltipArmed = FALSE;
    }
}

void CPelloraGridCtrl::OnMouseMove(UINT flags, CPoint point)
{
    // Leaving the cell the delay runs for ends it, so coming back starts it again.
    if (m_hoverItem)
    {
        CBCGPGridItem* item = nullptr;
        HitTest(point, &item);
        if (item != m_hoverItem)
        {
            m_hoverItem = nullptr;
            m_tooltipArmed = FALSE;
            KillTimer(kTooltipTimer);
        }
    }
    CBCGPGridCtrl::OnMouseMove(flags, point);
}

void CPelloraGridCtrl::OnLButtonDown(UINT flags, CPoint point)
{
    if (g_hideTooltips)
        if (CWnd* parent = GetParent())
            g_hideTooltips(parent);
    CBCGPGridCtrl::OnLButtonDown(flags, point);
}

// --- owner-drawn scroll bars

LRESULT CPelloraGridCtrl::OnDrawScrollBar(WPARAM, LPARAM lParam)
{
    auto* info = reinterpret_cast<BCGPSCROLLBAR_DRAW_INFO*>(lParam);
    if (!info || !info->pDC)
        return 0;
    CDC* dc = info->pDC;
    CRect last = info->rect;
    switch (info->nPart)
    {
    case BCGPSCROLLBAR_DRAW_INFO::Track:
        // Framed like the buttons and the thumb, whose edges fall on its own: the bar reads as one
        // piece from end to end (left open, the track beside the framed thumb looked like a gap).
        m_colors.m_GroupColors.Draw(dc, info->rect, FALSE);
        break;
    case BCGPSCROLLBAR_DRAW_INFO::Button:
    {
        m_colors.m_HeaderColors.Draw(dc, info->rect, FALSE);
        const auto image =
            info->bHorz
                ? (info->bFirst ? CBCGPMenuImages::IdArowLeftLarge : CBCGPMenuImages::IdArowRightLarge)
                : (info->bFirst ? CBCGPMenuImages::IdArowUpLarge : CBCGPMenuImages::IdArowDownLarge);
        CBCGPMenuImages::Draw(dc, image, info->rect,
                              info->bDisabled ? CBCGPMenuImages::ImageGray : CBCGPMenuImages::ImageBlack2);
        break;
    }
    case BCGPSCROLLBAR_DRAW_INFO::Thumb:
    {
        m_colors.m_HeaderColors.Draw(dc, info->rect, FALSE);
        const CRect& r = info->rect;
        const int longSide = info->bHorz ? r.Width() : r.Height();
        const int shortSide = info->bHorz ? r.Height() : r.Width();
        if (longSide >= 2 * shortSide)
        {
            const CPoint c = r.CenterPoint();
            CRect grip(c.x - shortSide / 2, c.y - shortSide / 2, 0, 0);
            grip.right = grip.left + shortSide;
            grip.bottom = grip.top + shortSide;
            if (info->bHorz)
                grip.DeflateRect(5, 2);
            else
                grip.DeflateRect(2, 5);
            m_colors.m_SelColors.Draw(dc, grip, FALSE);
            last = grip;
        }
        break;
    }
    default:
        return 0;
    }
    CBCGPDrawManager dm(*dc);
    if (info->bPressed)
        dm.HighlightRect(last, 95);
    else if (info->bHighlighted)
        dm.HighlightRect(last, 105);
    return 0;
}
