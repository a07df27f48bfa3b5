/*
 * Copies check marks between the registry's filter categories and a JSON file that names only what
 * is unchecked. Loading first checks every entry, then unchecks the ones the file names; saving
 * walks the same categories the other way and deletes the file when there is nothing to note. Both
 * end up at the path the port gives, and an empty path means there is no file to use. The
 * functions that read or change check marks here fetch the registry's map first and then hold the
 * shared filter lock, so that a rebuild of the entries cannot cut across a walk.
 */
#include "pages/transfer/transfer_filter_file.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "baselib/debugtools/assert.h"
#include "pages/transfer/transfer_filter_categories.h"
#include "pages/transfer/transfer_filter_port.h"
#include "skin/json_parser.h"
#include "win32/utf8.h"

namespace
{
const CTransferCategoryRegistry::CATEGORIES& Categories()
{
    return CTransferCategoryRegistry::Instance().GetAll(false);
}

std::string ToFileName(const std::u16string& text)
{
    return utf::ToUtf8(text.data(), text.size());
}

std::u16string FromFileName(const std::string& bytes)
{
    // The UTF-8 test comes first because plain ASCII passes it and reads the same either way.
    if (utf::IsValid(bytes.data(), bytes.size()))
        return utf::ToUtf16(bytes.data(), bytes.size());
    // A file written byte for byte by an older program.
    std::u16string text;
    // The cast to unsigned char matters where char is signed: byte 0xE9 is -23 there and would
    // widen to U+FFE9 instead of U+00E9.
    for (char c : bytes)
        text += char16_t(static_cast<unsigned char>(c));
    return text;
}

// The member name of an unchecked entry: a text as it is, a number in decimal,
// other kinds of value none.
bool EntryName(const FILTER_ENTRY& entry, std::string& name)
{
    // JSON member names are strings, so the number 5 is stored as "5", and loading hands that text
    // to SetChecked.
    switch (entry.value.GetType())
    {
    case RK_TYPE_STRING:
        name = ToFileName(entry.value.AsString());
        return true;
    case RK_TYPE_INT:
        name = std::to_string(entry.value.AsInt());
        return true;
    case RK_TYPE_INT64:
        name = std::to_string(entry.value.AsInt64());
        return true;
    // An entry of another kind is left out of the file and is therefore checked again after the
    // next load.
    default:
        return false;
    }
}

// Written beside the file and renamed over it, so a cut write leaves the old file.
bool WriteWhole(const std::filesystem::path& path, const std::string& bytes)
{
    // The result is not tested here: if the folder could not be made, opening the stream below
    // fails and ends the write.
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    std::filesystem::path temporary = path;
    // The temporary file stays in the target's folder, so the rename does not have to cross file
    // systems.
    temporary += ".new";
    {
        // The stream lives in its own block so that the file is closed before it is renamed.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        out.write(bytes.data(), std::streamsize(bytes.size()));
        // Buffered bytes reach the file here, while a failure can still be seen; one raised in the
        // destructor would go unnoticed and a short file would replace the good one.
        out.flush();
        if (!out)
        {
            // Windows does not normally delete a file that is still open, so the stream is closed
            // first.
            out.close();
            std::filesystem::remove(temporary, error);
            return false;
        }
    }
    std::filesystem::rename(temporary, path, error);
    if (error)
        std::filesystem::remove(temporary, error);
    return !error;
}
} // namespace

void LoadTransferFilter()
{
    // Made (and first built) before the lock is taken, as GetAll itself does.
    const CTransferCategoryRegistry::CATEGORIES& categories = Categories();
    std::lock_guard guard(TransferFilterLock());
    for (const auto& [name, category] : categories)
    {
        // The file lists unchecked entries only, so marks left from before must be reset or they
        // would survive the load.
        for (FILTER_ENTRY& entry : category->Entries())
            entry.checked = true;
        // Also for categories the file does not name, whose flags would stay stale.
        category->RecomputeFlags();
    }
    const std::string path = GetTransferFilterPort().GetFilterFilePath();
    std::error_code error;
    // No file is the normal state of a filter with everything checked, so this returns ahead of
    // the assertion below.
    if (path.empty() || !std::filesystem::exists(path, error))
        return;
    json::JsonDocument document(path);
    if (!document.IsLoaded())
    {
        ASSERT_AS(false, "false");
        return;
    }
    json::JsonDocument::Position member;
    for (bool more = document.FirstMember(nullptr, member); more; more = document.NextMember(nullptr, member))
    {
        // A category name the registry does not know is skipped and the rest of the file still
        // counts.
        auto found = categories.find(FromFileName(member->first));
        if (found == categories.end())
            continue;
        json::JsonDocument::Position value;
        // Only the member's name is used. Its value is not looked at, so a member set to true
        // unchecks its entry as well.
        for (bool next = document.FirstMember(&member, value); next;
             next = document.NextMember(&member, value))
            found->second->SetChecked(FromFileName(value->first), false);
        // The flags computed above describe the fully checked state and must follow the entries
        // just unchecked.
        found->second->RecomputeFlags();
    }
}

void SaveTransferFilter()
{
    const CTransferCategoryRegistry::CATEGORIES& categories = Categories();
    std::lock_guard guard(TransferFilterLock());
    json::JsonDocument document;
    bool anyUnchecked = false;
    for (const auto& [name, category] : categories)
    {
        if (category->AllChecked())
            continue;
        // Set before the entries are looked at: a category whose unchecked entries have no
        // writable name still leaves an empty object and keeps the file.
        anyUnchecked = true;
        json::JsonDocument::Position object;
        document.AddObject(nullptr, ToFileName(name), object);
        for (const FILTER_ENTRY& entry : category->Entries())
        {
            std::string member;
            if (!entry.checked && EntryName(entry, member))
                document.SetValue(&object, member, false);
        }
    }
    const std::string path = GetTransferFilterPort().GetFilterFilePath();
    if (path.empty())
        return;
    // A write or delete that fails is not reported: the next load finds the old file or none.
    std::error_code error;
    if (anyUnchecked)
        WriteWhole(path, document.Write());
    else
        std::filesystem::remove(path, error);
}

void RecomputeTransferFilter()
{
    const CTransferCategoryRegistry::CATEGORIES& categories = Categories();
    std::lock_guard guard(TransferFilterLock());
    for (const auto& [name, category] : categories)
        category->RecomputeFlags();
}

bool IsTransferFilterEmpty()
{
    const CTransferCategoryRegistry::CATEGORIES& categories = Categories();
    std::lock_guard guard(TransferFilterLock());
    for (const auto& [name, category] : categories)
    {
        // One such category is enough, since an object must pass them all: with no country
        // checked, checking every type still shows nothing.
        if (!category->Entries().empty() && category->NoneChecked())
            return true;
    }
    return false;
}

bool MatchesTransferFilter(uint32_t handle)
{
    // The categories are joined by "and": an object whose country is checked but whose type is not
    // is refused. The walk stops at the first refusal, and with no categories everything passes.
    for (const auto& [name, category] : Categories())
    {
        if (!category->Matches(handle))
            return false;
    }
    return true;
}
