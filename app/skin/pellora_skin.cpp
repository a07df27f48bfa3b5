#include "skin/pellora_skin.h"

PelloraSkin* g_Skin = nullptr;

// Until the reader lands, every lookup answers its default.
namespace json
{
class JsonDocument
{
};
class JsonValue
{
};
} // namespace json

PelloraSkin::PelloraSkin(const char16_t* skinFile) {}
PelloraSkin::PelloraSkin(const char* skinFile) {}
PelloraSkin::~PelloraSkin() = default;
void PelloraSkin::Load(const char* skinFile) {}
void PelloraSkin::Load(const char16_t* skinFile) {}
COLORREF PelloraSkin::GetColor(const char* key, COLORREF def, int index) const
{
    return def;
}
int PelloraSkin::GetFontHeight(const char* key, int def) const
{
    return def;
}
int PelloraSkin::GetFontWeight(const char* key, int def) const
{
    return def;
}
const char16_t* PelloraSkin::GetFontName(const char* key, const char16_t* def) const
{
    return def;
}
const char16_t* PelloraSkin::GetText(const char* key, const char16_t* def) const
{
    return def;
}
const char16_t* PelloraSkin::GetHtml(const char* key, const char16_t* def) const
{
    return def;
}
int PelloraSkin::GetImageFrames(const char* key, int def) const
{
    return def;
}
const char16_t* PelloraSkin::GetImagePath(const char* key, const char16_t* def) const
{
    return def;
}
CRect PelloraSkin::GetCorners(const char* key, int left, int top, int right, int bottom) const
{
    return CRect(left, top, right, bottom);
}
CRect PelloraSkin::GetPaddings(const char* key, int left, int top, int right, int bottom) const
{
    return CRect(left, top, right, bottom);
}
int PelloraSkin::GetPosition(const char* key, int def) const
{
    return def;
}
bool PelloraSkin::GetGradient(const char* key, SkinColorSet& out) const
{
    return false;
}
bool PelloraSkin::LoadGridColors(BCGP_GRID_COLOR_DATA& out) const
{
    return false;
}
void PelloraSkin::GetBuiltInGridColors(BCGP_GRID_COLOR_DATA& out) {}
std::string PelloraSkin::ReplaceVariables(const std::string& text) const
{
    return text;
}
