// The back end's configuration store loaded from a "backend.cfg" of the
// fuzzer's bytes, then every section and key the text names asked for.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "backend/zevr_config.h"
#include "backend_internal.h"
#include "temp_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static TempDir runtime("quorvex-fuzz-config");
    // The folder and the environment variable are set up once, before the first load; each later
    // input only replaces the file.
    static const bool started = []
    {
        std::filesystem::create_directories(runtime.Path() / "config");
        setenv("QUORVEX_RUNTIME_DIR", runtime.Path().c_str(), 1);
        return true;
    }();
    (void)started;
    const std::string text(reinterpret_cast<const char*>(data), size);
    // The temporary stream closes at the end of this statement, so the whole text is on disk
    // before the load. Truncation removes the previous input.
    std::ofstream(runtime.Path() / "config" / "backend.cfg", std::ios::binary | std::ios::trunc) << text;
    ZEVR_LoadConfig();

    std::istringstream lines(text);
    std::string line;
    std::string section;
    while (std::getline(lines, line))
    {
        const size_t open = line.find('[');
        const size_t close = line.find(']');
        // Uses the first bracket of each kind: "x[a]y" names section "a", while "]a[" is searched
        // for a key instead.
        if (open != std::string::npos && close != std::string::npos && open < close)
        {
            section = line.substr(open + 1, close - open - 1);
            backend_detail::GetConfigTexts(section.c_str());
            continue;
        }
        const size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        // Blanks and tabs around the key are cut, so " url = x" asks for "url". The key belongs to
        // the last section header seen.
        std::string key = line.substr(0, equals);
        while (!key.empty() && (key.back() == ' ' || key.back() == '\t'))
            key.pop_back();
        while (!key.empty() && (key.front() == ' ' || key.front() == '\t'))
            key.erase(0, 1);
        // c_str() ends the name at the first NUL among the input's bytes.
        ZEVR_GetConfigData(section.c_str(), key.c_str(), RkVariant());
        backend_detail::GetConfigNumber(section.c_str(), key.c_str(), 0);
    }
    return 0;
}
