/*
 * Defines the fixed-size backup record and stores it as raw bytes in the registry, one value per
 * backup below a key per device. Bytes and WriteRecord lead out to the registry, ReadRecord and
 * Parse lead back in, and Parse also takes an older layout without a header. The key functions
 * build on one another, from the settings key to the backup key to the device key. Start-up
 * maintenance carries out import instructions left among a device's values and then starts a
 * pending uninstaller.
 */
#include "backup/backup_record.h"

#include <limits.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <filesystem>

#include "backend/zevr.h"
#include "baselib/debugtools/debug_logger.h"
#include "baselib/listof.h"
#include "baselib/lumcore/autogcom.h"
#include "registry/iregistry.h"
#include "shell/main_app_control.h"

extern char** environ;

// Records are copied to and from the registry as plain memory, so the layout is the storage
// format. Moving or resizing a field would make stored backups unreadable; these checks turn that
// into a build error.
static_assert(sizeof(BACKUP_RECORD) == BACKUP_RECORD::CURRENT_SIZE);
static_assert(offsetof(BACKUP_RECORD, version) == 8 && offsetof(BACKUP_RECORD, name) == 16 &&
              offsetof(BACKUP_RECORD, folder) == 536 && offsetof(BACKUP_RECORD, swid) == 1056 &&
              offsetof(BACKUP_RECORD, state) == 1576 && offsetof(BACKUP_RECORD, time) == 1580);

namespace
{

constexpr size_t kTextBytes = BACKUP_RECORD::TEXT_UNITS * 2;
constexpr size_t kReadBuffer = 8192;

// Clears the whole field first, so a shorter text leaves no remains of a longer one. At most
// TEXT_UNITS - 1 units are copied, which keeps the last one as terminator; longer text is cut
// without notice, so callers check the length where that matters.
void CopyText(char16_t* field, const std::u16string& text)
{
    std::memset(field, 0, kTextBytes);
    size_t units = std::min(text.size(), BACKUP_RECORD::TEXT_UNITS - 1);
    std::memcpy(field, text.data(), units * 2);
}

std::string Utf8(const std::u16string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        uint32_t c = text[i];
        // A high surrogate followed by a low one becomes a single code point, and the index moves
        // past both.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        // U+20AC takes the three-byte branch and gives E2 82 AC. Backslashes are left alone; the
        // caller replaces them.
        if (c < 0x80)
            out += char(c);
        else if (c < 0x800)
            out += {char(0xC0 | c >> 6), char(0x80 | (c & 0x3F))};
        else if (c < 0x10000)
            out += {char(0xE0 | c >> 12), char(0x80 | (c >> 6 & 0x3F)), char(0x80 | (c & 0x3F))};
        else
            out += {char(0xF0 | c >> 18), char(0x80 | (c >> 12 & 0x3F)), char(0x80 | (c >> 6 & 0x3F)),
                    char(0x80 | (c & 0x3F))};
    }
    return out;
}

// Only text is folded, so prefix must already be lower case: "Import1" matches "import", but a
// prefix of "Import" would match nothing.
bool StartsWithNoCase(const std::u16string& text, const std::u16string& prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
    {
        char16_t a = text[i] >= u'A' && text[i] <= u'Z' ? char16_t(text[i] + 32) : text[i];
        if (a != prefix[i])
            return false;
    }
    return true;
}

std::u16string Lower(std::u16string text)
{
    for (char16_t& c : text)
    {
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c + 32);
    }
    return text;
}

// Imports come only from keys below the settings key.
bool IsBelowSettingsKey(const std::u16string& key)
{
    // The backslash at the end of the prefix keeps out siblings: with settings at a\b, the key
    // a\b\c passes and a\b2 does not.
    return StartsWithNoCase(key, Lower(BackupSettingsKey() + u"\\")) &&
           key.find(u"..") == std::u16string::npos;
}

