// CPelloraTextRenderer: draws the caption of one skinned control (button,
// label, grid button cell, toolbar button, tooltip, dialog title). It keeps
// the translation current across language changes, places the text block by
// its own alignment flags and margins, and draws a second part after "^" in a
// second font. UI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "ui/cstring.h"
#include "ui/types.h"

class CDC;
class CFont;

// Makes a text that marks its allowed break points with U+200B wrap only there
// (and at its former spaces) within width: every space becomes a no-break
// space, and the marks chosen as breaks become spaces. False, text untouched,
// when the text holds no mark.
bool WrapAtBreakMarks(CDC* pDC, int width, CString& text, bool removeMarks);

class CPelloraTextRenderer
{
public:
    // Placement flags.
    static constexpr int kLeft = 0x01;
    static constexpr int kRight = 0x02;
    static constexpr int kCentre = 0x04;
    static constexpr int kTop = 0x10;
    static constexpr int kBottom = 0x20;
    static constexpr int kMiddle = 0x40;
    // SetStyle mask bits.
    static constexpr int kSetFont = 0x01;
    static constexpr int kSetColour = 0x02;
    static constexpr int kSetPlacement = 0x04;
    static constexpr int kSetFormat = 0x08;
    static constexpr int kSetSecondFont = 0x10;
    // Translation modes: only texts holding "{:" keys, or every non-empty text.
    static constexpr int kTranslateKeys = 1;

    CPelloraTextRenderer() = default;
    CPelloraTextRenderer(CFont* font, CFont* secondFont, int placement, COLORREF colour);

    // Sets the fields whose mask bit is set; the colour is read through the pointer.
    void SetStyle(CFont* font, CFont* secondFont, const COLORREF* colour, int placement, int drawFormat,
                  int unused, int mask);
    void SetMargins(const CRect& margins) { m_margins = margins; }
    // Takes the text and translates it when it changed or the language changed since.
    void SetText(const char16_t* text, int mode);
    // Draws the text into rect with the current translation.
    void Draw(CDC* pDC, const CRect& rect, int mode);

    const std::u16string& GetDisplayText() const { return m_displayText; }
    const std::u16string& GetSourceText() const { return m_sourceText; }
    CFont* GetFont() const { return m_font; }
    CFont* GetSecondFont() const { return m_secondFont; }
    int GetPlacement() const { return m_placement; }
    int GetDrawFormat() const { return m_drawFormat; }
    COLORREF GetColour() const { return m_colour; }
    const CRect& GetMargins() const { return m_margins; }

private:
    CFont* m_font = nullptr;       // not owned
    CFont* m_secondFont = nullptr; // not owned
    int m_placement = kCentre | kMiddle;
    CRect m_margins{2, 2, 2, 2};
    int m_drawFormat = DT_CENTER;
    COLORREF m_colour = 0;
    std::u16string m_displayText;
    std::u16string m_sourceText;
    uint32_t m_generation = 0; // the translation generation the display text was made in
};
