// Makes the demo device folder (or the demo update disc) from its template:
// copies the descriptors at its top and the content object files, and writes
// each object's listed files with "demo_bytes" bytes of made-up data, so the
// tree holds no large files.
//
//   make_demo_device <template folder> <device folder>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// Strips '\r' too, so templates with Windows line ends give the same keys and values. Text with
// nothing but blanks gives an empty string.
std::string Trim(const std::string& text)
{
    size_t begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos)
        return {};
    // For "  ab " the first kept character is at 2 and the last at 3, so the length is 3 - 2 + 1 =
    // 2.
    return text.substr(begin, text.find_last_not_of(" \t\r") - begin + 1);
}

// The same bytes at every build, different for each file.
bool WriteFile(const fs::path& path, uint64_t bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // The length plays no part in the seed, so raising demo_bytes extends a file without changing
    // its earlier bytes.
    uint64_t state = 0x9E3779B97F4A7C15ull ^ std::hash<std::string>()(path.filename().string());
    std::vector<char> block(4096);
    // A stream that failed to open or write ends the loop at once. With 0 bytes the file is
    // created empty.
    for (uint64_t written = 0; written < bytes && out;)
    {
        for (char& c : block)
        {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            c = static_cast<char>(state);
        }
        // The last block is cut to size: 5000 bytes are written as 4096 and then 904.
        uint64_t count = std::min<uint64_t>(block.size(), bytes - written);
        out.write(block.data(), static_cast<std::streamsize>(count));
        written += count;
    }
    return static_cast<bool>(out);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: make_demo_device <template folder> <device folder>\n";
        return 2;
    }
    fs::path source = argv[1], target = argv[2];
    std::error_code error;
    // Deletes whatever the target folder held. Leftovers would also stop the run, since copy_file
    // throws when the destination exists.
    fs::remove_all(target, error);
    fs::create_directories(target / "content");
    for (const fs::directory_entry& entry : fs::directory_iterator(source))
    {
        // Folders at the top are passed over; the content folder gets its own loop below.
        if (entry.is_regular_file())
            fs::copy_file(entry.path(), target / entry.path().filename());
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(source / "content"))
    {
        if (entry.path().extension() != ".object")
            continue;
        fs::copy_file(entry.path(), target / "content" / entry.path().filename());
        std::ifstream in(entry.path());
        // Declared inside the loop, so no object inherits values from the one before. Without
        // demo_bytes the listed files are made empty.
        std::string line, files;
        uint64_t bytes = 0;
        while (std::getline(in, line))
        {
            size_t equals = line.find('=');
            if (equals == std::string::npos)
                continue;
            // Splits at the first '=', so a value may contain more of them.
            std::string key = Trim(line.substr(0, equals)), value = Trim(line.substr(equals + 1));
            if (key == "files")
                files = value;
            else if (key == "demo_bytes")
                bytes = std::stoull(value);
        }
        std::stringstream list(files);
        std::string file;
        while (std::getline(list, file, ','))
        {
            file = Trim(file);
            // Keeps the output under the target folder: joining a path that starts with '/' would
            // drop the target altogether, and ".." could climb out of it.
            if (file.empty() || file.find("..") != std::string::npos || file[0] == '/')
                continue;
            // Each listed file gets the full amount: two files with demo_bytes = 5000 take 10,000
            // bytes together.
            if (!WriteFile(target / file, bytes))
            {
                std::cerr << "make_demo_device: cannot write " << (target / file) << "\n";
                return 1;
            }
        }
    }
    // Written last, so the marker appears only after the loops above have run to their end.
    std::ofstream(target / ".made") << "made from " << source.string() << "\n";
    return 0;
}