// Moves a record's folder under the current backup folder: its last two
// components (device folder and backup number) behind it.
bool RelocatedFolder(const std::u16string& folder, std::u16string& out)
{
    // C:\old\d1\42 becomes the current backup folder followed by /d1/42. Something must stand
    // before the device folder: /d1/42 alone is refused, because its second slash from the right
    // is at 0.
    std::u16string text = folder;
    std::replace(text.begin(), text.end(), u'\\', u'/');
    size_t last = text.rfind(u'/');
    if (last == std::u16string::npos || last == 0)
        return false;
    size_t second = text.rfind(u'/', last - 1);
    if (second == std::u16string::npos || second == 0)
        return false;
    out = CurrentBackupDir() + text.substr(second);
    // A longer path would be cut when stored in the record, so the import is refused instead.
    return out.size() < BACKUP_RECORD::TEXT_UNITS;
}

// An instruction is a text value whose name begins with "import" and whose content is a source
// key, a blank and a source value name. The record found there is moved to the current backup
// folder and written to this device's key. A step that fails leaves the instruction in place, so
// it is tried again at the next start.
void RunImports()
{
    AUTOGCOM<IREGISTRY> registry;
    if (!registry)
        return;
    LISTOF<WSTRING*> devices;
    registry->EnumKeys(BackupKey().c_str(), devices);
    for (int d = 0; d < devices.GetCount(); ++d)
    {
        std::u16string swid = devices[d]->c_str();
        std::u16string deviceKey = BackupDeviceKey(swid);
        LISTOF<WSTRING*> values;
        registry->EnumValues(deviceKey.c_str(), values);
        for (int v = 0; v < values.GetCount(); ++v)
        {
            std::u16string valueName = values[v]->c_str();
            if (!StartsWithNoCase(valueName, u"import"))
                continue;
            // A backup record under an "import..." name is a record, not an instruction.
            BACKUP_RECORD probe;
            if (ReadRecord(swid, valueName, probe))
                continue;
            char16_t text[1025] = {};
            if (!registry->GetString(deviceKey.c_str(), valueName.c_str(), text, 1024))
                continue;
            std::u16string instruction = text;
            // The first blank divides the two parts, so the value name may contain blanks but the
            // key may not: "k\old my trip" means key "k\old" and value "my trip".
            size_t blank = instruction.find(u' ');
            if (blank == std::u16string::npos || blank == 0)
                continue;
            std::u16string sourceKey = instruction.substr(0, blank);
            std::u16string sourceValue = instruction.substr(blank + 1);
            if (!IsBelowSettingsKey(sourceKey))
            {
                DebugLog({"app", 2, __FILE__}, "backup import from outside the settings key skipped");
                continue;
            }
            BACKUP_RECORD record;
            // With a source key given, ReadRecord reads from there and does not use the swid.
            if (!ReadRecord(swid, sourceValue, record, sourceKey.c_str()))
                continue;
            std::u16string folder;
            if (!RelocatedFolder(record.Folder(), folder))
                continue;
            record.SetFolder(folder);
            std::vector<uint8_t> bytes = record.Bytes();
            // Keeps its old value name; a value of that name already in the device key is
            // replaced.
            if (!registry->SetBinary(deviceKey.c_str(), sourceValue.c_str(), bytes.data(),
                                     DWORD(bytes.size())))
                continue;
            // The instruction goes only after the record is stored. "importmove" removes the
            // source as well, plain "import" leaves it.
            registry->DeleteValue(deviceKey.c_str(), valueName.c_str());
            if (StartsWithNoCase(valueName, u"importmove"))
                registry->DeleteValue(sourceKey.c_str(), sourceValue.c_str());
        }
    }
}

std::string ProgramFolder()
{
    char path[PATH_MAX] = {};
    // readlink writes no terminator and returns the length, which is why the string is built from
    // both. On failure the result is empty, and the caller then refuses to run anything.
    ssize_t length = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0)
        return {};
    return std::filesystem::path(std::string(path, size_t(length))).parent_path().string();
}

