#pragma once
// Writes a zip archive of named byte arrays (libzip), for tests of zip roots
// and language packs. Entry names are written as given, also unsafe ones.
#include <zip.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

using ZIP_ENTRIES = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

inline std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

inline bool WriteZip(const std::string& path, const ZIP_ENTRIES& entries)
{
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr)
        return false;
    for (const auto& [name, bytes] : entries)
    {
        // An empty entry gets no buffer: libzip would not free one of length 0.
        void* copy = bytes.empty() ? nullptr : std::malloc(bytes.size());
        if (copy != nullptr)
            std::memcpy(copy, bytes.data(), bytes.size());
        zip_source_t* source = zip_source_buffer(archive, copy, bytes.size(), copy != nullptr);
        if (source == nullptr ||
            zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0)
        {
            zip_source_free(source);
            zip_discard(archive);
            return false;
        }
    }
    return zip_close(archive) == 0;
}
