// The side bar family's bars for the main frame: the top toolbar and the
// status line, each with its controller on the shell's bar host.
#pragma once

#include "shell/frame_bars.h"

void RegisterFrameBars(FRAME_BARS& bars);