// Runs a pending uninstaller: only an executable inside the program's own
// folder, without a shell; the value goes first so a failing one does not
// run again at every start.
void RunPendingUninstaller()
{
    AUTOGCOM<IREGISTRY> registry;
    if (!registry)
        return;
    char16_t text[1025] = {};
    if (!registry->GetString(BackupKey().c_str(), u"uninstall", text, 1024) || text[0] == 0)
        return;
    registry->DeleteValue(BackupKey().c_str(), u"uninstall");
    std::string program = Utf8(text);
    std::replace(program.begin(), program.end(), '\\', '/');
    std::error_code error;
    // Resolves links and "..", so the comparison below is made with the real location. The file
    // must lie directly in the program folder; one in a subfolder is refused.
    std::filesystem::path resolved = std::filesystem::weakly_canonical(program, error);
    std::string folder = ProgramFolder();
    struct stat info
    {
    };
    if (error || folder.empty() || resolved.parent_path() != std::filesystem::path(folder) ||
        ::stat(resolved.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        ::access(resolved.c_str(), X_OK) != 0)
    {
        DebugLog({"app", 2, __FILE__}, "pending uninstaller refused: %s", program.c_str());
        return;
    }
    std::string path = resolved.string();
    std::string silent = "/S";
    // posix_spawn wants writable, null-terminated arguments, so they point into local strings that
    // have to live until the call returns.
    char* argv[] = {path.data(), silent.data(), nullptr};
    pid_t child = 0;
    // Returns the error number itself, with 0 for success. The program does not wait for the
    // child.
    if (::posix_spawn(&child, path.c_str(), nullptr, nullptr, argv, environ) != 0)
        DebugLog({"app", 2, __FILE__}, "pending uninstaller did not start: %s", path.c_str());
}

} // namespace

BACKUP_RECORD::BACKUP_RECORD()
{
    // Zeroes the text fields whole, so Bytes stores no stray memory behind the terminators.
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    // Four UTF-16 units make 8 bytes; the terminator is not copied.
    std::memcpy(magic, u"ZEVB", 8);
    version = CURRENT_VERSION;
    reserved = 0;
    state = STATE_EMPTY;
}

// Delegates to the default constructor for the header. Texts are taken unchecked and cut to the
// field size.
BACKUP_RECORD::BACKUP_RECORD(const std::u16string& nameText, const std::u16string& folderText,
                             const SYSTEMTIME& when, const std::u16string& swidText, int32_t stateValue)
    : BACKUP_RECORD()
{
    CopyText(name, nameText);
    CopyText(folder, folderText);
    CopyText(swid, swidText);
    time = when;
    state = stateValue;
}

void BACKUP_RECORD::SetFolder(const std::u16string& text)
{
    CopyText(folder, text);
}

std::vector<uint8_t> BACKUP_RECORD::Bytes() const
{
    std::vector<uint8_t> bytes(CURRENT_SIZE);
    std::memcpy(bytes.data(), this, CURRENT_SIZE);
    return bytes;
}

// Accepts the current or the legacy size and leaves the record unchanged for any other. Work is
// done on a copy that replaces the record at the end.
bool BACKUP_RECORD::Parse(const uint8_t* data, size_t size)
{
    if (size != CURRENT_SIZE && size != LEGACY_SIZE)
        return false;
    BACKUP_RECORD read = *this;
    bool current = false;
    if (size == CURRENT_SIZE)
    {
        BACKUP_RECORD header;
        std::memcpy(static_cast<void*>(&header), data, CURRENT_SIZE);
        // A block of the current size without a valid header is read in the legacy layout, so the
        // size alone does not decide.
        current = std::memcmp(header.magic, u"ZEVB", 8) == 0 &&
                  (header.version == 1 || header.version == 2) && header.reserved == 0;
        if (current)
            read = header;
    }
    if (!current)
    {
        // The legacy layout lacks the 16-byte header, so its fields lie 16 bytes lower: folder at
        // 520 instead of 536, state at 1560 instead of 1576. Header fields keep the values the
        // record had before the call.
        std::memcpy(read.name, data, kTextBytes);
        std::memcpy(read.folder, data + 520, kTextBytes);
        std::memcpy(read.swid, data + 1040, kTextBytes);
        std::memcpy(&read.state, data + 1560, 4);
        std::memcpy(&read.time, data + 1564, 16);
    }
    // Stored data may lack terminators; without these, reading a text could run on into the next
    // field.
    read.name[TEXT_UNITS - 1] = 0;
    read.folder[TEXT_UNITS - 1] = 0;
    read.swid[TEXT_UNITS - 1] = 0;
    *this = read;
    return true;
}

