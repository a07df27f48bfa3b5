// The visual manager's reads of the skin: each gives the caller's default when no skin is loaded.
#pragma once

#include "skin/pellora_skin.h"

namespace vm_skin
{
COLORREF Colour(const char* key, COLORREF def, int index = 0);
// The image's path, empty when the skin has none.
const char16_t* ImagePath(const char* key);
// The image's frame count, 1 when the skin does not say.
int Frames(const char* key);
} // namespace vm_skin
