// CPelloraPopupWindow: the desktop alert the side bar shows at the screen
// corner with a short message. At the default place it fades in, is partly
// transparent and closes itself after 3.5 s; at an explicit point it stays,
// opaque, until closed.
#pragma once

#include "ui/kit_popup.h"

class CPelloraPopupWindow : public CBCGPPopupWindow
{
    DECLARE_DYNAMIC(CPelloraPopupWindow)
public:
    static constexpr int kAutoCloseMs = 3500;

    // The new alert (it deletes itself when it closes), or null when it could
    // not be made. pos (-1, -1): the kit's place at the screen corner.
    static CPelloraPopupWindow* Show(CWnd* owner, UINT dialogTemplateId, CPoint pos,
                                     CRuntimeClass* dialogClass);
};