// The device's name is the unnamed value of its key. If it is missing and this very device is
// connected, its name is stored and read back, so later calls work without the device. An empty
// swid is refused at the start, so it cannot match the empty text that stands for no device.
bool BACKUP_RECORD::GetDeviceName(char16_t* buffer, size_t size) const
{
    AUTOGCOM<IREGISTRY> registry;
    if (!registry || buffer == nullptr || size == 0 || swid[0] == 0)
        return false;
    std::u16string key = BackupDeviceKey(swid);
    if (registry->GetString(key.c_str(), u"", buffer, DWORD(size)))
        return true;
    // Only this record's own device may name its key.
    if (ConnectedDeviceSwid() != Swid())
        return false;
    std::u16string deviceName = ConnectedDeviceName();
    if (!registry->SetString(key.c_str(), u"", deviceName.c_str()))
        return false;
    return registry->GetString(key.c_str(), u"", buffer, DWORD(size));
}

std::u16string BackupSettingsKey()
{
    std::u16string key =
        CMainAppControl::GetConfigString("registry", "regpath_settings", u"Software\\Quorvex\\Pellora\\");
    while (!key.empty() && key.back() == u'\\')
        key.pop_back();
    return key;
}

std::u16string BackupKey()
{
    return BackupSettingsKey() + u"\\backup";
}

std::u16string BackupDeviceKey(const std::u16string& swid)
{
    return BackupKey() + u"\\" + swid;
}

// The record's name is the value name, so a device has one record per name and writing again
// replaces it. The key comes from the swid argument, not from the record.
bool WriteRecord(const std::u16string& swid, const BACKUP_RECORD& record)
{
    AUTOGCOM<IREGISTRY> registry;
    if (!registry)
        return false;
    std::vector<uint8_t> bytes = record.Bytes();
    return registry->SetBinary(BackupDeviceKey(swid).c_str(), record.name, bytes.data(), DWORD(bytes.size()));
}

bool ReadRecord(const std::u16string& swid, const std::u16string& valueName, BACKUP_RECORD& record,
                const char16_t* keyPath)
{
    AUTOGCOM<IREGISTRY> registry;
    if (!registry)
        return false;
    std::u16string key = keyPath != nullptr ? std::u16string(keyPath) : BackupDeviceKey(swid);
    std::vector<uint8_t> buffer(kReadBuffer, 0);
    // Goes in as the room in the buffer and is then taken as the length of the value, which Parse
    // checks.
    DWORD size = DWORD(buffer.size());
    if (!registry->GetBinary(key.c_str(), valueName.c_str(), buffer.data(), &size))
        return false;
    if (!record.Parse(buffer.data(), size))
        return false;
    char16_t name[260] = {};
    // Stores the device's name if it is still missing. The result does not matter: the record is
    // valid without it.
    record.GetDeviceName(name, 260);
    return true;
}

bool DeleteRecordValue(const std::u16string& swid, const BACKUP_RECORD& record)
{
    AUTOGCOM<IREGISTRY> registry;
    return registry && registry->DeleteValue(BackupDeviceKey(swid).c_str(), record.name);
}

// Snapshot values lie in a subkey of the device key: the backup "b1" has the value "b1_snapshots"
// there.
bool DeleteSnapshotValue(const std::u16string& name, const std::u16string& swid)
{
    AUTOGCOM<IREGISTRY> registry;
    return registry && registry->DeleteValue((BackupDeviceKey(swid) + u"\\snapshots").c_str(),
                                             (name + u"_snapshots").c_str());
}

std::u16string CurrentBackupDir()
{
    return ZEVR_GetBackupDir();
}

// Empty when no device is connected, so callers must not take an empty text for a match.
std::u16string ConnectedDeviceSwid()
{
    DEVICE_INFO device;
    return ZEVR_GetConnectedDevice(device).Succeeded() ? device.swid : std::u16string();
}

std::u16string ConnectedDeviceName()
{
    DEVICE_INFO device;
    return ZEVR_GetConnectedDevice(device).Succeeded() ? device.displayName : std::u16string();
}

// Neither step reports a result: an import that cannot be done is skipped and a refused
// uninstaller is logged, so start-up goes on.
void RunBackupStartupMaintenance()
{
    RunImports();
    RunPendingUninstaller();
}
