/*
 * Turns marked-up text into a read-only rich edit with bold runs and clickable links. SetText
 * takes the link tags out first and the "^" marks second, since the second step shifts the link
 * ranges the first one measured; only then does it fill the control and format the ranges. Link
 * ranges and targets are kept in two vectors with a common index: LinkAt finds the index from the
 * ranges, and a click hands the target at that index to the owner given in Setup.
 */
#include "controls/text_with_hyperlinks.h"

#include <algorithm>

#include "controls/skin_values.h"
#include "pages/framework/iview.h"
#include "shell/localization.h"
#include "shell/main_app_control.h"
#include "ui/shell.h"

IMPLEMENT_DYNCREATE(CMytextWithHyperlinks, CRichEditCtrl)

BEGIN_MESSAGE_MAP(CMytextWithHyperlinks, CRichEditCtrl)
ON_WM_SETFOCUS()
ON_WM_ENABLE()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

namespace
{
constexpr std::u16string_view kLinkStart = u"<a href=";
constexpr std::u16string_view kLinkEnd = u"</a>";
constexpr COLORREF kNoColour = COLORREF(-1);

std::u16string LinkTarget(const std::u16string& key)
{
    return CMainAppControl::GetConfigString("links", ToNarrowText(key).c_str(), key);
}
} // namespace

CMytextWithHyperlinks::CMytextWithHyperlinks() = default;

CMytextWithHyperlinks::~CMytextWithHyperlinks()
{
    m_linkRanges.clear();
    m_linkTargets.clear();
}

// Example: "See <a href=help>this</a> now" gives the plain text "See this now", the range [4, 8)
// and the target stored for help.
PARSED_LINKS CMytextWithHyperlinks::ParseLinks(const std::u16string& text)
{
    PARSED_LINKS out;
    size_t last = 0;
    size_t pos = text.find(kLinkStart);
    while (pos != std::u16string::npos)
    {
        const size_t keyStart = pos + kLinkStart.size();
        const size_t close = text.find(u'>', keyStart);
        if (close == std::u16string::npos)
            break; // no link: the rest shows as it stands
        out.plain += text.substr(last, pos - last);
        const std::u16string key = text.substr(keyStart, close - keyStart);
        out.targets.push_back(LinkTarget(key));
        const size_t end = text.find(kLinkEnd, close + 1);
        const std::u16string linkText =
            text.substr(close + 1, end == std::u16string::npos ? std::u16string::npos : end - close - 1);
        // The start is measured in the output, so the text before the link must already be
        // appended.
        const long first = long(out.plain.size());
        out.ranges.emplace_back(first, first + long(linkText.size()));
        out.plain += linkText;
        if (end == std::u16string::npos)
        {
            // Marks the input as used up; otherwise the copy after the loop would append the link
            // text again.
            last = text.size();
            break;
        }
        last = end + kLinkEnd.size();
        pos = text.find(kLinkStart, last);
    }
    if (last < text.size())
        out.plain += text.substr(last);
    return out;
}

std::vector<TEXT_RANGE> CMytextWithHyperlinks::ApplyBoldMarkers(std::u16string& text,
                                                                std::vector<TEXT_RANGE>& links)
{
    std::vector<TEXT_RANGE> bold;
    // A removed marker pulls every later position one to the left.
    auto removeAt = [&](size_t at)
    {
        text.erase(at, 1);
        for (TEXT_RANGE& r : links)
        {
            // The comparison is strict, so a range starting right at the marker stays. In "x^yz^"
            // with the link [2, 4), the first removal gives [1, 3); the second marker is then at 3
            // and changes nothing. The bold range is [1, 3) too.
            if (r.first > long(at))
                --r.first;
            if (r.second > long(at))
                --r.second;
        }
    };
    size_t from = 0;
    for (;;)
    {
        const size_t first = text.find(u'^', from);
        if (first == std::u16string::npos)
            break;
        // Removed before its partner is looked for, so a single "^" vanishes from the text without
        // making anything bold.
        removeAt(first);
        const size_t second = text.find(u'^', first);
        if (second == std::u16string::npos)
            break;
        removeAt(second);
        // An empty pair "^^" is taken out but leaves no range.
        if (first < second)
            bold.emplace_back(long(first), long(second));
        from = second;
    }
    return bold;
}

