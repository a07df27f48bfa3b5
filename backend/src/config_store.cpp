// The configuration store, the back end's start and its folders.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>

#include "backend/zevr_account.h"
#include "backend/zevr_backup.h"
#include "backend/zevr_config.h"
#include "backend/zevr_device.h"
#include "backend/zevr_update.h"
#include "backend_internal.h"
#include "account/account_state.h"
#include "account/error_report_component.h"
#include "account/selfupdate_component.h"
#include "backend_text.h"
#include "install/service_client.h"
#include "baselib/config/config_section.h"
#include "baselib/debugtools/debug_logger.h"
#include "baselib/lumcore/gcom.h"
#include "framework/gcom_init.h"

#ifndef QUORVEX_DEFAULT_RUNTIME_DIR
#define QUORVEX_DEFAULT_RUNTIME_DIR "."
#endif

namespace backend_detail
{
namespace
{

// ParseValue sets kind together with the one field that kind uses; INT and INT64 share number. The
// other fields keep their defaults, so a value must be read by its kind.
struct CONFIG_VALUE
{
    enum KIND
    {
        TEXT,
        INT,
        INT64,
        DOUBLE,
        BOOL
    } kind = TEXT;
    std::u16string text;
    int64_t number = 0;
    double real = 0.0;
    bool flag = false;
};

using SECTION = std::map<std::string, CONFIG_VALUE>;

// lock guards the other two members: shared for lookups, exclusive in ZEVR_LoadConfig and
// ZEVR_LoadAreaConfig. Code that holds it must not call ZEVR_GetConfigData or GetConfigNumber,
// which lock it again; std::shared_mutex does not allow that on one thread.
struct STORE
{
    std::shared_mutex lock;
    std::map<std::string, SECTION> sections;
    bool loaded = false;
};

STORE& Store()
{
    static STORE* store = new STORE(); // used by threads until the very end
    return *store;
}

std::atomic<bool> g_initialized{false};

// Accepts an optional sign, digits with at most one point, and an exponent once a digit was seen.
// "-.5" and "1e5" pass; "1.2.3" and "e5" do not.
bool LooksLikeDouble(const std::string& text)
{
    size_t i = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
    bool digits = false, point = false;
    for (; i < text.size(); ++i)
    {
        char c = text[i];
        if (c >= '0' && c <= '9')
            digits = true;
        else if (c == '.' && !point)
            point = true;
        else if ((c == 'e' || c == 'E') && digits)
        {
            int64_t exponent = 0;
            return ParseInt64(text.substr(i + 1), exponent);
        }
        else
            return false;
    }
    return digits && point;
}

// The typed value of a stored text (format in backend/README.md).
std::optional<CONFIG_VALUE> ParseValue(const std::string& raw)
{
    CONFIG_VALUE value;
    int64_t number = 0;
    // Quotes are looked at first, so a quoted true or 12 stays text. The size test keeps a lone
    // quote character from serving as both the opening and the closing one. Quotes inside are kept
    // as they are; there are no escapes.
    if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"')
    {
        auto text = Utf8ToU16(raw.substr(1, raw.size() - 2));
        if (!text)
            return std::nullopt;
        value.text = *text;
    }
    else if (raw == "true" || raw == "false")
    {
        value.kind = CONFIG_VALUE::BOOL;
        value.flag = raw == "true";
    }
    else if (ParseInt64(raw, number))
    {
        // 2147483647 is still INT, 2147483648 becomes INT64. ZEVR_GetConfigData relies on this
        // split when it narrows an INT to int32_t.
        value.kind = (number >= INT32_MIN && number <= INT32_MAX) ? CONFIG_VALUE::INT : CONFIG_VALUE::INT64;
        value.number = number;
    }
    else if (LooksLikeDouble(raw))
    {
        value.kind = CONFIG_VALUE::DOUBLE;
        value.real = std::strtod(raw.c_str(), nullptr);
    }
    else
    {
        auto text = Utf8ToU16(raw);
        if (!text)
            return std::nullopt;
        value.text = *text;
    }
    return value;
}

// Reads one store file into sections; false when it cannot be read.
bool ReadStoreFile(const std::string& path, std::map<std::string, SECTION>& sections)
{
    auto text = ReadWholeFile(path, 4u << 20);
    if (!text)
        return false;
    std::string section;
    size_t lineNumber = 0, start = 0;
    while (start < text->size())
    {
        size_t end = text->find('\n', start);
        if (end == std::string::npos)
            end = text->size();
        std::string line = Trim(text->substr(start, end - start));
        start = end + 1;
        ++lineNumber;
        // A comment must be a line of its own. In "n = 5 # five" the rest belongs to the value,
        // which then is the text "5 # five" and no number.
        if (line.empty() || line[0] == '#' || line[0] == ';')
            continue;
        if (line.front() == '[' && line.back() == ']')
        {
            section = Trim(line.substr(1, line.size() - 2));
            // Naming the section creates it, so a header without keys still gives an empty
            // section, and a header met again continues the first one. Keys above the first header
            // go to the section with the empty name.
            sections[section];
            continue;
        }
        size_t equals = line.find('=');
        std::optional<CONFIG_VALUE> value;
        // The line is trimmed, so an equals sign at 0 means there is no key. The first one splits
        // the line; later ones belong to the value.
        if (equals != std::string::npos && equals > 0)
            value = ParseValue(Trim(line.substr(equals + 1)));
        if (!value)
        {
            DebugLog({"backend", 2, __FILE__}, "%s:%u: not a \"key = value\" line, skipped", path.c_str(),
                     static_cast<unsigned>(lineNumber));
            continue;
        }
        sections[section][Trim(line.substr(0, equals))] = std::move(*value);
    }
    return true;
}

std::string ConfigFile(const char* name)
{
    return U16ToUtf8(ZEVR_GetRuntimeDir()) + "/config/" + name;
}

ZEVSTATUS MakeFolder(const std::string& folder)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // This test decides, not create_directories: a folder that was there already is a success, a
    // plain file of that name is a failure.
    if (std::filesystem::is_directory(folder, error))
        return ZEVSTATUS_SYSTEM_SUCCESS;
    DebugLog({"backend", 1, __FILE__}, "cannot create the folder \"%s\"", folder.c_str());
    return ZEVSTATUS_SYSTEM_ERROR;
}

// The store as a read-only CONFIG_SECTION (the root holds the sections), for
// the logger's configuration.
class STORE_SECTION final : public CONFIG_SECTION
{
public:
    explicit STORE_SECTION(std::string name) : mName(std::move(name)) {}

