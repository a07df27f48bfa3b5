// The skin reader over a chosen skin of the fuzzer's bytes: merged over the
// base skin, every key of every section looked up, the document written back
// and read again (a saved file must stay readable).
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "skin/json_parser.h"
#include "skin/pellora_skin.h"
#include "temp_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static TempDir folder("quorvex-fuzz-skin");
    static const std::string file = (folder.Path() / "chosen.json").string();
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;

    PelloraSkin skin(file.c_str());
    json::JsonDocument document(text, true);
    json::JsonDocument::Position section;
    for (bool more = document.FirstMember(nullptr, section); more;
         more = document.NextMember(nullptr, section))
    {
        json::JsonDocument::Position member;
        for (bool next = document.FirstMember(&section, member); next;
             next = document.NextMember(&section, member))
        {
            const char* key = member->first.c_str();
            skin.GetColor(key, 0, 0);
            skin.GetColor(key, 0, 2);
            skin.GetFontHeight(key, 10);
            skin.GetFontWeight(key, 400);
            skin.GetFontName(key, u"Sans");
            skin.GetText(key, u"");
            skin.GetHtml(key, u"");
            skin.GetImageFrames(key, 1);
            skin.GetImagePath(key, u"");
            skin.GetCorners(key, 0, 0, 0, 0);
            skin.GetPaddings(key, 0, 0, 0, 0);
            skin.GetPosition(key, 0);
            SkinColorSet colours;
            skin.GetGradient(key, colours);
        }
    }
    BCGP_GRID_COLOR_DATA grid;
    skin.LoadGridColors(grid);
    skin.ReplaceVariables(text.substr(0, 256));

    if (document.IsLoaded())
    {
        json::JsonDocument again(document.Write(), true);
        if (!again.IsLoaded())
            std::abort(); // what the writer makes, the reader refuses
    }
    return 0;
}
