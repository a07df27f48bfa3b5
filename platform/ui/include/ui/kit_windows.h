// The kit's dialog and form-view bases: their windows paint through the visual manager.
#pragma once

#include "ui/docview.h"
#include "ui/kit.h"

class CBCGPDialog : public CDialog
{
    DECLARE_DYNAMIC(CBCGPDialog)
public:
    CBCGPDialog() = default;
    explicit CBCGPDialog(UINT templateId, CWnd* parent = nullptr) : CDialog(templateId, parent) {}
    // The layer's dialogs always take their background from the visual manager; the flag is kept for callers.
    void EnableVisualManagerStyle(BOOL enable = TRUE, BOOL nonClientArea = FALSE)
    {
        m_bVisualManagerStyle = enable;
        m_bVisualManagerNCArea = nonClientArea;
    }
    BOOL IsVisualManagerStyle() const { return m_bVisualManagerStyle; }

protected:
    BOOL m_bVisualManagerStyle = FALSE;
    BOOL m_bVisualManagerNCArea = FALSE;
};

class CBCGPFormView : public CFormView
{
    DECLARE_DYNAMIC(CBCGPFormView)
public:
    explicit CBCGPFormView(UINT templateId) : CFormView(templateId) {}
    void EnableVisualManagerStyle(BOOL enable = TRUE) { m_bVisualManagerStyle = enable; }
    BOOL IsVisualManagerStyle() const { return m_bVisualManagerStyle; }

protected:
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL m_bVisualManagerStyle = FALSE;
};
