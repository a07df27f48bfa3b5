// The pixels already shown under a control. A window of the layer paints into
// a buffer of its own, so what lies under a transparent control is what its
// parent painted there; a control without a parent keeps its own pixels.
#pragma once

#include "ui/gdi.h"

class CWnd;

// Copies the item-sized block under the control to (0, 0) of dest.
void CopyPixelsUnder(CWnd* control, CDC* itemDC, const CRect& item, CDC* dest);
