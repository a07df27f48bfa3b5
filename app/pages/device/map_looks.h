// The world map's colours by region state (the action codes of the install
// model), shared by the device-contents page and the install wizard, and the
// legend that names exactly the colours the map shows.
#pragma once

#include <cstdint>
#include <set>

#include "ui/types.h"

class CPelloraInfoBox;

// The colour a region of the state is painted with: the skin's, else the default.
COLORREF MapStateColour(int32_t state);
// Whether a region of the state is hatched: expired rights show their colour in stripes over a pale
// ground of it, so they read apart from a system update of the same colour.
bool MapStateHatched(int32_t state);
// The legend's lines: one per colour of the states the map shows, in a fixed order, with its name.
void FillMapLegend(CPelloraInfoBox& legend, const std::set<int32_t>& states);
