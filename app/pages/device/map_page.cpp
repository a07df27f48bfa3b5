/*
 * Holds the steps the map pages share for sliding a panel, passing map messages on and filling the
 * map. The functions keep no state: a page reads a window's left edge, asks for the next step and
 * moves its windows by it until the target is reached.
 */
#include "pages/device/map_page.h"

#include <algorithm>

#include "pages/device/imagemap.h"
#include "pages/device/map_desc.h"
#include "pages/device/map_looks.h"
#include "pages/framework/iview.h"

namespace map_page
{

int LeftOf(CWnd& parent, CWnd& child)
{
    CRect rect;
    child.GetWindowRect(&rect);
    parent.ScreenToClient(&rect);
    return rect.left;
}

void MoveBy(CWnd& parent, std::initializer_list<CWnd*> windows, int dx)
{
    for (CWnd* window : windows)
    {
        if (window == nullptr || !window->IsWindow())
            continue;
        CRect rect;
        window->GetWindowRect(&rect);
        // GetWindowRect gives screen coordinates, while MoveWindow places a child in its parent's
        // client area.
        parent.ScreenToClient(&rect);
        rect.OffsetRect(dx, 0);
        window->MoveWindow(&rect, TRUE);
    }
}

int SlideStep(int left, int target, int rightCap)
{
    // From 100 to 50 the step is -10; from 0 to 3 the division gives 0, so the sign of the
    // distance decides and the step is 1. Equal positions also give 1, so the caller has to test
    // for arrival first.
    const int step = std::min((target - left) / 5, rightCap);
    return step != 0 ? step : target < left ? -1 : 1;
}

bool ForwardMapMessage(IControls* control, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (control == nullptr)
        return false;
    auto* point = reinterpret_cast<POINT*>(lParam);
    const int id = int(intptr_t(wParam));
    if (message == MapMessageSelected())
        control->OnMapClick(id, point, 0);
    else if (message == MapMessageSelected2())
        control->OnMapClick(id, point, 1);
    else if (message == MapMessageSelected3())
        control->OnMapClick(id, point, 2);
    else if (message == MapMessageHovered())
        control->OnMapHover(id, point);
    else
        return false;
    return true;
}

bool LoadMap(CImagemap& map, const void* description)
{
    const auto* desc = static_cast<const MAP_DESC*>(description);
    if (desc == nullptr)
        return false;
    map.Load(desc->maskPath, desc->picturePath, desc->version);
    for (const auto& entry : desc->stateColours)
        map.SetStateColour(entry.first, MapStateColour(entry.first));
    for (HOTSPOT* hotspot : desc->hotspots)
        map.AddHotspot(hotspot);
    return true;
}

} // namespace map_page
