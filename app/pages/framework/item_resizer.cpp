/*
 * Places child controls by the difference between the parent's current client area and a reference
 * size. Measure records each control's rectangle and centre offset, keyed by window handle, and
 * Layout combines those records with the live client rectangle. Anchored edges start from the
 * registered rectangle, so repeated layouts don't add up errors. The reference size must describe
 * the parent as it was when the controls were measured.
 */
#include "pages/framework/item_resizer.h"

#include "baselib/debugtools/assert.h"
#include "ui/afx.h"

CRect RectInParent(CWnd* control, CWnd* parent)
{
    CRect r;
    control->GetWindowRect(&r);
    parent->ScreenToClient(&r);
    return r;
}

namespace
{

bool TemplateSizeInPixels(int templateId, SIZE* out)
{
    CDialogTemplate tmpl;
    return templateId != 0 && tmpl.Load(UINT(templateId)) && tmpl.GetSizeInPixels(out);
}
} // namespace

CDlgItemResizer::CDlgItemResizer() = default;
CDlgItemResizer::~CDlgItemResizer() = default;

void CDlgItemResizer::GetTemplateSize(SIZE* out) const
{
    SIZE size{0, 0};
    if (out && TemplateSizeInPixels(m_templateId, &size))
        *out = size;
}

void CDlgItemResizer::Measure(Item& item, CWnd* control) const
{
    CWnd* parent = control->GetParent();
    item.hwnd = control->GetSafeHwnd();
    item.rect = RectInParent(control, parent);
    // The centre of a form view is that of its template (the splitter stretches the pane); of any other
    // parent, its client area as it is now.
    SIZE ref{0, 0};
    auto* form = dynamic_cast<CFormView*>(parent);
    if (!form || !TemplateSizeInPixels(int(form->GetTemplateId()), &ref))
    {
        CRect client;
        parent->GetClientRect(&client);
        ref = SIZE{client.Width(), client.Height()};
    }
    // A left edge at 100 in a 400 wide reference gives -100; a 600 wide client then puts it at 300
    // - 100 = 200.
    item.centreOffset = CPoint(item.rect.left - ref.cx / 2, item.rect.top - ref.cy / 2);
}

int CDlgItemResizer::Add(CWnd* control, int flags, int extra)
{
    if (!ASSERT_AS(control != nullptr && control->GetSafeHwnd() != nullptr, "pCtrl != 0"))
        return -1;
    if (!ASSERT_AS(control->GetParent() != nullptr, "pCtrl->GetParent() != 0"))
        return -1;
    auto item = std::make_unique<Item>();
    item->flags = flags;
    Measure(*item, control);
    m_items.push_back(std::move(item));
    // A size set beforehand is kept. If the template can't be loaded the size stays zero, and the
    // next Add tries again.
    if (m_referenceSize.cx == 0 || m_referenceSize.cy == 0)
        GetTemplateSize(&m_referenceSize);
    return int(m_items.size()) - 1;
}

void CDlgItemResizer::UpdateItem(CWnd* control, int flags, int extra)
{
    HWND hwnd = control ? control->GetSafeHwnd() : nullptr;
    // Only the first record with this handle is updated, and Add does not look for duplicates, so
    // register a control once.
    for (auto& item : m_items)
        if (hwnd && item->hwnd == hwnd && control->GetParent())
        {
            item->flags = flags;
            Measure(*item, control);
            return;
        }
    ASSERT_AS(false, "false");
}

void CDlgItemResizer::RemoveAll()
{
    m_items.clear();
}

void CDlgItemResizer::Relayout(CWnd* parent)
{
    Layout(parent, false);
}

void CDlgItemResizer::RelayoutScaled(CWnd* parent)
{
    Layout(parent, true);
}

void CDlgItemResizer::Layout(CWnd* parent, bool scaled)
{
    // A zero reference would also be a division by zero in the proportional widths.
    if (!parent || !parent->GetSafeHwnd() || m_referenceSize.cx == 0 || m_referenceSize.cy == 0)
        return;
    // A minimized window has an empty client area, which would pull the anchored edges out of
    // place.
    if (parent->GetStyle() & WS_MINIMIZE)
        return;
    CRect K;
    parent->GetClientRect(&K);
    const int Tw = m_referenceSize.cx;
    const int Th = m_referenceSize.cy;

    for (auto& item : m_items)
    {
        CWnd* control = CWnd::FromHandle(item->hwnd);
        if (item->flags == 0 || !control)
            continue;
        const int f = item->flags;
        CRect now = RectInParent(control, parent);
        // The old place is invalidated before the move, so the parent repaints what the control
        // uncovers.
        parent->InvalidateRect(&now, TRUE);
        const int Sw = now.Width();
        const int Sh = now.Height();
        // An axis without an anchor keeps its current position.
        CRect R = now;
        const CRect& R0 = item->rect;

        // The width of a control kept at one edge.
        auto edgeWidth = [&]
        {
            // Multiplied before dividing to keep precision: 50 of 200 in a 300 wide client gives
            // 300 * 50 / 200 = 75.
            if (scaled && (f & kProportional))
                return K.Width() * R0.Width() / Tw;
            if (scaled && (f & kKeepWidth))
                return R0.Width();
            return Sw;
        };

        // The first matching branch wins: right beats centre, and centre beats left.
        if ((f & kLeft) && (f & kRight))
        {
            R.left = R0.left;
            R.right = K.right + R0.right - Tw;
        }
        else if (f & kRight)
        {
            R.right = K.right + R0.right - Tw;
            R.left = R.right - edgeWidth();
        }
        else if (f & kCentre)
        {
            const int w = scaled && (f & kProportional) ? K.Width() * R0.Width() / Tw : R0.Width();
            R.left = K.Width() / 2 + K.left - w / 2;
            R.right = R.left + w;
        }
        else if (f & kLeft)
        {
            R.left = R0.left;
            R.right = R.left + edgeWidth();
        }
        else if (scaled && (f & kCentreOffset))
        {
            // Sets both axes; a vertical anchor below still overrides top and bottom.
            R.left = K.Width() / 2 + item->centreOffset.x;
            R.top = K.Height() / 2 + item->centreOffset.y;
            R.right = R.left + R0.Width();
            R.bottom = R.top + R0.Height();
        }

        if ((f & kTop) && (f & kBottom))
        {
            R.top = R0.top;
            R.bottom = K.bottom + R0.bottom - Th;
        }
        else if (f & kTop)
        {
            R.top = R0.top;
            R.bottom = R.top + Sh;
        }
        else if (f & kBottom)
        {
            R.bottom = K.bottom + R0.bottom - Th;
            R.top = R.bottom - Sh;
        }

        if (f & kHideOutside)
        {
            CRect both;
            // The union equals the client area only if the control lies wholly inside it: 250 to
            // 310 in a 300 wide client widens it, so the control is hidden and not moved.
            both.UnionRect(R, K);
            if (both != K)
            {
                control->ShowWindow(SW_HIDE);
                continue;
            }
            if (!(control->GetStyle() & WS_VISIBLE))
                control->ShowWindow(SW_SHOWNORMAL);
        }
        control->MoveWindow(&R, TRUE);
    }
}
