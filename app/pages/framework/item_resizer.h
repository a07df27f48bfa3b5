// CDlgItemResizer: keeps a window's child controls in place when the window's
// size differs from its dialog template. Each control is registered at its
// template position with anchor flags naming the edges it follows; the
// template size in pixels is the reference of all arithmetic. UI thread only.
#pragma once

#include <memory>
#include <vector>

#include "ui/types.h"

class CWnd;

// The control's window rectangle in its parent's client coordinates.
CRect RectInParent(CWnd* control, CWnd* parent);

class CDlgItemResizer
{
public:
    // Anchor flags.
    static constexpr int kLeft = 0x01;
    static constexpr int kRight = 0x02;
    static constexpr int kCentre = 0x04;
    static constexpr int kTop = 0x08;
    static constexpr int kBottom = 0x10;
    static constexpr int kHideOutside = 0x20;
    // Scaled layout only: width in proportion to the client width.
    static constexpr int kProportional = 0x40;
    // Scaled layout only: keep the registered width.
    static constexpr int kKeepWidth = 0x100;
    // Scaled layout only, without a horizontal anchor: placed by its offset from the client centre.
    static constexpr int kCentreOffset = 0x200;

    CDlgItemResizer();
    virtual ~CDlgItemResizer();
    CDlgItemResizer(const CDlgItemResizer&) = delete;
    CDlgItemResizer& operator=(const CDlgItemResizer&) = delete;

    void SetTemplateId(int id) { m_templateId = id; }
    int GetTemplateId() const { return m_templateId; }
    void SetReferenceSize(CSize size) { m_referenceSize = size; }
    CSize GetReferenceSize() const { return m_referenceSize; }
    // The template's size in pixels; out is left unchanged when the template is unknown.
    void GetTemplateSize(SIZE* out) const;

    // Registers the control as it stands now; returns the record's index, -1 for a missing control or
    // parent. The extra number is accepted and not read.
    int Add(CWnd* control, int flags, int extra);
    // Measures a registered control again with new flags; a control never added is reported.
    void UpdateItem(CWnd* control, int flags, int extra);
    void RemoveAll();
    int GetCount() const { return int(m_items.size()); }

    // The plain layout (dialogs) and the scaled one (page views: proportional widths, kept widths and
    // centre offsets as well).
    void Relayout(CWnd* parent);
    void RelayoutScaled(CWnd* parent);

private:
    struct Item
    {
        int flags = 0;
        HWND hwnd = nullptr;
        CRect rect;
        CPoint centreOffset;
    };
    void Measure(Item& item, CWnd* control) const;
    void Layout(CWnd* parent, bool scaled);

    int m_templateId = 0;
    std::vector<std::unique_ptr<Item>> m_items;
    CSize m_referenceSize{0, 0};
};
