// Packs a language pack at build time.
//
//   make_language_pack pack <folder> <pack.zip>
//       info.ini and Dictionary.lang of the folder (UTF-8 text) become
//       "info.ini" and "i18n/Dictionary.lang" in UTF-16 LE with a byte-order
//       mark and CR LF line ends; content.zev is stored as it is.
//   make_language_pack ini <in.ini> <out.ini>
//       one such text file converted alone.
// The output is written beside its place and renamed into it when complete.
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{

bool ReadFile(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    text = buffer.str();
    return true;
}

// UTF-8 lines (LF or CR LF) as UTF-16 LE with its mark and CR LF; false for
// text that is not UTF-8.
bool ToUtf16Ini(const std::string& text, std::vector<uint8_t>& out)
{
    out = {0xFF, 0xFE};
    // The low byte goes first whatever the host's own order, to match the FF FE mark: 0x20AC is
    // written as AC 20.
    auto put = [&](uint32_t unit)
    {
        out.push_back(uint8_t(unit & 0xFF));
        out.push_back(uint8_t(unit >> 8));
    };
    for (size_t i = 0; i < text.size();)
    {
        unsigned char c = static_cast<unsigned char>(text[i]);
        uint32_t code;
        size_t length;
        // The lead byte gives the sequence length and the top bits of the code. E2 82 AC starts as
        // 2, becomes 0x82 after the second byte and 0x20AC after the third. A continuation byte,
        // or 0xF8 and above, is refused in this place.
        if (c < 0x80)
            code = c, length = 1;
        else if ((c & 0xE0) == 0xC0)
            code = c & 0x1F, length = 2;
        else if ((c & 0xF0) == 0xE0)
            code = c & 0x0F, length = 3;
        else if ((c & 0xF8) == 0xF0)
            code = c & 0x07, length = 4;
        else
            return false;
        if (i + length > text.size())
            return false;
        for (size_t k = 1; k < length; ++k)
        {
            unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = code << 6 | (next & 0x3F);
        }
        i += length;
        // Dropping each CR and writing CR LF for each LF gives the same result for both kinds of
        // input; a CR without an LF disappears.
        if (code == '\r')
            continue;
        if (code == '\n')
        {
            put('\r');
            put('\n');
        }
        else if (code >= 0x10000)
        {
            // Codes above 0xFFFF need a surrogate pair. U+1F600 leaves 0xF600, whose upper ten
            // bits 0x3D give D83D and lower ten bits 0x200 give DE00.
            code -= 0x10000;
            put(0xD800 | (code >> 10));
            put(0xDC00 | (code & 0x3FF));
        }
        else
        {
            put(code);
        }
    }
    return true;
}

bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes)
{
    const std::string part = path + ".part";
    {
        // The inner scope ends the stream's life, so its buffer is flushed and the file closed
        // before the rename.
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!out)
            return false;
    }
    return std::rename(part.c_str(), path.c_str()) == 0;
}

bool AddEntry(zip_t* archive, const char* name, const std::vector<uint8_t>& bytes)
{
    // libzip reads the buffer only when the archive is closed, when the caller's vector may be
    // gone, so it gets a malloc copy that it frees itself, as the last argument 1 below asks. The
    // extra byte keeps an empty entry from requesting 0 bytes, for which malloc may return null.
    void* copy = std::malloc(bytes.size() + 1);
    if (copy == nullptr)
        return false;
    std::memcpy(copy, bytes.data(), bytes.size());
    zip_source_t* source = zip_source_buffer(archive, copy, bytes.size(), 1);
    if (source == nullptr)
    {
        std::free(copy);
        return false;
    }
    if (zip_file_add(archive, name, source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0)
    {
        // A failed add leaves the source with the caller, and freeing it frees the copy too. After
        // a successful add the archive owns both.
        zip_source_free(source);
        return false;
    }
    return true;
}

int Pack(const std::string& folder, const std::string& output)
{
    std::string info, dictionary, content;
    std::vector<uint8_t> infoBytes, dictionaryBytes;
    if (!ReadFile(folder + "/info.ini", info) || !ReadFile(folder + "/Dictionary.lang", dictionary) ||
        !ReadFile(folder + "/content.zev", content))
    {
        std::fprintf(stderr, "make_language_pack: %s needs info.ini, Dictionary.lang and content.zev\n",
                     folder.c_str());
        return 1;
    }
    // Both texts are converted before the archive is opened, so bad input leaves no partial file
    // behind.
    if (!ToUtf16Ini(info, infoBytes) || !ToUtf16Ini(dictionary, dictionaryBytes))
    {
        std::fprintf(stderr, "make_language_pack: %s holds text that is not UTF-8\n", folder.c_str());
        return 1;
    }
    const std::string part = output + ".part";
    int error = 0;
    zip_t* archive = zip_open(part.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr)
    {
        std::fprintf(stderr, "make_language_pack: cannot write %s\n", part.c_str());
        return 1;
    }
    bool ok = AddEntry(archive, "info.ini", infoBytes) &&
              AddEntry(archive, "i18n/Dictionary.lang", dictionaryBytes) &&
              AddEntry(archive, "content.zev", std::vector<uint8_t>(content.begin(), content.end()));
    if (!ok)
    {
        zip_discard(archive);
        return 1;
    }
    // zip_close does the actual writing, and the rename runs only if it succeeded, so a failed
    // write does not replace an existing pack.
    if (zip_close(archive) != 0 || std::rename(part.c_str(), output.c_str()) != 0)
    {
        std::fprintf(stderr, "make_language_pack: cannot write %s\n", output.c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf(stderr, "usage: make_language_pack pack <folder> <pack.zip> | ini <in> <out>\n");
        return 2;
    }
    const std::string mode = argv[1];
    std::error_code error;
    // A bare file name has an empty parent path; the error_code overload reports that without
    // throwing. A folder that cannot be made shows up later as a failed write.
    std::filesystem::create_directories(std::filesystem::path(argv[3]).parent_path(), error);
    if (mode == "pack")
        return Pack(argv[2], argv[3]);
    std::string text;
    std::vector<uint8_t> bytes;
    // The steps run left to right and stop at the first failure, so the output is written only
    // after the whole text has converted. An unknown mode also ends here, with exit code 1.
    if (mode != "ini" || !ReadFile(argv[2], text) || !ToUtf16Ini(text, bytes) ||
        !WriteFileAtomically(argv[3], bytes))
    {
        std::fprintf(stderr, "make_language_pack: cannot convert %s\n", argv[2]);
        return 1;
    }
    return 0;
}
