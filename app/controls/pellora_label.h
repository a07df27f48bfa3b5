// CPelloraLabel: an owner-drawn static whose text a CPelloraTextRenderer draws
// over the parent's background, so pages show texts without a system-drawn
// background. The progress panel builds on it.
#pragma once

#include <string>

#include "ui/controls.h"

class CPelloraTextRenderer;

class CPelloraLabel : public CStatic
{
    DECLARE_DYNAMIC(CPelloraLabel)
public:
    CPelloraLabel();
    ~CPelloraLabel() override;

    // Stores the mode, sets the window text and has the parent redraw the
    // label's area at once, so nothing of the old text stays behind.
    void SetText(const CString& text, int textMode);
    void SetText(const std::u16string& text, int textMode);
    // Draw over the pixels already under the label instead of the parent's background.
    void SetOwnBackground(BOOL ownBackground) { m_bOwnBackground = ownBackground; }
    // 1: translate only texts holding "{:" keys; any other value: always translate.
    void SetTextMode(int textMode) { m_nTextMode = textMode; }
    int GetTextMode() const { return m_nTextMode; }
    // The caption renderer, for the owner to style (font, colour, placement).
    CPelloraTextRenderer* GetTextRenderer() const { return m_pTextRenderer; }
    // The height the text takes at the label's width as the renderer draws it, its margins included;
    // the label's own height when it cannot be measured.
    int GetTextHeight();

    void DrawItem(LPDRAWITEMSTRUCT dis) override;

protected:
    CPelloraTextRenderer* m_pTextRenderer;
    BOOL m_bOwnBackground = FALSE;
    int m_nTextMode = 0;
};
