// CMytextWithHyperlinks: a read-only rich text with clickable links for pages
// and message boxes. Texts carry a small markup: <a href=KEY>text</a> is a
// link whose target is the configuration value links/KEY (KEY itself when
// there is none), and a pair of "^" marks bold text. A click on a link hands
// its target to the page's controller, which resolves and opens it.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ui/richedit.h"

class IControls;

// A text range [start, end) of the shown text.
using TEXT_RANGE = std::pair<long, long>;

// The text with its link markup taken out, each link's range and target.
struct PARSED_LINKS
{
    std::u16string plain;
    std::vector<TEXT_RANGE> ranges;
    std::vector<std::u16string> targets;
};

class CMytextWithHyperlinks : public CRichEditCtrl
{
    DECLARE_DYNCREATE(CMytextWithHyperlinks)
public:
    CMytextWithHyperlinks();
    ~CMytextWithHyperlinks() override;

    // Colours -1: the skin's "text_info" and "dialog_background". endView and
    // openExternal go with every link click to the owner.
    void Setup(IControls* owner, COLORREF textColour, COLORREF backgroundColour, bool endView,
               bool openExternal);
    // Shows the text with its links underlined in the link colour and its "^" pairs bold.
    void SetText(const std::u16string& text);

    // The markup read: a "<a href=" without ">" stays as plain text; a link
    // without "</a>" runs to the end of the text.
    static PARSED_LINKS ParseLinks(const std::u16string& text);
    // Removes the "^" markers from text, returns the ranges between pairs, and
    // moves the link ranges so they still cover their words.
    static std::vector<TEXT_RANGE> ApplyBoldMarkers(std::u16string& text, std::vector<TEXT_RANGE>& links);

    const std::vector<TEXT_RANGE>& GetLinkRanges() const { return m_linkRanges; }
    const std::vector<std::u16string>& GetLinkTargets() const { return m_linkTargets; }
    // The link under a client point, -1 when none.
    int LinkAt(CPoint point) const;

protected:
    void OnSetFocus(CWnd* old);
    void OnEnable(BOOL enable);
    void OnMouseMove(UINT flags, CPoint point);
    void OnLButtonDown(UINT flags, CPoint point);
    DECLARE_MESSAGE_MAP()

private:
    std::vector<TEXT_RANGE> m_linkRanges;
    std::vector<std::u16string> m_linkTargets;
    IControls* m_pOwner = nullptr;
    COLORREF m_clrBackground = 0;
    bool m_bEndView = false;
    bool m_bOpenExternal = false;
};
