// The two owner-drawn statics the window bases draw with: a caption label
// (through the caption renderer) and a picture (one frame of a skin image),
// both over the parent window's cached background. UI thread only.
#pragma once

#include <memory>
#include <string>

#include "skin/pellora_text_renderer.h"
#include "ui/controls.h"
#include "ui/kit.h"

// Copies the parent's cached background under the control into dc; false when the parent keeps none.
bool DrawParentBackground(CWnd* control, CDC* dc);
// A template control's caption holding "{:" keys ("{:OK:}") replaced by its translation.
void TranslateWindowText(CWnd& control);

class CPelloraButton;
// A push button in the skin's button look: its background strip and the
// highlight colour of its text.
void SkinPushButton(CPelloraButton& button);
// A check box (or radio button) in the skin's look; disabledText colours its
// text while disabled (the skin's colour by default).
void SkinCheckBox(CPelloraButton& button);
void SkinCheckBox(CPelloraButton& button, bool radio, COLORREF disabledText);

class CFrameworkLabel : public CStatic
{
public:
    CPelloraTextRenderer& Renderer() { return m_renderer; }
    // Takes the text (translated when it holds "{:" keys) and repaints.
    void SetLabelText(const std::u16string& text);
    void DrawItem(LPDRAWITEMSTRUCT dis) override;

private:
    CPelloraTextRenderer m_renderer;
};

class CFrameworkPicture : public CStatic
{
public:
    // The image strip at path with its frame count; an empty or missing image shows nothing.
    void SetImage(const std::u16string& path, int frames);
    void SetBackgroundColor(COLORREF colour) { m_background = colour; }
    bool HasImage() const { return m_hasImage; }
    void DrawItem(LPDRAWITEMSTRUCT dis) override;

private:
    CBCGPToolBarImages m_strip;
    bool m_hasImage = false;
    COLORREF m_background = COLORREF(-1);
};
