/*
 * Answers from the global skin, or with the caller's default while g_Skin is null, and turns a
 * picture file into a strip of equally wide frames.
 */
#include "controls/skin_values.h"

#include <algorithm>

#include "skin/pellora_skin.h"

COLORREF SkinColor(const char* key, COLORREF def)
{
    return g_Skin ? g_Skin->GetColor(key, def) : def;
}

int SkinPosition(const char* key, int def)
{
    return g_Skin ? g_Skin->GetPosition(key, def) : def;
}

std::u16string SkinImagePath(const char* key)
{
    const char16_t* path = g_Skin ? g_Skin->GetImagePath(key, u"") : nullptr;
    return path ? std::u16string(path) : std::u16string();
}

int SkinImageFrames(const char* key, int def)
{
    return std::max(1, g_Skin ? g_Skin->GetImageFrames(key, def) : def);
}

bool LoadSkinStrip(CBCGPToolBarImages& strip, const std::u16string& path, int frames)
{
    strip.Clear();
    if (path.empty() || !strip.Load(path.c_str()))
        return false;
    const CSize size = strip.GetBitmapSize();
    // The division drops a remainder: a 100 pixel wide picture with 3 frames gives frames of 33
    // pixels.
    strip.SetImageSize(CSize(size.cx / std::max(1, frames), size.cy));
    return true;
}
