/*
 * Fills dest with a single blit, taken from the parent's client DC or, without a parent, from the
 * item's own.
 */
#include "controls/parent_background.h"

#include "ui/wnd.h"

void CopyPixelsUnder(CWnd* control, CDC* itemDC, const CRect& item, CDC* dest)
{
    CWnd* parent = control ? control->GetParent() : nullptr;
    if (!parent)
    {
        dest->BitBlt(0, 0, item.Width(), item.Height(), itemDC, item.left, item.top, SRCCOPY);
        return;
    }
    CRect r(item);
    // The parent's DC counts from the parent's client corner, not the control's.
    control->MapWindowPoints(parent, &r);
    CClientDC parentDC(parent);
    dest->BitBlt(0, 0, item.Width(), item.Height(), &parentDC, r.left, r.top, SRCCOPY);
}