    void EnumValues(std::set<WSTRING>& names) override
    {
        std::shared_lock lock(Store().lock);
        auto found = Store().sections.find(mName);
        if (found == Store().sections.end())
            return;
        for (const auto& [key, value] : found->second)
        {
            auto wide = Utf8ToU16(key);
            if (wide)
                names.insert(WSTRING(wide->c_str(), static_cast<int>(wide->size())));
        }
    }
    void EnumSections(std::set<WSTRING>&) override {}
    CONFIG_SECTION* GetSection(const WSTRING& name, bool) override
    {
        // One level deep: a child returns null here, since the store has no sections inside
        // sections.
        if (!mName.empty())
            return nullptr;
        // A child is made for whatever name is asked, also for one the store does not hold; its
        // lookups then find nothing. The map owns it, so the pointer is good as long as this
        // object lives, and a second call gives the same one.
        std::unique_ptr<STORE_SECTION>& child = mChildren[U16ToUtf8(name.c_str())];
        if (!child)
            child = std::make_unique<STORE_SECTION>(U16ToUtf8(name.c_str()));
        return child.get();
    }
    bool GetString(const WSTRING& key, WSTRING& out) override
    {
        // Every stored kind gives a typed result, so an untyped answer means the key is not there.
        // The store's lock is not taken here because ZEVR_GetConfigData takes it.
        RkVariant missing;
        RkVariant value = ZEVR_GetConfigData(mName.c_str(), U16ToUtf8(key.c_str()).c_str(), missing);
        if (value.GetType() == RK_TYPE_UNTYPED)
            return false;
        std::u16string text = value.AsString();
        out = WSTRING(text.c_str(), static_cast<int>(text.size()));
        return true;
    }
    bool SetString(const WSTRING&, const WSTRING&) override { return false; }
    bool DeleteValue(const WSTRING&) override { return false; }

private:
    std::string mName;
    std::map<std::string, std::unique_ptr<STORE_SECTION>> mChildren;
};

} // namespace

void EnsureRepository()
{
    if (g_pRepository == nullptr)
        g_pRepository = GCOMInit();
}

