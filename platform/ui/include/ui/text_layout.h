// Line layout of DrawText, apart from any font: prefix removal, explicit line ends and Win32 word breaking.
#pragma once

#include "ui/types.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ui_text
{
using MEASURE = std::function<int(std::u16string_view)>;

struct LINE
{
    std::u16string text;
    int width = 0;
};

struct LAYOUT
{
    std::vector<LINE> lines;
    int widest = 0;
};

// Lays text out as DrawText does with the DT_ flags: without DT_NOPREFIX "&&" shows "&" and a single "&"
// disappears; without DT_SINGLELINE CR, LF and CR LF end lines; DT_WORDBREAK breaks lines wider than
// 'width' at ASCII spaces only (U+00A0 never breaks), drops the spaces at a break, and leaves a word
// wider than 'width' whole on its own line.
LAYOUT LayoutText(std::u16string_view text, int width, UINT format, const MEASURE& measure);
} // namespace ui_text
