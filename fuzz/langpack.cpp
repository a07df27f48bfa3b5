// A language pack archive of the fuzzer's bytes read as the localisation reads
// each pack: its content description, "info.ini" and the dictionary, through
// the framework's file roots.
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "backend/zevr_language.h"
#include "baselib/text/inireader.h"
#include "framework/gcom_init.h"
#include "temp_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = []
    {
        g_pRepository = GCOMInit();
        return true;
    }();
    (void)started;
    static TempDir folder("quorvex-fuzz-langpack");
    static const std::string file = (folder.Path() / "pack.zip").string();
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));

    const std::u16string zipPath(file.begin(), file.end());
    ZEV_CONTENT_DESCRIPTION* description = nullptr;
    ZEVR_ParseContentZevFromZip(zipPath, description);
    std::unique_ptr<ZEV_CONTENT_DESCRIPTION> owned(description);

    IniReader info(false);
    if (info.LoadFromArchive(PATH(zipPath.c_str()), u"info.ini"))
    {
        info.GetString(u"info/languagekey", u"");
        info.GetInt(u"info/lcid", 0);
        info.GetString(u"info/EULA_File", u"english.rtf");
    }
    IniReader dictionary(true);
    if (dictionary.LoadFromArchive(PATH(zipPath.c_str()), u"i18n/Dictionary.lang"))
        dictionary.GetValues();
    return 0;
}
