// The session log fed the fuzzer's bytes: the first line is the key setting,
// the rest, split at NUL bytes, channels and line texts written at every
// level. The file it makes must decode into whole blocks: one header and
// records no longer than a line may be.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "baselib/debugtools/session_logger.h"
#include "baselib/lumcore/gcom.h"
#include "baselib/lumcore/ithread_server.h"
#include "baselib/lumcore/module_services.h"
#include "framework/gcom_init.h"
#include "temp_dir.h"

namespace
{
uint32_t ReadU32(const std::string& bytes, size_t at)
{
    return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
           uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
}

void CheckFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t at = 0;
    int headers = 0;
    while (at + 4 <= bytes.size())
    {
        const uint32_t length = ReadU32(bytes, at);
        at += 4;
        if (length > SESSION_LOGGER::MAX_RECORD_BYTES || at + length > bytes.size())
            std::abort(); // a block longer than a line, or cut short
        headers += length == 16 && at == 4;
        at += length;
    }
    if (at != bytes.size() || headers != 1)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static TempDir folder("quorvex-fuzz-session-log");
    static const bool started = []
    {
        GetRepositorySlot() = GCOMInit();
        g_pThreadServer = GCOMInit()->Get<ITHREAD_SERVER>();
        return true;
    }();
    (void)started;
    const std::filesystem::path logs = folder.Path() / "logs";
    std::error_code ignored;
    std::filesystem::remove_all(logs, ignored);

    std::string bytes(reinterpret_cast<const char*>(data), size);
    const size_t lineEnd = bytes.find('\n');
    const std::string keyText = bytes.substr(0, lineEnd);
    bytes = lineEnd == std::string::npos ? std::string() : bytes.substr(lineEnd + 1);
    std::vector<std::string> parts;
    for (size_t start = 0; start <= bytes.size() && parts.size() < 64;)
    {
        size_t end = bytes.find('\0', start);
        if (end == std::string::npos)
            end = bytes.size();
        parts.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }

    SESSION_LOGGER logger;
    logger.SetCipherKeyText(WSTRING(std::u16string(keyText.begin(), keyText.end()).c_str()));
    LOG_RECORD early{1, "early", keyText.c_str(), __FILE__};
    logger.Write(early); // queued until the file opens
    logger.Open(ToWSTRING(CSTRING(logs.string().c_str())), 5);
    for (size_t i = 0; i + 1 < parts.size(); i += 2)
    {
        LOG_RECORD record{int(i % 7), parts[i].c_str(), parts[i + 1].c_str(), __FILE__};
        logger.SetLevel(int(i % 6), parts[i].c_str());
        logger.Write(record);
    }
    const std::string name = ToCSTRING(logger.GetFileName()).c_str();
    logger.Close();
    if (!name.empty())
        CheckFile(logs / name);
    return 0;
}
