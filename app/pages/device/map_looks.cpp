#include "pages/device/map_looks.h"

#include <iterator>

#include "controls/pellora_info_box.h"
#include "controls/skin_values.h"
#include "shell/main_app_control.h"

namespace
{
// One colour of the map: the states painted with it, its skin key and default, and its legend name.
// A region with nothing on the device and nothing chosen (3, and 0 before a choice) keeps the
// land's colour, which the legend does not name; only a region of which something is removed (1)
// is painted "Remove".
struct MAP_LOOK
{
    std::set<int32_t> states;
    const char* key;
    COLORREF def;
    const char16_t* name;
};
const MAP_LOOK kLooks[] = {
    {{5, 6}, "mapcolor_keep", RGB(225, 228, 131), u"Keep it as it is"},
    {{2, 4}, "mapcolor_latest", RGB(110, 175, 75), u"Update"},
    {{1}, "mapcolor_remove", RGB(201, 201, 201), u"Remove"},
    {{7}, "mapcolor_custom", RGB(0, 0, 153), u"Custom"},
    {{8}, "mapcolor_expired", RGB(201, 201, 201), u"Expired"},
    {{0, 3}, "mapcolor_default", RGB(240, 251, 255), nullptr},
};

const MAP_LOOK* LookOf(int32_t state)
{
    for (const MAP_LOOK& look : kLooks)
    {
        if (look.states.count(state) != 0)
            return &look;
    }
    return nullptr;
}

COLORREF ColourOf(const MAP_LOOK& look)
{
    return look.key != nullptr ? SkinColor(look.key, look.def) : look.def;
}
} // namespace

COLORREF MapStateColour(int32_t state)
{
    const MAP_LOOK* look = LookOf(state);
    return look != nullptr ? ColourOf(*look) : ColourOf(kLooks[std::size(kLooks) - 1]);
}

bool MapStateHatched(int32_t state)
{
    return state == 8;
}

void FillMapLegend(CPelloraInfoBox& legend, const std::set<int32_t>& states)
{
    legend.ClearLines();
    for (const MAP_LOOK& look : kLooks)
    {
        bool shown = false;
        for (int32_t state : states)
            shown = shown || look.states.count(state) != 0;
        if (shown && look.name != nullptr)
        {
            const char16_t* name = CMainAppControl::TranslateText(look.name);
            legend.AddText(ColourOf(look), name != nullptr ? name : look.name);
        }
    }
    if (legend.IsWindow())
        legend.Invalidate();
}
