/*
 * Builds the shared fonts, colour sets and grid colours from a skin reader and keeps them for the
 * windows. Each constructor stores the reader, publishes it in g_Skin and then runs LoadFonts,
 * which reads from it. FontTable ties the font members to their keys and defaults, and the same
 * table drives creation, replacement and deletion. The font members are raw pointers, but this
 * class owns what they point to.
 */
#include "skin/skin_resources.h"

#include "shell/main_app_control.h"
#include "ui/gdi.h"

CSkinResources* g_SkinResources = nullptr;

namespace
{
constexpr BYTE kAnsiCharset = 0;
constexpr BYTE kClearTypeQuality = 5;
} // namespace

const std::vector<CSkinResources::FontEntry>& CSkinResources::FontTable()
{
    // A font member left out of this table would be neither created nor deleted. The bold twins
    // repeat the plain font's key.
    static const std::vector<FontEntry> table = {
        {&CSkinResources::titlefont, "titlefont", 20, 700, false},
        {&CSkinResources::infofont, "infofont", 18, 400, false},
        {&CSkinResources::infofontBold, "infofont", 18, 700, true},
        {&CSkinResources::sideinfofont, "sideinfofont", 14, 400, false},
        {&CSkinResources::buttonfont, "buttonfont", 13, 400, false},
        {&CSkinResources::buttonfontBold, "buttonfont", 13, 700, true},
        {&CSkinResources::btnsubfont, "btnsubfont", 13, 700, false},
        {&CSkinResources::listfont, "listfont", 15, 400, false},
        {&CSkinResources::listfontBold, "listfont", 15, 700, true},
        {&CSkinResources::popuptitlefont, "popuptitlefont", 16, 700, false},
        {&CSkinResources::sidebtnfont, "sidebtnfont", 15, 400, false},
        {&CSkinResources::buttonfont_small, "buttonfont_small", 11, 400, false},
        {&CSkinResources::todayscreen_small, "todayscreen_small", 13, 400, false},
        {&CSkinResources::statuslinefont, "statuslinefont", 15, 400, false},
    };
    return table;
}

const std::vector<const char*>& CSkinResources::ColorSetKeys()
{
    // These keys pair by index with the array in ColorSetField, so both lists must keep the same
    // order and length; LoadFonts uses the returned pointer without a null test.
    static const std::vector<const char*> keys = {
        "spaceinfo_reserved", "spaceinfo_current", "spaceinfo_after",  "spaceinfo_overflow",
        "gradient_downgrade", "gradient_expired",  "gradient_swupdate"};
    return keys;
}

CSkinResources::CSkinResources()
{
    Init(ConfiguredSkinFile().c_str());
}

CSkinResources::CSkinResources(std::unique_ptr<PelloraSkin> skin)
{
    if (!skin)
        skin = std::make_unique<PelloraSkin>(ConfiguredSkinFile().c_str());
    m_skin = std::move(skin);
    // The parameter is empty after the move, so the pointer has to come from m_skin.
    g_Skin = m_skin.get();
    LoadFonts();
}

std::u16string CSkinResources::ConfiguredSkinFile()
{
    return CMainAppControl::GetConfigString("design", "skinfile", u"skin\\zevskin.json");
}

CSkinResources::CSkinResources(const char16_t* skinFile)
{
    Init(skinFile);
}

void CSkinResources::Init(const char16_t* skinFile)
{
    m_skin = std::make_unique<PelloraSkin>(skinFile);
    g_Skin = m_skin.get();
    LoadFonts();
}

CSkinResources::~CSkinResources()
{
    for (const FontEntry& entry : FontTable())
    {
        delete (this->*entry.field);
        this->*entry.field = nullptr;
    }
    m_retired.clear();
    // The test must come before the reset, and it clears g_Skin only while that still names this
    // object's reader, so another instance's reader stays published.
    if (g_Skin == m_skin.get())
        g_Skin = nullptr;
    m_skin.reset();
}

SkinColorSet* CSkinResources::ColorSetField(size_t index)
{
    SkinColorSet* fields[] = {&spaceinfo_reserved, &spaceinfo_current, &spaceinfo_after,  &spaceinfo_overflow,
                              &gradient_downgrade, &gradient_expired,  &gradient_swupdate};
    return index < std::size(fields) ? fields[index] : nullptr;
}

void CSkinResources::LoadFonts()
{
    for (const FontEntry& entry : FontTable())
    {
        CFont*& field = this->*entry.field;
        // On the first call the members are null and nothing is retired; the second call leaves 14
        // fonts in m_retired, a third 28.
        if (field != nullptr)
            m_retired.emplace_back(field);
        field = nullptr;
    }

    PelloraSkin* skin = m_skin.get();
    for (const FontEntry& entry : FontTable())
    {
        // A skin that gives "infofont" height 20 and weight 300 makes infofont 20 at 300 and
        // infofontBold 20 at 700.
        int weight = entry.fixedWeight ? entry.weight : skin->GetFontWeight(entry.key, entry.weight);
        int height = skin->GetFontHeight(entry.key, entry.height);
        const char16_t* face = skin->GetFontName(entry.key, kDefaultFace);
        auto font = std::make_unique<CFont>();
        font->CreateFont(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, kAnsiCharset, 0, 0, kClearTypeQuality,
                         0, face != nullptr ? face : kDefaultFace);
        this->*entry.field = font.release();
    }

    const std::vector<const char*>& keys = ColorSetKeys();
    // With no skin loaded GetGradient leaves each set as it was: the field defaults on the first
    // call, the earlier colours on a later one.
    for (size_t i = 0; i < keys.size(); ++i)
        skin->GetGradient(keys[i], *ColorSetField(i));

    if (!skin->LoadGridColors(m_GridColors))
        PelloraSkin::GetBuiltInGridColors(m_GridColors);
}
