// What the pages with the world map and a sliding details panel share (the
// device-contents page, the install wizard and the system update page): the
// windows' places for the slide, the slide's step, the map's messages handed
// to the controller and a map description loaded with the skin's colours.
#pragma once

#include <initializer_list>

#include "ui/afx.h"

class CImagemap;
class IControls;

namespace map_page
{
// The left edge of a child window in its parent's client coordinates.
int LeftOf(CWnd& parent, CWnd& child);
// Moves the windows that exist by dx pixels sideways (left when negative).
void MoveBy(CWnd& parent, std::initializer_list<CWnd*> windows, int dx);
// One step of a slide from left towards target: a fifth of the way, at most
// rightCap to the right, and at least one pixel.
int SlideStep(int left, int target, int rightCap);
// The map's selection and hover messages as the controller's map calls; false
// (nothing done) for any other message or without a controller.
bool ForwardMapMessage(IControls* control, UINT message, WPARAM wParam, LPARAM lParam);
// Loads the description (a MAP_DESC) into the map, each state in the skin's
// colour whatever the description holds, with its hotspots. False without one.
bool LoadMap(CImagemap& map, const void* description);
} // namespace map_page
