// The kit's button: push button, check box or radio button painted by the owner (DrawItem), with hover,
// pressed and check state, radio groups and a tooltip text.
#pragma once

#include "ui/controls.h"

class CBCGPButton : public CButton
{
    DECLARE_DYNAMIC(CBCGPButton)
public:
    enum FlatStyle
    {
        BUTTONSTYLE_3D = 0,
        BUTTONSTYLE_FLAT = 1,
        BUTTONSTYLE_SEMIFLAT = 2,
        BUTTONSTYLE_NOBORDERS = 3,
    };

    // State read by painting; the check state stays readable after the window is gone.
    BOOL IsPressed() const;
    BOOL IsHighlighted() const;
    BOOL IsChecked() const;
    BOOL IsDefaultButton() const;
    BOOL IsCheckBox() const;
    BOOL IsRadioButton() const;
    BOOL IsAutoCheck() const;
    void SetCheck(int check);
    int GetCheck() const { return IsChecked() ? 1 : 0; }
    // Unchecks the other radio buttons of this button's group (WS_GROUP starts a group).
    void UncheckRadioButtonsInGroup();

    void SetTooltip(LPCTSTR text);
    const CString& GetTooltip() const { return m_strTooltip; }

    // The kit's own drawing: background, caption, border, focus; overridables of a skinned button.
    void DrawItem(LPDRAWITEMSTRUCT dis) override;

    int m_nFlatStyle = BUTTONSTYLE_3D;
    BOOL m_bDrawFocus = TRUE;
    BOOL m_bTransparent = FALSE;
    BOOL m_bHighlightChecked = TRUE;
    BOOL m_bGrayDisabled = TRUE;
    // Kit-wide switch that skinned buttons clear; kept for them, the layer's drawing does not read it.
    static BOOL m_bDontSkin;

protected:
    virtual void OnFillBackground(CDC* dc, const CRect& rectClient);
    virtual void OnDraw(CDC* dc, const CRect& rect, UINT state);
    virtual void OnDrawBorder(CDC* dc, CRect& rectClient, UINT state);
    virtual void OnDrawFocusRect(CDC* dc, const CRect& rectClient);
    bool PaintsThroughMessages() const override { return true; }
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    BOOL m_bCheckedCache = FALSE;
    CString m_strTooltip;
};
