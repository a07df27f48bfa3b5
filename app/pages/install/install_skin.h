// The install pages' skin reads: the skin's value, or the default while no
// skin is loaded (the controllers run before and without windows).
#pragma once

#include "skin/pellora_skin.h"
#include "ui/types.h"

inline COLORREF SkinColour(const char* key, COLORREF def)
{
    return g_Skin != nullptr ? g_Skin->GetColor(key, def) : def;
}

inline const char16_t* SkinImagePath(const char* key, const char16_t* def)
{
    return g_Skin != nullptr ? g_Skin->GetImagePath(key, def) : def;
}
