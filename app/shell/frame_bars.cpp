/*
 * Hands out one shared set of bar makers, empty until filled.
 */
#include "shell/frame_bars.h"

FRAME_BARS& GetFrameBars()
{
    static FRAME_BARS bars;
    return bars;
}
