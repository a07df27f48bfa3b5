/*
 * Paints owner-drawn labels and pictures over their parent's cached background and gives buttons
 * their skin images. Both DrawItem methods first lay the background through DrawParentBackground,
 * falling back to the system face colour when it returns false, and then draw the text or image on
 * top.
 */
#include "pages/framework/framework_statics.h"

#include <algorithm>

#include "controls/pellora_button.h"
#include "controls/skin_values.h"
#include "pages/framework/modal_dialog.h"
#include "pages/framework/page_view_base.h"
#include "shell/main_app_control.h"

bool DrawParentBackground(CWnd* control, CDC* dc)
{
    CWnd* parent = control->GetParent();
    if (!parent)
        return false;
    CRect client;
    parent->GetClientRect(&client);
    CDC* background = nullptr;
    if (auto* dialog = dynamic_cast<CMyModalDialog*>(parent))
        background = dialog->GetBackgroundDC(FALSE, dc, client);
    else if (auto* modeless = dynamic_cast<CMyModelessDialog*>(parent))
        background = modeless->GetBackgroundDC(FALSE, dc, client);
    else if (auto* page = dynamic_cast<CPageViewBase*>(parent))
        background = page->GetBackgroundDC(FALSE, dc, client);
    if (!background)
        return false;
    // The control's place in the parent's client area selects the piece to copy: a 100x20 control
    // at (40, 60) takes that rectangle of the background and puts it at (0, 0) of its own dc.
    CRect r;
    control->GetWindowRect(&r);
    parent->ScreenToClient(&r);
    dc->BitBlt(0, 0, r.Width(), r.Height(), background, r.left, r.top, SRCCOPY);
    return true;
}

void SkinPushButton(CPelloraButton& button)
{
    button.Setup(SkinImageFrames("button_background", 1), CString(SkinImagePath("button_background")), 0, 0,
                 u"", 0, 0, 0, 0, u"", CPelloraButton::kSkinColour, CPelloraButton::kSkinColour,
                 SkinColor("button_text_high", RGB(255, 115, 0)));
}

void SkinCheckBox(CPelloraButton& button)
{
    SkinCheckBox(button, false, CPelloraButton::kSkinColour);
}

void SkinCheckBox(CPelloraButton& button, bool radio, COLORREF disabledText)
{
    const char* off = radio ? "radiobtn_no" : "checkbox_no";
    const char* on = radio ? "radiobtn_yes" : "checkbox_yes";
    // The unchecked image takes the same arguments as a push button's background; the checked one
    // fills the second image slot, which SkinPushButton leaves empty.
    button.Setup(SkinImageFrames(off, 1), CString(SkinImagePath(off)), 0, 0, u"", 0, 0, 0,
                 SkinImageFrames(on, 1), CString(SkinImagePath(on)), CPelloraButton::kSkinColour,
                 disabledText, SkinColor("button_text_high", RGB(255, 115, 0)));
}

void TranslateWindowText(CWnd& control)
{
    CString caption;
    control.GetWindowText(caption);
    const std::u16string text = caption.c_str();
    // A caption without a key is not written back, so plain text stays as it is.
    if (text.find(u"{:") != std::u16string::npos)
        control.SetWindowText(CMainAppControl::TranslateText(text.c_str()));
}

void CFrameworkLabel::SetLabelText(const std::u16string& text)
{
    // The renderer has to get the text first, because the window text is then set to its
    // translated result rather than to the raw keys.
    m_renderer.SetText(text.c_str(), CPelloraTextRenderer::kTranslateKeys);
    SetWindowText(m_renderer.GetDisplayText().c_str());
    Invalidate(TRUE);
}

void CFrameworkLabel::DrawItem(LPDRAWITEMSTRUCT dis)
{
    CDC* dc = CDC::FromHandle(dis->hDC);
    CRect rect(dis->rcItem);
    if (!DrawParentBackground(this, dc))
        dc->FillSolidRect(&rect, GetSysColor(COLOR_BTNFACE));
    m_renderer.Draw(dc, rect, CPelloraTextRenderer::kTranslateKeys);
}

void CFrameworkPicture::SetImage(const std::u16string& path, int frames)
{
    m_hasImage = !path.empty() && m_strip.Load(path.c_str());
    if (m_hasImage)
    {
        CSize size = m_strip.GetBitmapSize();
        // The strip's frames lie side by side: a 64x16 image with 4 frames gives 16x16 cells. A
        // count of 0 or less is treated as 1, which avoids dividing by zero.
        m_strip.SetImageSize(CSize(size.cx / std::max(1, frames), size.cy));
    }
    if (GetSafeHwnd())
        Invalidate(TRUE);
}

void CFrameworkPicture::DrawItem(LPDRAWITEMSTRUCT dis)
{
    CDC* dc = CDC::FromHandle(dis->hDC);
    CRect rect(dis->rcItem);
    // COLORREF(-1) means no colour was set; RGB() cannot produce it, since its top byte is zero.
    if (m_background != COLORREF(-1))
        dc->FillSolidRect(&rect, m_background);
    else if (!DrawParentBackground(this, dc))
        dc->FillSolidRect(&rect, GetSysColor(COLOR_BTNFACE));
    if (m_hasImage)
        m_strip.DrawEx(dc, rect, 0, CBCGPToolBarImages::ImageAlignHorzCenter,
                       CBCGPToolBarImages::ImageAlignVertCenter);
}
