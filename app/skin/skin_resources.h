// CSkinResources: what the skin yields that windows share and that is built
// once: the fourteen skin fonts, the grid colour block every skinned grid
// copies and seven colour sets for the storage bars and content states. It
// owns the skin reader (g_Skin). UI thread only.
#pragma once

#include <memory>
#include <vector>

#include "skin/pellora_skin.h"
#include "ui/kit_grid.h"

class CFont;

class CSkinResources
{
public:
    // One font the skin describes: its key, the defaults, and whether the
    // weight is fixed (the bold twins read only height and face).
    struct FontEntry
    {
        CFont* CSkinResources::*field;
        const char* key;
        int height;
        int weight;
        bool fixedWeight;
    };
    // The fourteen fonts in the order they are made.
    static const std::vector<FontEntry>& FontTable();
    // The "gradients" keys of the seven colour sets, in field order.
    static const std::vector<const char*>& ColorSetKeys();
    static constexpr const char16_t* kDefaultFace = u"Tahoma";

    // Reads the configured skin (design/skinfile) and builds fonts and colours from it.
    CSkinResources();
    // The same over the named skin file.
    explicit CSkinResources(const char16_t* skinFile);
    // The same over a skin read already (the start reads it beside the browser's start).
    explicit CSkinResources(std::unique_ptr<PelloraSkin> skin);
    // The configured skin file (design/skinfile).
    static std::u16string ConfiguredSkinFile();
    ~CSkinResources();
    CSkinResources(const CSkinResources&) = delete;
    CSkinResources& operator=(const CSkinResources&) = delete;

    // Rebuilds fonts and colour sets from the current skin; call after every PelloraSkin::Load.
    void LoadFonts();

    BCGP_GRID_COLOR_DATA m_GridColors;
    SkinColorSet spaceinfo_reserved;
    SkinColorSet spaceinfo_current;
    SkinColorSet spaceinfo_after;
    SkinColorSet spaceinfo_overflow;
    SkinColorSet gradient_downgrade;
    SkinColorSet gradient_expired;
    SkinColorSet gradient_swupdate;

    CFont* titlefont = nullptr;
    CFont* infofont = nullptr;
    CFont* infofontBold = nullptr;
    CFont* popuptitlefont = nullptr;
    CFont* sideinfofont = nullptr;
    CFont* buttonfont = nullptr;
    CFont* buttonfontBold = nullptr;
    CFont* btnsubfont = nullptr;
    CFont* listfont = nullptr;
    CFont* listfontBold = nullptr;
    CFont* sidebtnfont = nullptr;
    CFont* buttonfont_small = nullptr;
    CFont* todayscreen_small = nullptr;
    CFont* statuslinefont = nullptr;

    // How many fonts are kept alive besides the current fourteen.
    size_t RetiredFontCount() const { return m_retired.size(); }

private:
    void Init(const char16_t* skinFile);
    SkinColorSet* ColorSetField(size_t index);

    // Every font a load replaced. Renderers hold plain font pointers and not all
    // of them are restyled on a skin switch, so a replaced font lives on until
    // the resources end rather than only until the load after next.
    std::vector<std::unique_ptr<CFont>> m_retired;
    std::unique_ptr<PelloraSkin> m_skin;
};

// The process's skin resources, made at start by the shell; null before.
extern CSkinResources* g_SkinResources;