// Values stored as numbers or flags are left out: a key written as n = 5 appears only when its
// value is quoted. The result is in key order, and empty for an unknown section.
std::vector<std::pair<std::string, std::u16string>> GetConfigTexts(const char* section)
{
    std::vector<std::pair<std::string, std::u16string>> texts;
    std::shared_lock lock(Store().lock);
    auto found = Store().sections.find(section);
    if (found == Store().sections.end())
        return texts;
    for (const auto& [key, value] : found->second)
    {
        if (value.kind == CONFIG_VALUE::TEXT)
            texts.emplace_back(key, value.text);
    }
    return texts;
}

// The fallback also answers for a value of another kind, such as 2.5 or a quoted "2000". No range
// is checked here; a caller that narrows the result has to clamp it first, as the connector's
// Interval does.
int64_t GetConfigNumber(const char* section, const char* key, int64_t fallback)
{
    std::shared_lock lock(Store().lock);
    auto found = Store().sections.find(section);
    if (found == Store().sections.end())
        return fallback;
    auto value = found->second.find(key);
    if (value == found->second.end() ||
        (value->second.kind != CONFIG_VALUE::INT && value->second.kind != CONFIG_VALUE::INT64))
        return fallback;
    return value->second.number;
}

std::string XdgDataHome()
{
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // A relative path is passed over, as it would move with the current folder; HOME below is held
    // to the same rule.
    if (xdg != nullptr && xdg[0] == '/')
        return xdg;
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return std::string(home) + "/.local/share";
    return "/tmp";
}

std::string RuntimeDemoFolder(const char* name)
{
    const std::string folder = U16ToUtf8(ZEVR_GetRuntimeDir()) + "/" + name;
    return ::access((folder + "/.made").c_str(), F_OK) == 0 ? folder : std::string();
}

} // namespace backend_detail

using namespace backend_detail;

ZEVSTATUS ZEVR_LoadConfig()
{
    EnsureRepository();
    std::map<std::string, SECTION> sections;
    std::string path = ConfigFile("backend.cfg");
    // The file is parsed into a local map before the lock is taken, so readers of the store wait
    // for a move of the map and not for the disk.
    bool found = ReadStoreFile(path, sections);
    {
        std::unique_lock lock(Store().lock);
        // The whole store is replaced, and with it any values merged from area.cfg, so
        // ZEVR_LoadAreaConfig has to run after this call. loaded is set even when the file was
        // missing, which keeps ZEVR_Initialize from reading a second time.
        Store().sections = std::move(sections);
        Store().loaded = true;
    }
    if (!found)
    {
        DebugLog({"backend", 2, __FILE__}, "configuration \"%s\" not found: defaults apply", path.c_str());
        return ZEVSTATUS_SYSTEM_ECONF_MISS;
    }
    return ZEVSTATUS_SYSTEM_SUCCESS;
}

ZEVSTATUS ZEVR_LoadAreaConfig()
{
    std::map<std::string, SECTION> sections;
    if (!ReadStoreFile(ConfigFile("area.cfg"), sections))
        return ZEVSTATUS_SYSTEM_SUCCESS;
    std::unique_lock lock(Store().lock);
    for (auto& [name, values] : sections)
    {
        // Merged key by key: with a=1 and b=2 in the store and a=9 in the area file, a becomes 9
        // and b stays 2.
        for (auto& [key, value] : values)
            Store().sections[name][key] = std::move(value);
    }
    return ZEVSTATUS_SYSTEM_SUCCESS;
}

ZEVSTATUS ZEVR_Rk2SupInit(int)
{
    return ZEVSTATUS_SYSTEM_SUCCESS;
}

RkVariant ZEVR_GetConfigData(const char* section, const char* key, const RkVariant& fallback)
{
    if (section != nullptr && key != nullptr)
    {
        std::optional<CONFIG_VALUE> stored;
        {
            std::shared_lock lock(Store().lock);
            auto found = Store().sections.find(section);
            if (found != Store().sections.end())
            {
                auto value = found->second.find(key);
                if (value != found->second.end())
                    stored = value->second;
            }
        }
        if (stored)
        {
            RkVariant result;
            switch (stored->kind)
            {
            case CONFIG_VALUE::TEXT:
                result.SetString(stored->text);
                break;
            case CONFIG_VALUE::INT:
                result.SetInt(static_cast<int32_t>(stored->number));
                break;
            case CONFIG_VALUE::INT64:
                result.SetInt64(stored->number);
                break;
            case CONFIG_VALUE::DOUBLE:
                result.SetDouble(stored->real);
                break;
            case CONFIG_VALUE::BOOL:
                result.SetBool(stored->flag);
                break;
            }
            return result;
        }
    }
    return RkVariant(fallback);
}

