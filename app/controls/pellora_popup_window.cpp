/*
 * Makes a self-deleting alert in one call, choosing a fading, self-closing window or a fixed
 * opaque one by the position given.
 */
#include "controls/pellora_popup_window.h"

IMPLEMENT_DYNAMIC(CPelloraPopupWindow, CBCGPPopupWindow)

CPelloraPopupWindow* CPelloraPopupWindow::Show(CWnd* owner, UINT dialogTemplateId, CPoint pos,
                                               CRuntimeClass* dialogClass)
{
    auto* popup = new CPelloraPopupWindow();
    popup->SetSmallCaption(FALSE);
    // Both coordinates must be -1; (-1, 40) counts as an explicit point.
    if (pos == CPoint(-1, -1))
    {
        popup->SetAnimationType(FADE);
        popup->SetAnimationSpeed(30);
        popup->SetAutoCloseTime(kAutoCloseMs);
        popup->SetTransparency(200);
    }
    else
    {
        popup->SetAnimationType(NO_ANIMATION);
        popup->SetAutoCloseTime(0);
        popup->SetTransparency(255);
    }
    // Taken before Create, because afterwards the pointer may already be dead and cannot be asked.
    std::weak_ptr<int> alive = popup->LifeToken();
    if (!popup->Create(owner, dialogTemplateId, nullptr, pos, dialogClass))
    {
        // An alert whose window came and went has deleted itself; one that never came to be has not.
        if (!alive.expired())
            delete popup;
        return nullptr;
    }
    popup->SetWindowText(u"");
    return popup;
}
