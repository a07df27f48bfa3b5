// What the grid's files share: the scroll bar's size and the messages the grid posts itself.
#pragma once

#include "ui/wnd.h"

namespace ui_grid
{
constexpr int kScrollBarWidth = 18;

// Posted to the grid to destroy editors whose own notification ended them, and to close a drop-down
// editor whose list closed without a choice (wParam: that editor).
constexpr UINT WM_GRID_RETIRE_EDITORS = WM_USER + 0x3F1;
constexpr UINT WM_GRID_CANCEL_EDIT = WM_USER + 0x3F2;
} // namespace ui_grid