ZEVSTATUS ZEVR_Initialize(const std::u16string& programName)
{
    EnsureRepository();
    ZEVR_RegisterUpdateComponents(g_pRepository);
    ZEVR_RegisterDeviceComponents(g_pRepository);
    bool loaded;
    {
        // A caller that has loaded the configuration keeps what it loaded: neither file is read
        // again here, so such a caller loads area.cfg itself.
        std::shared_lock lock(Store().lock);
        loaded = Store().loaded;
    }
    if (!loaded)
    {
        ZEVR_LoadConfig();
        ZEVR_LoadAreaConfig();
    }
    RecoverFolderMove();
    // A folder that cannot be made does not stop the start: the steps below still run, and the
    // failure is returned at the end.
    ZEVSTATUS status = MakeFolder(WorkingDirUtf8());
    if (status.Succeeded())
        status = MakeFolder(WorkingDirUtf8() + "/store/content");
    if (MakeFolder(BackupDirUtf8()).Failed())
        status = ZEVSTATUS_SYSTEM_ERROR;
    g_initialized = true;
    ZEVR_RegisterAccountComponents();
    DebugLog({"backend", 3, __FILE__}, "back end started for %s, working folder \"%s\"",
             U16ToUtf8(programName).c_str(), WorkingDirUtf8().c_str());
    // A restore or transfer a killed process left is finished or undone now.
    std::vector<std::u16string> recovered;
    ZEVR_RecoverInterruptedWork(recovered);
    return status;
}

ZEVSTATUS ZEVR_InitLogger()
{
    DEBUG_LOGGER* logger = DEBUG_LOGGER::GetInstance();
    if (logger->IsInited())
        return ZEVSTATUS_SYSTEM_SUCCESS;
    // root and the sections it hands out end with this function, so the logger may not keep
    // pointers to them. The store is read as it is now: load the configuration before this call.
    STORE_SECTION root("");
    logger->LoadConfiguration(root);
    return ZEVSTATUS_SYSTEM_SUCCESS;
}

void ZEVR_Shutdown()
{
    // Every thread of the back end ends here: those that use the service
    // first, the network thread and the embedded service last.
    StopConnector();
    StopInstallThread();
    SELF_UPDATE::StopAll();
    ERROR_REPORT::JoinAll();
    ACCOUNT::Get().Stop();
    StopServiceClient();
    // The store stays filled and marked as loaded, so a later ZEVR_Initialize starts with the same
    // values unless ZEVR_LoadConfig is called.
    g_initialized = false;
}

std::u16string ZEVR_GetRuntimeDir()
{
    const char* env = std::getenv("QUORVEX_RUNTIME_DIR");
    std::string folder = (env != nullptr && env[0] != '\0') ? env : QUORVEX_DEFAULT_RUNTIME_DIR;
    // "/opt/x//" becomes "/opt/x", since callers add their own slash; the size test keeps "/" from
    // becoming empty.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return Utf8ToU16(folder).value_or(u".");
}

ZEVSTATUS ZEVR_GetWorkingDir(std::u16string& folder)
{
    std::string path = WorkingDirUtf8();
    // folder is set before the attempt to make it, so the caller can name the path even when the
    // status is a failure.
    folder = Utf8ToU16(path).value_or(std::u16string());
    return MakeFolder(path);
}

ZEVSTATUS ZEVR_GetBackupDir(std::u16string& folder)
{
    std::string path = BackupDirUtf8();
    folder = Utf8ToU16(path).value_or(std::u16string());
    return MakeFolder(path);
}

std::u16string ZEVR_GetBackupDir()
{
    std::u16string folder;
    ZEVR_GetBackupDir(folder);
    return folder;
}

int ZEVR_WorkingDirWritable()
{
    std::string folder = WorkingDirUtf8();
    if (MakeFolder(folder).Failed())
        return 0;
    // A fresh name each time: a probe left behind (by a crash, or by an earlier
    // process of the same id) must not make a writable folder look read-only.
    std::string probe = folder + "/.write_probe_XXXXXX";
    // mkostemp writes the chosen name into probe, which is what unlink needs afterwards. O_CLOEXEC
    // keeps the descriptor out of programs another thread starts meanwhile.
    int fd = ::mkostemp(probe.data(), O_CLOEXEC);
    if (fd < 0)
        return 0;
    ::close(fd);
    ::unlink(probe.c_str());
    return 1;
}
