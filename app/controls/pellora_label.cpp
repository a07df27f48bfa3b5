/*
 * Uses the window text as the store of the caption: SetText writes it, and DrawItem and
 * GetTextHeight read it back and hand it to the renderer with the current mode. DrawItem lays the
 * renderer's output over a background from the visual manager or from the pixels already there, in
 * a memory bitmap. The label owns the renderer, so a pointer from GetTextRenderer is good for the
 * label's lifetime.
 */
#include "controls/pellora_label.h"

#include "controls/parent_background.h"
#include "controls/visual_manager.h"
#include "skin/pellora_text_renderer.h"

IMPLEMENT_DYNAMIC(CPelloraLabel, CStatic)

CPelloraLabel::CPelloraLabel() : m_pTextRenderer(new CPelloraTextRenderer()) {}

CPelloraLabel::~CPelloraLabel()
{
    delete m_pTextRenderer;
}

void CPelloraLabel::SetText(const CString& text, int textMode)
{
    m_nTextMode = textMode;
    SetWindowText(text);
    CWnd* parent = GetParent();
    if (!parent || !IsWindow())
        return;
    // The label draws no background of its own: the parent paints its area first.
    CRect r;
    GetClientRect(&r);
    MapWindowPoints(parent, &r);
    parent->RedrawWindow(&r, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void CPelloraLabel::SetText(const std::u16string& text, int textMode)
{
    SetText(CString(text.c_str(), int(text.size())), textMode);
}

int CPelloraLabel::GetTextHeight()
{
    CRect client;
    GetClientRect(&client);
    CString text;
    GetWindowText(text);
    // The height is that of the text the renderer shows in this mode, which can differ from the
    // raw window text.
    m_pTextRenderer->SetText(text.c_str(), m_nTextMode);
    const std::u16string& shown = m_pTextRenderer->GetDisplayText();
    CFont* font = m_pTextRenderer->GetFont() != nullptr ? m_pTextRenderer->GetFont() : GetFont();
    CDC* dc = GetDC();
    if (dc == nullptr || font == nullptr)
    {
        if (dc != nullptr)
            ReleaseDC(dc);
        return client.Height();
    }
    CFont* old = dc->SelectObject(font);
    const CRect& margins = m_pTextRenderer->GetMargins();
    // The text wraps inside the margins: a 200-pixel label with 5 left and 5 right leaves 190.
    // Empty text has height 0, and the margins are still added.
    CRect measured(0, 0, client.Width() - margins.left - margins.right, 0);
    CString whole(shown.c_str(), int(shown.size()));
    WrapAtBreakMarks(dc, measured.Width(), whole, false);
    const int height =
        whole.IsEmpty() ? 0 : dc->DrawText(whole, &measured, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    dc->SelectObject(old);
    ReleaseDC(dc);
    return height + margins.top + margins.bottom;
}

void CPelloraLabel::DrawItem(LPDRAWITEMSTRUCT dis)
{
    CDC* dc = CDC::FromHandle(dis->hDC);
    if (!dc)
        return;
    CString text;
    GetWindowText(text);
    CRect client;
    GetClientRect(&client);
    CVisualManager* vm = dynamic_cast<CVisualManager*>(GetVisualManager());
    // Without a CVisualManager the raw window text is drawn directly, with no translation or
    // renderer styling.
    if (!vm)
    {
        dc->DrawText(text, &client, DT_CENTER | DT_VCENTER | DT_NOPREFIX);
        return;
    }
    m_pTextRenderer->SetText(text.c_str(), m_nTextMode);

    const CRect item(dis->rcItem);
    CDC mem;
    mem.CreateCompatibleDC(dc);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(dc, item.Width(), item.Height());
    CBitmap* old = mem.SelectObject(&bitmap);
    // With m_bOwnBackground set the manager is not asked at all; otherwise the copied pixels step
    // in when it returns false.
    if (m_bOwnBackground || !vm->DrawParentBackground(this, &mem))
        CopyPixelsUnder(this, dc, item, &mem);
    // The memory bitmap is the label's size: text that does not fit is cut at its edges.
    m_pTextRenderer->Draw(&mem, CRect(0, 0, item.Width(), item.Height()), m_nTextMode);
    dc->BitBlt(client.left, client.top, client.Width(), client.Height(), &mem, 0, 0, SRCCOPY);
    mem.SelectObject(old);
}
