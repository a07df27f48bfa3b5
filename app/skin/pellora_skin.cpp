/*
 * Answers requests for colours, fonts, texts, images and grid looks from a base skin with a chosen
 * skin merged over it. Load comes first: it reads both files and copies the known sections into
 * m_sections; without a loaded document the lookups give the caller's default, false or an empty
 * list. A lookup finds its entry by key through Entry, which puts an empty value in place of an
 * absent one, so missing data takes the same path as present data. Texts, font names and image
 * paths are kept in m_stringCache, which owns the characters behind the returned pointers.
 */
#include "skin/pellora_skin.h"

#include <cstring>
#include <filesystem>
#include <strings.h>

#include "backend/zevr_config.h"
#include "baselib/debugtools/assert.h"
#include "baselib/debugtools/debug_logger.h"
#include "shell/main_support.h"
#include "skin/json_parser.h"
#include "win32/utf8.h"

PelloraSkin* g_Skin = nullptr;

namespace
{
// These values index both kSectionNames and m_sections, so a new section needs its name at the
// same place in the list. An entry added here alone would leave a null name, from which Load would
// build a std::string.
enum Section
{
    COLORS,
    FONTS,
    IMAGES,
    ICONS,
    LIST,
    GRADIENTS,
    TEXTS,
    HTMLS,
    POSITIONS,
    VARIABLES,
    SECTION_COUNT
};

const char* const kSectionNames[SECTION_COUNT] = {"colors",    "fonts", "images", "icons",     "list",
                                                  "gradients", "texts", "htmls",  "positions", "variables"};

// Skin texts are single bytes: each byte becomes the wide character of the same value.
std::u16string Widen(const std::string& text)
{
    std::u16string wide;
    wide.reserve(text.size());
    for (char c : text)
        wide += char16_t(static_cast<unsigned char>(c));
    return wide;
}

struct WeightName
{
    const char* name;
    int weight;
};

// Several names share a weight, such as "semibold" and "demibold" for 600. GetFontWeight compares
// without regard to case and takes the first match.
const WeightName kWeights[] = {
    {"thin", 100},     {"extralight", 200}, {"light", 300},     {"normal", 400}, {"medium", 500},
    {"semibold", 600}, {"bold", 700},       {"extrabold", 800}, {"heavy", 900},  {"ultralight", 200},
    {"regular", 400},  {"demibold", 600},   {"ultrabold", 800}, {"black", 900},
};

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

// A source names a file inside the skin folder: relative, no "." or ".." part,
// no drive, and its first part is that folder.
bool IsConfinedSource(const std::string& source)
{
    if (source.empty() || IsSeparator(source.front()) || source.find(':') != std::string::npos)
        return false;
    std::size_t start = 0;
    bool first = true;
    // The bound includes the size itself so that an empty part after a trailing separator is seen:
    // "skin\" gives "skin", then "" at position 5, and is refused. "skin\images\a.png" passes,
    // while "skin\\a.png" with a doubled separator and "skin\..\a.png" do not.
    while (start <= source.size())
    {
        std::size_t end = start;
        while (end < source.size() && !IsSeparator(source[end]))
            ++end;
        const std::string part = source.substr(start, end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        if (first && strcasecmp(part.c_str(), "skin") != 0)
            return false;
        first = false;
        start = end + 1;
    }
    return true;
}

std::string RuntimeDir()
{
    const std::u16string dir = g_pMainSupport ? g_pMainSupport->GetRuntimeDir() : ZEVR_GetRuntimeDir();
    return utf::ToUtf8(dir.data(), dir.size());
}

bool ImageFileExists(const std::string& path)
{
    // With the error code, a path that can't be examined gives false instead of an exception; a
    // folder gives false too.
    std::error_code error;
    return std::filesystem::is_regular_file(json::JsonDocument::NativePath(path), error);
}

// Returns a reference into the section or to the process-wide empty value, never to a temporary,
// so callers may keep its address while the section lives. That also lets Member be chained
// without a null check, as in Entry(...).Member("height").
const json::JsonValue& Entry(const json::JsonValue* section, const char* key)
{
    return section ? section->Member(key) : json::JsonValue::Empty();
}

COLORREF Colour(const json::JsonValue& object, const char* member, COLORREF def)
{
    return object.Member(member).GetColorRef(0, def);
}
} // namespace

PelloraSkin::PelloraSkin(const char16_t* skinFile)
{
    Load(skinFile);
}

PelloraSkin::PelloraSkin(const char* skinFile)
{
    Load(skinFile);
}

// Defined here, where the json types are complete, as deleting the document and the section values
// requires.
PelloraSkin::~PelloraSkin() = default;

void PelloraSkin::Load(const char16_t* skinFile)
{
    // A null name becomes an empty one, as in the narrow form, which does the actual loading.
    const std::u16string name = skinFile ? skinFile : u"";
    Load(utf::ToUtf8(name.data(), name.size()).c_str());
}

void PelloraSkin::Load(const char* skinFile)
{
    CRITICAL_SECTION_LOCKER lock(m_lock);
    // Cached results belong to the previous skin and the cache lookups don't check for that, so
    // they go before anything is read. Pointers handed out earlier by GetText, GetHtml,
    // GetFontName or GetImagePath end here; callers must ask again after a load.
    m_frameCache.clear();
    m_stringCache.clear();
    for (auto& section : m_sections)
        section.reset();
    m_document = std::make_unique<json::JsonDocument>(std::string(kBaseSkinFile));
    // Reported before the chosen skin is merged, because that second load sets the last error
    // anew.
    if (!m_document->IsLoaded() && !m_document->GetLastError().empty())
        DebugLog({"main", 1, __FILE__}, "%s: %s", kBaseSkinFile, m_document->GetLastError().c_str());
    // A refused chosen skin is logged by the document; the base alone stays in effect.
    m_document->Load(skinFile ? skinFile : "", false);
    m_loaded = 0;
    if (!m_document->IsLoaded())
        return;
    for (int k = 0; k < SECTION_COUNT; ++k)
    {
        const char* name = kSectionNames[k];
        // The copy is shallow for objects: the section shares its nested member maps with
        // m_document. A section the skin lacks stays null, which Entry and the getters allow for.
        if (const json::JsonValue* value = m_document->GetSection(name))
            m_sections[k] = std::make_unique<json::JsonValue>(*value);
    }
    m_loaded = 1;
}

const json::JsonValue* PelloraSkin::Section(int which) const
{
    return m_sections[which].get();
}

// Each string has its own allocation, so adding other keys doesn't move it and its pointer stays
// valid. Storing a different text under the same key frees the old string; the getters avoid this
// by looking in the cache before they build a text.
const char16_t* PelloraSkin::CacheString(const std::string& key, const std::u16string& text) const
{
    auto it = m_stringCache.find(key);
    if (it != m_stringCache.end() && *it->second == text)
        return it->second->c_str();
    auto& slot = m_stringCache[key];
    slot = std::make_unique<std::u16string>(text);
    return slot->c_str();
}

// Variables are applied one after another in byte order of their names, so a value inserted for
// "A" may itself contain "B" and be replaced in turn, but not the other way round.
std::string PelloraSkin::ReplaceVariables(const std::string& text) const
{
    const json::JsonValue* variables = Section(VARIABLES);
    const json::JsonMemberMap* map = variables ? variables->GetObject(0) : nullptr;
    if (!map)
        return text;
    std::string result = text;
    for (const auto& [name, value] : *map)
    {
        // An empty name would match at every position.
        if (name.empty())
            continue;
        const std::string replacement = value.GetString(0);
        // The search resumes behind the inserted value, so a value containing its own name ends:
        // with "X" standing for "XX", the text "X" becomes "XX" and the next search starts at 2.
        for (std::size_t pos = result.find(name); pos != std::string::npos;
             pos = result.find(name, pos + replacement.size()))
            result.replace(pos, name.size(), replacement);
    }
    return result;
}

// The index counts colours, not integers: for [10, 20, 30, 40, 50, 60], index 1 gives red 40,
// green 50, blue 60.
COLORREF PelloraSkin::GetColor(const char* key, COLORREF def, int index) const
{
    if (!m_loaded)
        return def;
    return Entry(Section(COLORS), key).GetColorRef(index, def);
}

int PelloraSkin::GetFontHeight(const char* key, int def) const
{
    if (!m_loaded)
        return def;
    const json::JsonValue& height = Entry(Section(FONTS), key).Member("height");
    const int value = height.GetInt(0);
    return value == json::kMissingInt ? def : value;
}

int PelloraSkin::GetFontWeight(const char* key, int def) const
{
    if (!m_loaded)
        return def;
    const json::JsonValue& weight = Entry(Section(FONTS), key).Member("weight");
    const int value = weight.GetInt(0);
    // A number in the skin is taken as it is; only without one is the value tried as a name, so
    // "Bold" gives 700 and an unknown name gives the default.
    if (value != json::kMissingInt)
        return value;
    const std::string name = weight.GetString(0);
    if (name.empty())
        return def;
    for (const WeightName& entry : kWeights)
        if (strcasecmp(name.c_str(), entry.name) == 0)
            return entry.weight;
    return def;
}

// Only values found in the skin are cached: a later caller with another default
// gets its own default, not the first caller's.
const char16_t* PelloraSkin::GetFontName(const char* key, const char16_t* def) const
{
    if (!m_loaded)
        return def;
    const std::string cacheKey = std::string("fonts/") + key;
    if (auto it = m_stringCache.find(cacheKey); it != m_stringCache.end())
        return it->second->c_str();
    const json::JsonValue* fonts = Section(FONTS);
    std::string face = Entry(fonts, key).Member("name").GetString(0);
    // The section's common face serves a font that names none. It is then cached under this font's
    // own key, so the fallback is worked out once for each font.
    if (face.empty() && fonts)
        face = fonts->Member("defaultname").GetString(0);
    if (face.empty())
        return def;
    return CacheString(cacheKey, Widen(ReplaceVariables(face)));
}

// The default applies only when no skin is loaded or it has no such section. A key absent from an
// existing section is read from the empty value and cached like a present one. The "texts/" prefix
// keeps the key apart from the same key in "htmls/", as the cache is shared.
const char16_t* PelloraSkin::GetText(const char* key, const char16_t* def) const
{
    if (!m_loaded || !Section(TEXTS))
        return def;
    const std::string cacheKey = std::string("texts/") + key;
    if (auto it = m_stringCache.find(cacheKey); it != m_stringCache.end())
        return it->second->c_str();
    return CacheString(cacheKey, Widen(ReplaceVariables(Entry(Section(TEXTS), key).GetString(0))));
}

const char16_t* PelloraSkin::GetHtml(const char* key, const char16_t* def) const
{
    if (!m_loaded || !Section(HTMLS))
        return def;
    const std::string cacheKey = std::string("htmls/") + key;
    if (auto it = m_stringCache.find(cacheKey); it != m_stringCache.end())
        return it->second->c_str();
    return CacheString(cacheKey, Widen(ReplaceVariables(Entry(Section(HTMLS), key).GetString(0))));
}

int PelloraSkin::GetImageFrames(const char* key, int def) const
{
    if (!m_loaded)
        return def;
    if (auto it = m_frameCache.find(key); it != m_frameCache.end())
        return it->second;
    const json::JsonValue* frames = &Entry(Section(IMAGES), key).Member("frames");
    // The images section wins; icons are consulted only when it holds no frames value for this
    // key.
    if (!frames->HasAny())
        frames = &Entry(Section(ICONS), key).Member("frames");
    if (!frames->HasAny())
        return def;
    const int value = frames->GetInt(0);
    // A frames value that isn't an integer counts as one frame. The caller's default above is
    // returned uncached, since another caller may pass a different one.
    const int count = value == json::kMissingInt ? 1 : value;
    m_frameCache[key] = count;
    return count;
}

const char16_t* PelloraSkin::GetImagePath(const char* key, const char16_t* def) const
{
    if (!m_loaded)
        return def;
    const std::string cacheKey = std::string("images/") + key;
    if (auto it = m_stringCache.find(cacheKey); it != m_stringCache.end())
        return it->second->c_str();
    const std::string realPath = ResolveImageSource(key, true);
    if (realPath.empty())
        return def;
    // A path that names no file is reported but still returned and cached, so the report comes
    // once for each key and load.
    ASSERT_AS(ImageFileExists(realPath), "CMainSupport::FileExists(_realPath.c_str())");
    return CacheString(cacheKey, Widen(realPath));
}

std::string PelloraSkin::ResolveImageSource(const char* key, bool logRefusal) const
{
    const json::JsonValue& image = Entry(Section(IMAGES), key);
    const json::JsonValue& icon = Entry(Section(ICONS), key);
    const json::JsonValue& src = image.Member("src").HasAny() ? image.Member("src") : icon.Member("src");
    std::string source = src.GetString(0);
    if (source.empty())
        return std::string();
    const json::JsonValue& frames = image.Member("frames");
    // An explicit count of 0 in the images section means that there is no image, even when the
    // source came from the icons section.
    if (frames.HasAny() && frames.GetInt(0) == 0)
        return std::string();
    // Variables must be filled in before the check below, because a value could bring in a ".."
    // part or a drive.
    source = ReplaceVariables(source);
    // Skin files come from outside the program (a device's brand picks one), so a
    // source may only name a file inside the skin folder.
    if (!IsConfinedSource(source))
    {
        if (logRefusal)
            DebugLog({"main", 1, __FILE__}, "skin image '%s' refused: '%s' is not inside the skin folder",
                     key, source.c_str());
        return std::string();
    }
    const std::string folder = RuntimeDir() + "/";
    std::string path = folder + source;
    if (!ImageFileExists(path))
    {
        // The same file one folder up: the source without its last folder.
        const std::size_t last = source.find_last_of("\\/");
        const std::size_t previous =
            last == std::string::npos || last == 0 ? std::string::npos : source.find_last_of("\\/", last - 1);
        // With "skin\images\hot\a.png" the shorter form is "skin\images\a.png". For "skin\a.png"
        // there is no earlier separator and nothing is tried, so the leading "skin" folder is
        // never the one dropped.
        if (previous != std::string::npos)
        {
            const std::string shorter = folder + source.substr(0, previous) + source.substr(last);
            if (ImageFileExists(shorter))
                path = shorter;
        }
    }
    return json::JsonDocument::NativePath(path);
}

std::vector<std::u16string> PelloraSkin::GetImagePaths() const
{
    std::vector<std::u16string> paths;
    if (!m_loaded)
        return paths;
    for (int which : {IMAGES, ICONS})
    {
        const json::JsonValue* section = Section(which);
        const json::JsonMemberMap* entries = section != nullptr ? section->GetObject(0) : nullptr;
        if (entries == nullptr)
            continue;
        // Neither cached nor reported here: GetImagePath does both when a window asks.
        for (const auto& entry : *entries)
        {
            // The lookup goes by key through both sections again, so a key present in both yields
            // the same path twice.
            const std::string path = ResolveImageSource(entry.first.c_str(), false);
            if (!path.empty() && ImageFileExists(path))
                paths.push_back(Widen(path));
        }
    }
    return paths;
}

CRect PelloraSkin::GetImageRect(const char* key, const char* member, int left, int top, int right,
                                int bottom) const
{
    if (!m_loaded)
        return CRect(left, top, right, bottom);
    const json::JsonValue& image = Entry(Section(IMAGES), key).Member(member);
    // The choice is made for each member separately: an image may take its corners from one
    // section and its paddings from the other.
    const json::JsonValue& value = image.HasAny() ? image : Entry(Section(ICONS), key).Member(member);
    const json::JsonRect r = value.GetRect(0, left, top, right, bottom);
    return CRect(r.left, r.top, r.right, r.bottom);
}

CRect PelloraSkin::GetCorners(const char* key, int left, int top, int right, int bottom) const
{
    return GetImageRect(key, "corners", left, top, right, bottom);
}

CRect PelloraSkin::GetPaddings(const char* key, int left, int top, int right, int bottom) const
{
    return GetImageRect(key, "paddings", left, top, right, bottom);
}

int PelloraSkin::GetPosition(const char* key, int def) const
{
    if (!m_loaded || !Section(POSITIONS))
        return def;
    const json::JsonValue& value = Entry(Section(POSITIONS), key);
    // A missing key has a count of 0 and an array has more than 1; both are reported and give the
    // default.
    if (!ASSERT_AS(value.Count() == 1, "false"))
        return def;
    // A single value that is not an integer gives the default, not a marker value.
    const int position = value.GetInt(0);
    return position == json::kMissingInt ? def : position;
}

// Every field of the set is written, so nothing of its former content remains. COLORREF(-1) marks
// a colour the skin doesn't give, and a red of -1 in the skin reads as the same value.
void PelloraSkin::ReadGradient(const json::JsonValue& entry, SkinColorSet& out, int defaultAngle) const
{
    out.m_clrBackground = Colour(entry, "background", COLORREF(-1));
    out.m_clrText = Colour(entry, "text", COLORREF(-1));
    out.m_clrGradient = Colour(entry, "gradient", COLORREF(-1));
    const int angle = entry.Member("gradientangle").GetInt(0);
    out.m_nGradientAngle = angle == json::kMissingInt ? defaultAngle : angle;
    out.m_clrBorder = Colour(entry, "border", COLORREF(-1));
}

bool PelloraSkin::GetGradient(const char* key, SkinColorSet& out) const
{
    if (!m_loaded)
        return false;
    // An unknown key still gives true, with all colours at COLORREF(-1) and the angle at 0; false
    // means only that no skin is loaded, and then the set is untouched.
    ReadGradient(Entry(Section(GRADIENTS), key), out, 0);
    return true;
}

bool PelloraSkin::LoadGridColors(BCGP_GRID_COLOR_DATA& out) const
{
    if (!m_loaded)
        return false;
    const json::JsonValue* list = Section(LIST);
    // Without a list section the empty value is read instead, so the structure is still filled
    // completely, with defaults.
    const json::JsonValue& set = list ? *list : json::JsonValue::Empty();
    out.m_clrBackground = Colour(set, "background", COLORREF(-1));
    out.m_clrText = Colour(set, "text", COLORREF(-1));
    out.m_clrHeader = Colour(set, "header", COLORREF(-1));
    // Goes through a SkinColorSet so that the grid groups and GetGradient share one reading of the
    // members and their defaults.
    const auto group = [&](const char* name, BCGP_GRID_COLOR_DATA::ColorData& data)
    {
        SkinColorSet colours;
        ReadGradient(set.Member(name), colours, 0);
        data.m_clrBackground = colours.m_clrBackground;
        data.m_clrText = colours.m_clrText;
        data.m_clrGradient = colours.m_clrGradient;
        data.m_nGradientAngle = colours.m_nGradientAngle;
        data.m_clrBorder = colours.m_clrBorder;
    };
    group("evencolors", out.m_EvenColors);
    group("oddcolors", out.m_OddColors);
    group("groupcolors", out.m_GroupColors);
    group("groupselcolors", out.m_GroupSelColors);
    group("selcolors", out.m_SelColors);
    group("headercolors", out.m_HeaderColors);
    group("headerselcolors", out.m_HeaderSelColors);
    group("leftoffsetcolors", out.m_LeftOffsetColors);
    out.m_clrHorzLine = Colour(set, "horzline", COLORREF(-1));
    out.m_clrVertLine = Colour(set, "vertline", COLORREF(-1));
    out.m_clrPreviewText = Colour(set, "previewtext", COLORREF(-1));
    out.m_clrHeaderHighlight = Colour(set, "headerhighlightcolor", RGB(0, 0, 0));
    const int alpha = set.Member("headerhighlightalpha").GetInt(0);
    out.m_nHeaderHighlightAlpha = alpha == json::kMissingInt ? 128 : alpha;
    return true;
}

// Fixed colours that need no loaded skin. All fields are set, with the same COLORREF(-1) for an
// absent colour and the same black highlight at alpha 128 that LoadGridColors falls back to.
void PelloraSkin::GetBuiltInGridColors(BCGP_GRID_COLOR_DATA& out)
{
    constexpr COLORREF none = COLORREF(-1);
    const auto set = [](BCGP_GRID_COLOR_DATA::ColorData& data, COLORREF background, COLORREF text,
                        COLORREF gradient, int angle, COLORREF border)
    {
        data.m_clrBackground = background;
        data.m_clrText = text;
        data.m_clrGradient = gradient;
        data.m_nGradientAngle = angle;
        data.m_clrBorder = border;
    };
    out.m_clrBackground = RGB(214, 243, 252);
    out.m_clrText = RGB(50, 50, 50);
    out.m_clrHeader = none;
    set(out.m_EvenColors, none, none, none, 0, none);
    set(out.m_OddColors, none, none, none, 0, none);
    set(out.m_GroupColors, RGB(209, 235, 243), RGB(72, 105, 148), RGB(240, 251, 255), 90, none);
    set(out.m_GroupSelColors, RGB(149, 202, 218), RGB(249, 250, 252), RGB(174, 221, 235), 90, none);
    set(out.m_SelColors, RGB(195, 231, 242), RGB(52, 77, 108), RGB(170, 217, 232), 90, RGB(175, 194, 217));
    set(out.m_HeaderColors, RGB(119, 176, 191), RGB(255, 255, 255), none, 90, RGB(255, 255, 255));
    set(out.m_HeaderSelColors, RGB(119, 176, 191), RGB(255, 255, 255), none, 90, RGB(255, 255, 255));
    set(out.m_LeftOffsetColors, RGB(214, 243, 252), none, none, 0, RGB(173, 183, 205));
    out.m_clrHorzLine = RGB(119, 176, 191);
    out.m_clrVertLine = RGB(119, 176, 191);
    out.m_clrPreviewText = none;
    out.m_clrHeaderHighlight = RGB(0, 0, 0);
    out.m_nHeaderHighlightAlpha = 128;
}