void CMytextWithHyperlinks::Setup(IControls* owner, COLORREF textColour, COLORREF backgroundColour,
                                  bool endView, bool openExternal)
{
    m_pOwner = owner;
    // A Windows rich edit accepts a new text mode only while it is empty, so Setup belongs before
    // the first SetText.
    SendMessage(EM_SETTEXTMODE, TM_RICHTEXT, 0);
    if (backgroundColour == kNoColour)
        backgroundColour = SkinColor("dialog_background", RGB(240, 251, 255));
    m_clrBackground = backgroundColour;
    SetBackgroundColor(FALSE, m_clrBackground);
    HideSelection(TRUE, FALSE);
    HideCaret();
    SetTargetDevice(nullptr, 0);
    m_bEndView = endView;
    m_bOpenExternal = openExternal;
    if (textColour == kNoColour)
        textColour = SkinColor("text_info", RGB(228, 247, 252));
    // Still -1 only when the skin itself answers with it; the control's default text colour is
    // then left alone.
    if (textColour != kNoColour)
    {
        CHARFORMAT2 cf;
        cf.dwMask = CFM_COLOR;
        cf.crTextColor = textColour;
        SetDefaultCharFormat(cf);
    }
}

void CMytextWithHyperlinks::SetText(const std::u16string& text)
{
    // The control counts a line end as one character; so must the link ranges.
    std::u16string lines = text;
    // Drops the "\r" and keeps the "\n", so "a\r\nb" counts three characters.
    for (size_t at = lines.find(u"\r\n"); at != std::u16string::npos; at = lines.find(u"\r\n", at))
        lines.erase(at, 1);
    PARSED_LINKS parsed = ParseLinks(lines);
    std::vector<TEXT_RANGE> bold = ApplyBoldMarkers(parsed.plain, parsed.ranges);
    m_linkRanges = std::move(parsed.ranges);
    m_linkTargets = std::move(parsed.targets);
    SetWindowText(CString(parsed.plain.c_str(), int(parsed.plain.size())));

    CHARFORMAT2 link;
    // CFM_LINK without CFE_LINK switches the control's own link state off for the range; the look
    // comes from this format and the clicks from LinkAt.
    link.dwMask = CFM_COLOR | CFM_LINK | CFM_UNDERLINE;
    link.dwEffects = CFE_UNDERLINE;
    link.crTextColor = SkinColor("link_color", RGB(0, 0, 255));
    for (const TEXT_RANGE& r : m_linkRanges)
    {
        SetSel(r.first, r.second);
        SetSelectionCharFormat(link);
    }
    SetReadOnly(FALSE);
    CHARFORMAT2 strong;
    strong.dwMask = CFM_BOLD;
    strong.dwEffects = CFE_BOLD;
    for (const TEXT_RANGE& r : bold)
    {
        SetSel(r.first, r.second);
        SetSelectionCharFormat(strong);
    }
    SetSel(0, 0);
    HideSelection(TRUE, FALSE);
    HideCaret();
    SetReadOnly(TRUE);
}

int CMytextWithHyperlinks::LinkAt(CPoint point) const
{
    CHARFORMAT2 cf;
    GetDefaultCharFormat(cf);
    // yHeight is in twips, 1440 to the inch: 200 (10 points) at 96 DPI gives 13 pixels.
    int lineHeight = int(cf.yHeight) * GetScreenDpiY() / 1440;
    CRect format;
    GetRect(&format);
    // Every character of a link is its own hit box, so each line a link runs
    // over (the middle ones too) answers, and neighbours never overlap.
    for (size_t i = 0; i < m_linkRanges.size(); ++i)
    {
        const auto [start, end] = m_linkRanges[i];
        for (long c = start; c < end; ++c)
        {
            const CPoint p = PosFromChar(UINT(c));
            const CPoint next = PosFromChar(UINT(c + 1));
            // When the next character is on another line, the box runs to the right edge of the
            // text area, so the space behind a wrapped line's last character hits as well.
            const int right = next.y == p.y && next.x > p.x ? next.x : format.right;
            const int height = lineHeight > 0 ? lineHeight : 16;
            if (CRect(p.x, p.y, right, p.y + height).PtInRect(point))
                return int(i);
        }
    }
    return -1;
}

void CMytextWithHyperlinks::OnSetFocus(CWnd* old)
{
    HideCaret();
    Default();
}

void CMytextWithHyperlinks::OnEnable(BOOL enable)
{
    SetBackgroundColor(FALSE, m_clrBackground);
}

void CMytextWithHyperlinks::OnMouseMove(UINT flags, CPoint point)
{
    // The move is not passed on to the rich edit, so dragging starts no selection and its own
    // cursor does not show.
    SetCursor(LoadCursor(nullptr, LinkAt(point) >= 0 ? IDC_HAND : IDC_ARROW));
}

void CMytextWithHyperlinks::OnLButtonDown(UINT flags, CPoint point)
{
    const int link = LinkAt(point);
    // Before Setup nobody takes the click.
    if (link < 0 || !m_pOwner)
        return;
    m_pOwner->OpenUrl(0, m_linkTargets[size_t(link)], m_bEndView, m_bOpenExternal);
}
