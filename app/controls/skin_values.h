// What the skinned controls read from the skin, each with its default when no
// skin is loaded, and the one place where a picture becomes an image strip.
#pragma once

#include <string>

#include "ui/kit.h"

// The skin's colour of key, def without a skin.
COLORREF SkinColor(const char* key, COLORREF def);
// The skin's position of key, def without a skin.
int SkinPosition(const char* key, int def);
// The picture's path of key, empty without a skin or picture.
std::u16string SkinImagePath(const char* key);
// The skin's frame count of key (at least 1).
int SkinImageFrames(const char* key, int def);
// Loads the picture into the strip, cut into frames side by side (a count
// below 1 reads as 1). False, and an empty strip, when it cannot be read.
bool LoadSkinStrip(CBCGPToolBarImages& strip, const std::u16string& path, int frames);
