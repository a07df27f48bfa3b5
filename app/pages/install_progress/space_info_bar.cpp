/*
 * Draws a storage bar split into reserved, current, added and free space, and explains the part
 * under the mouse. SetSpaceSummary stores a limited copy of the sizes; from it
 * SPACE_BAR_LAYOUT::Compute derives the rectangles both for painting and for hit testing, so text
 * and picture agree. SpaceBarText words the part that was hit, and Report sends the words to the
 * parent window. The layout and text functions need no window.
 */
#include "pages/install_progress/space_info_bar.h"

#include <algorithm>

#include "controls/skin_values.h"
#include "pages/framework/modal_dialog.h"
#include "pages/framework/page_view_base.h"
#include "shell/main_app_control.h"
#include "shell/main_frame.h"
#include "shell/main_support.h"
#include "skin/pellora_skin.h"
#include "ui/gdi.h"
#include "ui/kit.h"

namespace
{

// Limits in bytes, where a shift by 30 makes GiB. The cast comes before the shift because 50 << 30
// does not fit in an int.
constexpr int64_t kSizeLimit = int64_t(50) << 30;
constexpr int64_t kTotalStandIn = int64_t(6) << 30;
constexpr int64_t kReservedStandIn = int64_t(1) << 30;

// Sizes above INT64_MAX are capped rather than turned negative, so the differences taken later
// start from values of zero or more.
int64_t Signed(uint64_t value)
{
    return value > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(value);
}

// Replaces each "%s" in turn.
std::u16string Fill(std::u16string format, std::initializer_list<std::u16string> values)
{
    size_t at = 0;
    for (const std::u16string& value : values)
    {
        at = format.find(u"%s", at);
        if (at == std::u16string::npos)
            break;
        format.replace(at, 2, value);
        // The search goes on behind the inserted value, so a "%s" inside a value stays as text:
        // "%s: %s" with "a%s" and "5" gives "a%s: 5". Spare values are dropped and spare marks
        // remain.
        at += value.size();
    }
    return format;
}

SPACE_BAR_TEXTS ShellTexts()
{
    SPACE_BAR_TEXTS texts;
    texts.translate = [](const std::u16string& key)
    {
        const char16_t* text = CMainAppControl::TranslateText(key);
        return text != nullptr ? std::u16string(text) : key;
    };
    texts.formatSize = [](int64_t bytes)
    {
        std::u16string out;
        // Looked up at each call, not when the texts are made, so a bar created before
        // g_pMainSupport is set uses it as soon as it exists.
        if (g_pMainSupport != nullptr)
            g_pMainSupport->FormatSize(out, bytes, 2);
        else
            CMainAppControl::FormatSize(out, bytes, 2);
        return out;
    };
    return texts;
}

// Left and top belong to the rectangle, right and bottom do not, so a point on the border of two
// adjoining parts hits just one of them.
bool Inside(const RECT& r, POINT p)
{
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

bool Empty(const RECT& r)
{
    return r.right <= r.left || r.bottom <= r.top;
}

} // namespace

// Total and reserved space are checked separately, and the other sizes pass unchanged. A total of
// 50 GiB stays, while 64 GiB is replaced by 6 GiB; a reserved size above the limit becomes 1 GiB.
INSTALL_SIZE_INFO LimitSpaceSummary(const INSTALL_SIZE_INFO& summary)
{
    INSTALL_SIZE_INFO out = summary;
    if (Signed(out.m_totalSpace) > kSizeLimit)
        out.m_totalSpace = uint64_t(kTotalStandIn);
    if (out.m_reservedSpace > kSizeLimit)
        out.m_reservedSpace = kReservedStandIn;
    return out;
}

// Lays the parts out from left to right, each starting where the one before ends. For a total of
// 1000, reserved 100, current 400, 500 after installation, nothing removed and a client at 0 that
// is 200 wide without the overflow strip, reserved spans 1 to 21, current 21 to 101, increment 101
// to 121 and free 121 to 199.
SPACE_BAR_LAYOUT SPACE_BAR_LAYOUT::Compute(const INSTALL_SIZE_INFO& s, const RECT& client)
{
    SPACE_BAR_LAYOUT layout;
    RECT bar = client;
    bar.right -= kOverflowWidth;
    // Inside the one-pixel frame.
    bar.left += 1;
    bar.top += 1;
    bar.right -= 1;
    bar.bottom -= 1;
    // A client narrower than the overflow strip and the frame gives a bar of no width instead of a
    // reversed one.
    if (bar.right < bar.left)
        bar.right = bar.left;
    layout.bar = bar;
    layout.parts[SPACE_PART_OVERFLOW] = {bar.right + 1, client.top, bar.right + 1 + kOverflowWidth,
                                         client.bottom};

    const int64_t total = Signed(s.m_totalSpace);
    const int width = int(client.right - client.left) - kOverflowWidth;
    // A part never has a negative width and never reaches past the bar.
    auto scale = [&](int64_t v) -> int
    {
        if (total <= 0 || v <= 0 || width <= 0)
            return 0;
        // Calculated in double because the product of a large byte count and the width could
        // overflow 64 bits. The cast cuts fractions off, so a small size may get no pixel at all.
        return int(double(v) * double(width) / double(total));
    };
    auto part = [&](int left, int w)
    {
        const int right = std::min<int>(left + std::max(0, w), bar.right);
        return RECT{left, bar.top, std::max(left, right), bar.bottom};
    };
    const int64_t A = Signed(s.m_currentContentSize), B = Signed(s.m_contentSizeAfterInstall),
                  D = Signed(s.m_removedContentSize), R = s.m_reservedSpace;
    RECT& reserved = layout.parts[SPACE_PART_RESERVED];
    RECT& current = layout.parts[SPACE_PART_CURRENT];
    RECT& increment = layout.parts[SPACE_PART_INCREMENT];
    // Without a known total there is no scale: the four inner parts collapse at the left edge, and
    // only the overflow strip keeps its place.
    if (total <= 0)
    {
        reserved = current = increment = layout.parts[SPACE_PART_FREE_AFTER] =
            RECT{bar.left, bar.top, bar.left, bar.bottom};
        return layout;
    }
    reserved = part(bar.left, scale(R));
    // What remains of the old content once the removed part is gone. With 400 now, 200 removed and
    // 300 afterwards, 200 is kept and the increment is 100. With only 100 removed, 300 is kept,
    // nothing is added, and the else branch draws 300 as current.
    const int64_t kept = A - D;
    if (B - kept > 0)
    {
        current = part(reserved.right, scale(kept));
        increment = part(current.right, scale(B - kept));
    }
    else
    {
        current = part(reserved.right, scale(B));
        increment = RECT{current.right, bar.top, current.right, bar.bottom};
    }
    // When the content does not fit, its last visible part is stretched to the end of the bar, so
    // rounding leaves no strip that looks free.
    if (s.m_notFit)
    {
        if (!Empty(increment))
            increment.right = bar.right;
        else if (!Empty(current))
            current.right = bar.right;
        // The empty increment sits where the content ends, so the free part stays empty too.
        if (Empty(increment))
            increment.left = increment.right = current.right;
    }
    layout.parts[SPACE_PART_FREE_AFTER] = RECT{increment.right, bar.top, bar.right, bar.bottom};
    return layout;
}

SPACE_BAR_PART SPACE_BAR_LAYOUT::HitTest(POINT p, const RECT& client) const
{
    if (!Inside(client, p))
        return SPACE_PART_NONE;
    // Needs the part values from reserved to overflow to be consecutive, as they also index the
    // array. Empty parts never match, so with an unknown total a point inside the bar counts as
    // the frame.
    for (int i = SPACE_PART_RESERVED; i <= SPACE_PART_OVERFLOW; ++i)
    {
        if (Inside(parts[i], p))
            return SPACE_BAR_PART(i);
    }
    return SPACE_PART_FRAME;
}

std::u16string SpaceBarText(const INSTALL_SIZE_INFO& s, SPACE_BAR_PART part, const SPACE_BAR_TEXTS& t)
{
    const int64_t T = Signed(s.m_totalSpace), A = Signed(s.m_currentContentSize),
                  B = Signed(s.m_contentSizeAfterInstall), D = Signed(s.m_removedContentSize),
                  R = s.m_reservedSpace, X = s.m_additionalSpaceNeeded;
    // The pattern is translated as well as the label, so a language can choose its own separator.
    auto labelled = [&](const char16_t* label, int64_t size) {
        return Fill(t.translate(u"%s: %s"), {t.translate(label), t.formatSize(size)});
    };
    switch (part)
    {
    case SPACE_PART_RESERVED:
        return labelled(u"Reserved or indelible", R);
    // Removed content takes precedence over the current size here, and is shown as a negative
    // number.
    case SPACE_PART_CURRENT:
        return D > 0 ? labelled(u"Size decrement after installation", -D)
                     : labelled(u"Current content size on device", A);
    case SPACE_PART_INCREMENT:
        // The same difference that Compute draws: with 400 now, 100 removed and 500 afterwards,
        // the text says 200.
        return labelled(u"Size increment after installation", B - (A - D));
    case SPACE_PART_FREE_AFTER:
        return Fill(t.translate(u"%s free of %s after installation"),
                    {t.formatSize(T - R - B), t.formatSize(T)});
    case SPACE_PART_OVERFLOW:
        return s.m_multipleStorages
                   ? Fill(t.translate(
                              u"Additional space required for contents of size %s. Please, free up some "
                              u"storage space on your device."),
                          {t.formatSize(X)})
                   : Fill(t.translate(u"Please free up %s storage space on your device!"), {t.formatSize(X)});
    case SPACE_PART_FRAME:
        // The space free now: what neither the reserved part nor the content takes.
        return Fill(t.translate(u"%s free of %s"), {t.formatSize(T - R - A), t.formatSize(T)});
    default:
        return t.translate(u"To get more information, move the mouse over the storage space indicator bar.");
    }
}

// --- the window -----------------------------------------------------------------

CSpaceInfoBar::CSpaceInfoBar() : m_texts(ShellTexts()) {}

CSpaceInfoBar::~CSpaceInfoBar() = default;

void CSpaceInfoBar::SetSpaceSummary(const INSTALL_SIZE_INFO& summary)
{
    m_summary = LimitSpaceSummary(summary);
    // Puts the hint back, since a text about the previous summary's sizes would no longer hold.
    Report(m_texts.translate(u"Move your mouse over the storage bar to get more detailed size information."));
    if (IsWindow())
    {
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        Invalidate();
    }
}

// Without a window the client is empty, and so is every part.
SPACE_BAR_LAYOUT CSpaceInfoBar::GetLayout()
{
    CRect client(0, 0, 0, 0);
    if (IsWindow())
        GetClientRect(&client);
    return SPACE_BAR_LAYOUT::Compute(m_summary, client);
}

void CSpaceInfoBar::Report(const std::u16string& text)
{
    m_infoText = text;
    if (IsWindow())
    {
        // SendMessage returns after the parent has handled the text. The pointer leads to this
        // bar's own member, which the next Report overwrites, so a parent that wants to keep the
        // text has to copy it.
        if (CWnd* parent = GetParent())
            parent->SendMessage(PLM_UPDATESIZEINFO, WPARAM(&m_infoText), 0);
    }
}

void CSpaceInfoBar::DrawItem(LPDRAWITEMSTRUCT dis)
{
    CDC* dc = CDC::FromHandle(dis->hDC);
    if (dc == nullptr)
        return;
    const CRect item(dis->rcItem);
    CDC mem;
    mem.CreateCompatibleDC(dc);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(dc, item.Width(), item.Height());
    CBitmap* old = mem.SelectObject(&bitmap);
    // The bitmap starts at 0, 0 wherever the item lies, so the layout uses this area and only the
    // final BitBlt adds the item's offset. Drawing off screen first avoids flicker.
    const CRect area(0, 0, item.Width(), item.Height());
    mem.FillSolidRect(&area, SkinColor("login_background", RGB(215, 235, 242)));
    CRect frame(area.left, area.top, area.right - SPACE_BAR_LAYOUT::kOverflowWidth, area.bottom);
    mem.FillSolidRect(&frame, SkinColor("dialog_background", RGB(240, 251, 255)));
    // One frame for the bar while its space is worked out and once it is known: the skin's, black where
    // the skin names none.
    CBrush border(SkinColor("spaceinfo_frame", RGB(0, 0, 0)));
    mem.FrameRect(&frame, &border);

    const SPACE_BAR_LAYOUT layout = SPACE_BAR_LAYOUT::Compute(m_summary, area);
    auto paint = [&](const RECT& r, const char* key, COLORREF fallback)
    {
        if (Empty(r))
            return;
        SkinColorSet set;
        // A missing gradient or an unset background, marked by COLORREF(-1), gives a flat fill in
        // the fallback colour. If only the second colour is unset, the fill is flat in the skin's
        // background colour.
        if (g_Skin == nullptr || !g_Skin->GetGradient(key, set) || set.m_clrBackground == COLORREF(-1))
        {
            set.m_clrBackground = fallback;
            set.m_clrGradient = fallback;
        }
        const COLORREF to = set.m_clrGradient == COLORREF(-1) ? set.m_clrBackground : set.m_clrGradient;
        CBCGPDrawManager(mem).FillGradient(CRect(r), set.m_clrBackground, to, set.m_nGradientAngle != 90, 0,
                                           0);
    };
    paint(layout.parts[SPACE_PART_RESERVED], "spaceinfo_reserved", RGB(82, 96, 109));
    paint(layout.parts[SPACE_PART_CURRENT], "spaceinfo_current", RGB(156, 195, 245));
    paint(layout.parts[SPACE_PART_INCREMENT], "spaceinfo_after", RGB(31, 111, 235));
    if (m_summary.m_notFit)
        paint(layout.parts[SPACE_PART_OVERFLOW], "spaceinfo_overflow", RGB(207, 34, 46));
    dc->BitBlt(item.left, item.top, item.Width(), item.Height(), &mem, 0, 0, SRCCOPY);
    // The bitmap is destroyed before the memory DC, and GDI does not delete a bitmap that is still
    // selected into a DC, so the old one goes back first.
    mem.SelectObject(old);
}

void CSpaceInfoBar::OnMouseMove(POINT point)
{
    // Capture keeps the moves coming after the mouse has left the bar. The first point outside
    // hits SPACE_PART_NONE, which releases the capture and brings back the general hint.
    SetCapture();
    CRect client;
    GetClientRect(&client);
    const SPACE_BAR_LAYOUT layout = SPACE_BAR_LAYOUT::Compute(m_summary, client);
    const SPACE_BAR_PART part = layout.HitTest(point, client);
    if (part == SPACE_PART_NONE)
    {
        ReleaseCapture();
        m_tracking = false;
        Report(SpaceBarText(m_summary, part, m_texts));
        return;
    }
    // The first move onto the bar just starts tracking; part texts are reported from the second
    // move on.
    if (!m_tracking)
    {
        m_tracking = true;
        return;
    }
    Report(SpaceBarText(m_summary, part, m_texts));
}

void CSpaceInfoBar::OnLButtonDown()
{
    // The parent can be one of three window kinds, each reaching its view part through its own
    // class. Any other parent, or none, fails all the casts and nothing happens.
    CWnd* parent = GetParent();
    if (auto* dialog = dynamic_cast<CMyModalDialog*>(parent))
        dialog->GetViewPart().HideTooltips(false);
    else if (auto* page = dynamic_cast<CPageViewBase*>(parent))
        page->GetViewPart().HideTooltips(false);
    else if (auto* base = dynamic_cast<CPageBase*>(parent))
        base->GetViewPart().HideTooltips(false);
}

LRESULT CSpaceInfoBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_MOUSEMOVE:
        // These macros keep the sign, which matters because a captured mouse left of or above the
        // bar has negative coordinates.
        OnMouseMove(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
    case WM_LBUTTONDOWN:
        OnLButtonDown();
        // Unlike mouse moves and timer messages, which end here, the click also goes on to the
        // base class.
        break;
    case WM_TIMER:
        return 0;
    default:
        break;
    }
    return CStatic::WindowProc(message, wParam, lParam);
}
