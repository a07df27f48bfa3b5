// PelloraSkin: the skin reader. Two JSON skin files make one skin: the base
// skin "skin\defaultskin.json" and the chosen skin merged over it. Every lookup
// takes a default and returns it whenever the skin has no usable value, so the
// program runs with no skin file at all. The strings handed out stay valid
// until the next Load. UI thread only; Load holds a lock.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "baselib/thread/native_critical_section.h"
#include "ui/kit_grid.h"
#include "ui/types.h"

namespace json
{
class JsonDocument;
class JsonValue;
} // namespace json

// One colour set of the skin's "gradients" section; the field order of one row
// group of the grid colour block.
struct SkinColorSet
{
    COLORREF m_clrBackground = COLORREF(-1);
    COLORREF m_clrText = COLORREF(-1);
    COLORREF m_clrGradient = COLORREF(-1);
    int m_nGradientAngle = 0;
    COLORREF m_clrBorder = COLORREF(-1);
};

class PelloraSkin
{
public:
    // The base skin every chosen skin is merged over, relative to the current folder.
    static constexpr const char* kBaseSkinFile = "skin\\defaultskin.json";

    explicit PelloraSkin(const char16_t* skinFile);
    explicit PelloraSkin(const char* skinFile);
    ~PelloraSkin();
    PelloraSkin(const PelloraSkin&) = delete;
    PelloraSkin& operator=(const PelloraSkin&) = delete;

    // Reads the base skin again and merges the named skin over it; a refused
    // chosen skin is logged and the base alone stays in effect. Both caches start empty.
    void Load(const char* skinFile);
    void Load(const char16_t* skinFile);
    bool IsLoaded() const { return m_loaded != 0; }

    // Colour triplet number index of the key in "colors"; -1 (no colour) for a -1 triplet.
    COLORREF GetColor(const char* key, COLORREF def, int index = 0) const;

    int GetFontHeight(const char* key, int def) const;
    // An integer, or a weight name ("bold", "Light", ...); the default otherwise.
    int GetFontWeight(const char* key, int def) const;
    // The font's face, else the section's "defaultname", else def.
    const char16_t* GetFontName(const char* key, const char16_t* def) const;

    // The texts and htmls with the skin's variables replaced; the default when
    // the section is missing, an empty text when only the key is.
    const char16_t* GetText(const char* key, const char16_t* def) const;
    const char16_t* GetHtml(const char* key, const char16_t* def) const;

    // Frames side by side in the image (or icon) entry's bitmap.
    int GetImageFrames(const char* key, int def) const;
    // The image file's absolute path, inside the program folder; def when the
    // entry has no usable source or says 0 frames.
    const char16_t* GetImagePath(const char* key, const char16_t* def) const;
    // The existing files of every image and icon entry, resolved as GetImagePath resolves them.
    std::vector<std::u16string> GetImagePaths() const;
    // Four values give (left, top, right, bottom), two give (0, 0, first, second).
    CRect GetCorners(const char* key, int left, int top, int right, int bottom) const;
    CRect GetPaddings(const char* key, int left, int top, int right, int bottom) const;

    // The single integer of the key in "positions".
    int GetPosition(const char* key, int def) const;

    // False (out untouched) when no skin is loaded.
    bool GetGradient(const char* key, SkinColorSet& out) const;
    bool LoadGridColors(BCGP_GRID_COLOR_DATA& out) const;
    // The grid colours used when no skin is loaded.
    static void GetBuiltInGridColors(BCGP_GRID_COLOR_DATA& out);

    // The text with every skin variable replaced, variables in name order.
    std::string ReplaceVariables(const std::string& text) const;

private:
    const json::JsonValue* Section(int which) const;
    const char16_t* CacheString(const std::string& key, const std::u16string& text) const;
    // The native path of an image or icon entry's file (which may not exist); empty when it names none or
    // its source is refused.
    std::string ResolveImageSource(const char* key, bool logRefusal) const;
    CRect GetImageRect(const char* key, const char* member, int left, int top, int right, int bottom) const;
    void ReadGradient(const json::JsonValue& entry, SkinColorSet& out, int defaultAngle) const;

    mutable std::map<std::string, int> m_frameCache;
    mutable std::map<std::string, std::unique_ptr<std::u16string>> m_stringCache;
    NATIVE_CRITICAL_SECTION m_lock;
    int m_loaded = 0;
    std::unique_ptr<json::JsonDocument> m_document;
    std::unique_ptr<json::JsonValue> m_sections[10];
};

// The process's skin reader, set and cleared by the skin resources; null before.
extern PelloraSkin* g_Skin;
