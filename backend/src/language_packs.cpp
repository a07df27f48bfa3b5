/*
 * Reads a small key=value description out of a zip archive, looks up localized strings and turns a
 * status into text. The description goes through two stages: the archive member is read whole into
 * memory, then split into lines and checked. The functions share no state, and each reports
 * failure through its return value.
 */
#include <memory>
#include <sstream>
#include <string>

#include "backend/zevr_language.h"
#include "backend_text.h"
#include "baselib/lumcore/autogcom.h"
#include "baselib/lumcore/ilocalization.h"
#include "baselib/lumcore/irootdir_factory.h"
#include "baselib/text/format.h"

namespace
{

// A description is a few short lines; anything longer is not one.
constexpr int64_t kMaxDescriptionBytes = 4096;

bool ReadDescription(const std::u16string& zipPath, std::string& text)
{
    AUTOGCOM<IROOTDIR_FACTORY> factory;
    if (!factory)
        return false;
    PATH path(zipPath.c_str());
    std::unique_ptr<IROOTDIR> folder(factory->OpenDirectory(path.GetDirectory(), 1, 0, 0));
    if (!folder)
        return false;
    // The archive is opened on this file object, so the file is declared first: locals are
    // destroyed in reverse order, and the archive goes before it.
    std::unique_ptr<IROOT_FILE> zipFile(
        folder->OpenFile(UTF8_PATH(PATH(path.GetFileName())), ROOT_FILE_MODE_READ, ROOT_FILE_FLAGS_EXISTING));
    if (!zipFile)
        return false;
    std::unique_ptr<IROOTDIR> archive(factory->OpenArchive(zipFile.get(), path));
    if (!archive)
        return false;
    std::unique_ptr<IROOT_FILE> file(
        archive->OpenFile("content.zev", ROOT_FILE_MODE_READ, ROOT_FILE_FLAGS_EXISTING));
    // This check keeps the read below within the fixed buffer: 4096 bytes pass, 4097 are refused.
    if (!file || file->GetSize() > kMaxDescriptionBytes)
        return false;
    char buffer[kMaxDescriptionBytes];
    int64_t got = file->Read(buffer, sizeof buffer);
    if (got < 0)
        return false;
    text.assign(buffer, size_t(got));
    return true;
}

bool ToU32(const std::string& text, uint32_t& out)
{
    // The 64-bit value lets 4294967296 be refused instead of wrapping to 0. On failure out keeps
    // its old value.
    int64_t value = 0;
    if (!backend_detail::ParseInt64(text, value) || value < 0 || value > int64_t(UINT32_MAX))
        return false;
    out = uint32_t(value);
    return true;
}

} // namespace

ZEVSTATUS ZEVR_ParseContentZevFromZip(const std::u16string& zipPath, ZEV_CONTENT_DESCRIPTION*& description)
{
    // Allocated before the first check, so the caller owns an object after a failure too. Its
    // fields are assigned only once both values have parsed.
    description = new ZEV_CONTENT_DESCRIPTION();
    std::string text;
    if (!ReadDescription(zipPath, text))
        return ZEVSTATUS_CONTENT_ENOT_FOUND;
    uint32_t version = 0;
    uint32_t contentId = 0;
    bool haveVersion = false;
    bool haveId = false;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
    {
        line = backend_detail::Trim(line);
        if (line.empty() || line[0] == '#')
            continue;
        // The first "=" splits the line, so a value may itself contain "=". A line without one
        // fails the whole description.
        size_t equals = line.find('=');
        if (equals == std::string::npos)
            return ZEVSTATUS_CONTENT_EPARSE_FAILED;
        std::string key = backend_detail::Trim(line.substr(0, equals));
        std::string value = backend_detail::Trim(line.substr(equals + 1));
        // Unknown keys are skipped. A repeated key overwrites the flag as well: "version=5"
        // followed by "version=x" ends with haveVersion false and fails below.
        if (key == "version")
            haveVersion = ToU32(value, version);
        else if (key == "content_id")
            haveId = ToU32(value, contentId);
    }
    if (!haveVersion || !haveId)
        return ZEVSTATUS_CONTENT_EPARSE_FAILED;
    description->version = version;
    description->contentId = contentId;
    return ZEVSTATUS_CONTENT_SUCCESS;
}

ZEVSTATUS ZEVI_TranslateString(const std::u16string& key, std::u16string& out)
{
    AUTOGCOM<ILOCALIZATION> localization;
    WSTRING text;
    if (localization && localization->Lookup(WSTRING(key.c_str()), text))
    {
        out = text.c_str();
        return ZEVSTATUS_CONTENT_SUCCESS;
    }
    // The key itself is handed back, so a caller that ignores the status still has text to show.
    out = key;
    return ZEVSTATUS_CONTENT_ENOT_FOUND;
}

std::u16string ZEVR_ZEVSTATUS_GetStatusString(ZEVSTATUS status)
{
    if (!status.message.IsEmpty())
        return status.message.c_str();
    if (!status.name.IsEmpty())
        return status.name.c_str();
    return FormatToStd(u"0x%08X", status.code);
}
