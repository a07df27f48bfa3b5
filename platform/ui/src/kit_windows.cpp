/*
 * Gives two window classes their runtime type data and lets the visual manager paint a form view's
 * background, with the base class as fallback.
 */
#include "ui/kit_windows.h"

IMPLEMENT_DYNAMIC(CBCGPDialog, CDialog)
IMPLEMENT_DYNAMIC(CBCGPFormView, CFormView)

LRESULT CBCGPFormView::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_ERASEBKGND && wParam && m_bVisualManagerStyle)
    {
        CRect client;
        GetClientRect(&client);
        if (CBCGPVisualManager::GetInstance()->OnFillDialog(reinterpret_cast<CDC*>(wParam), this, client))
            return 1;
    }
    return CFormView::DefWindowProc(message, wParam, lParam);
}
