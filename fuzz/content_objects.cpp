// Content object files of the fuzzer's bytes: the input is split at NUL bytes
// into up to four object files, listed first without a cache, then twice with
// one (the second listing reads nothing again).
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "device_files.h"
#include "temp_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static TempDir root("quorvex-fuzz-content");
    const std::filesystem::path content = root.Path() / backend_detail::kContentFolder;
    std::error_code ignored;
    std::filesystem::remove_all(content, ignored);
    std::filesystem::create_directories(content);

    const std::string bytes(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    for (int n = 0; n < 4 && start <= bytes.size(); ++n)
    {
        size_t end = n == 3 ? bytes.size() : bytes.find('\0', start);
        if (end == std::string::npos)
            end = bytes.size();
        std::ofstream(content / ("object" + std::to_string(n) + backend_detail::kObjectSuffix),
                      std::ios::binary)
            << bytes.substr(start, end - start);
        start = end + 1;
    }

    const std::string folder = root.Path().string();
    backend_detail::ReadContentObjects(folder);
    backend_detail::CONTENT_CACHE cache;
    backend_detail::ReadContentObjects(folder, &cache);
    backend_detail::ReadContentObjects(folder, &cache);
    return 0;
}
