// The main frame's two bars, the top toolbar and the status line, with their
// controllers. The family that builds them (the side bar's) registers their
// makers at start (its RegisterFrameBars, which the program's start and the
// frame's tests call); without them the frame has no bars. Here too are the
// ids of the commands the bars send the frame. UI thread only.
#pragma once

#include <functional>
#include <memory>

#include "ui/afx.h"

// The bars' commands (WM_COMMAND ids to the frame).
inline constexpr int ID_STATUS_CONNECT = 32864;
inline constexpr int ID_STATUS_LOGIN = 32865;
inline constexpr int ID_STATUS_HELP = 32874;
inline constexpr int ID_STATUS_HISTORY = 32875;
inline constexpr int ID_STATUS_ABOUT = 32876;

struct FRAME_BARS
{
    // Each makes its bar with its controller and creates it as the frame's
    // child with that id; null when the window cannot be created.
    std::function<std::unique_ptr<CWnd>(CWnd* frame, UINT id)> makeTopToolbar;
    std::function<std::unique_ptr<CWnd>(CWnd* frame, UINT id)> makeStatusLine;
    // Places a bar's contents again for its size.
    std::function<void(CWnd& bar)> layout;
    int statusLineHeight = 0;
};

// The program's one set.
FRAME_BARS& GetFrameBars();
