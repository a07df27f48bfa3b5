// The machine registry's seed file of the fuzzer's bytes loaded into a fresh
// in-memory store, as the registry does on its first machine-root call.
#include <cstdint>
#include <fstream>
#include <string>

#include "registry_keys.h"
#include "registry_seed.h"
#include "temp_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static TempDir folder("quorvex-fuzz-seed");
    static const std::string file = (folder.Path() / "machine.txt").string();
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    win32_registry::Database db;
    if (db.OpenMemory(win32_registry::SetUpTables) != ERROR_SUCCESS)
        return 0;
    win32_registry::LoadSeed(db, file);
    return 0;
}
