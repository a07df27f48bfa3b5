// The request the kit's controls send with BCGM_ON_DRAW_SCROLLBAR when their scroll bars are owner-drawn.
#pragma once

#include "ui/gdi.h"

struct BCGPSCROLLBAR_DRAW_INFO
{
    enum Part
    {
        Track = 0,
        Button = 1,
        Thumb = 2,
    };
    CDC* pDC = nullptr;
    int nPart = Track;
    CRect rect;
    BOOL bFirst = FALSE; // the first arrow button (left or up)
    BOOL bHorz = FALSE;
    BOOL bHighlighted = FALSE;
    BOOL bPressed = FALSE;
    BOOL bDisabled = FALSE;
};

// Registered message; lParam is a BCGPSCROLLBAR_DRAW_INFO*, the answer is not used.
extern const UINT BCGM_ON_DRAW_SCROLLBAR;
