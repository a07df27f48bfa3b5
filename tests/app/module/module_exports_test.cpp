// The module exports against a repository that records every call.
#include "shell/module_exports.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "baselib/debugtools/debug_logger.h"
#include "baselib/debugtools/session_logger.h"
#include "baselib/lumcore/gcom.h"
#include "baselib/lumcore/isysconfig.h"
#include "baselib/lumcore/module_services.h"
#include "baselib/registration/factorymanager.h"

namespace
{

// Appends a CALL for each request in arrival order, so a test can check a call's position as well
// as its arguments. Only Get looks something up; the other methods record what they were handed
// and do nothing with it.
class RECORDING_REPOSITORY final : public IREPOSITORY
{
public:
    // One shape for every kind of call: key is the service name for Get and Release, the module
    // number as text for AddFactoriesTo, and empty for the rest. pointer and count keep their
    // defaults where a call has no such argument.
    struct CALL
    {
        std::string what;
        std::string key;
        void* pointer = nullptr;
        int count = 0;
    };

    // Keys served with a made-up object; the rest answer null.
    std::map<std::string, void*> served;
    std::vector<CALL> calls;

    void* Get(const GCOM_KEY* key) override
    {
        // find leaves served unchanged for an absent key, where operator[] would insert a null
        // entry. The null answer is recorded like any other.
        auto it = served.find(key->name);
        void* object = it != served.end() ? it->second : nullptr;
        calls.push_back({"Get", key->name, object});
        return object;
    }
    void Release(const GCOM_KEY* key, void* component) override
    {
        calls.push_back({"Release", key->name, component});
    }
    void AddFactories(const FACTORY_RECORD* records, int count) override
    {
        // The cast only fits the table into CALL's plain void*; the recorder never writes through
        // it.
        calls.push_back({"AddFactories", "", const_cast<FACTORY_RECORD*>(records), count});
    }
    void AddFactoriesTo(int module, const FACTORY_RECORD* records, int count) override
    {
        calls.push_back(
            {"AddFactoriesTo", std::to_string(module), const_cast<FACTORY_RECORD*>(records), count});
    }
    void AddModule(const void* moduleRecord) override
    {
        calls.push_back({"AddModule", "", const_cast<void*>(moduleRecord)});
    }
    void AddInitPhases(PHASE_REGISTRY* const* table, int count) override
    {
        calls.push_back({"AddInitPhases", "", const_cast<PHASE_REGISTRY**>(table), count});
    }

    // Keeps the order and the repeats of the matching calls, so comparing the result with a list
    // catches a missing, an extra and a swapped call at once.
    std::vector<std::string> Keys(const char* what) const
    {
        std::vector<std::string> keys;
        for (const CALL& call : calls)
            if (call.what == what)
                keys.push_back(call.key);
        return keys;
    }
};

// Counts by name the sinks the logger selects for the same context the test logs with later. Sinks
// are process-wide, so callers compare the count with an earlier one instead of expecting a fixed
// number.
int CountModuleSinks()
{
    DEBUG_LOG_SINK* selected[DEBUG_LOGGER::MAX_SELECTED_SINKS + 1];
    const int n = DEBUG_LOGGER::GetInstance()->SelectSinks({"main", 1, __FILE__}, selected);
    int sinks = 0;
    // Only the first n entries of selected are filled; the rest are uninitialised and must not be
    // read.
    for (int i = 0; i < n; ++i)
        sinks += std::strcmp(selected[i]->GetName(), "RK_FILE_DEBUG_LOG") == 0 ? 1 : 0;
    return sinks;
}

const std::vector<std::string> kAcquireOrder = {
    "ICACHE::NAME()",     "ITHREAD_SERVER::NAME()",    "ISYSMODEL::NAME()",        "IEVENT_SERVER::NAME()",
    "ISYSCONFIG::NAME()", "IPROGRAM_DIRECTOR::NAME()", "IROOTDIR_FACTORY::NAME()", "ILOCALIZATION::NAME()"};
// Not the acquire order reversed: the cache, acquired first, moves to the end, and the other seven
// keep their order.
const std::vector<std::string> kReleaseOrder = {
    "ITHREAD_SERVER::NAME()",    "ISYSMODEL::NAME()",        "IEVENT_SERVER::NAME()", "ISYSCONFIG::NAME()",
    "IPROGRAM_DIRECTOR::NAME()", "IROOTDIR_FACTORY::NAME()", "ILOCALIZATION::NAME()", "ICACHE::NAME()"};

// One test: the sink and the services are process-wide, so the sequence is
// checked as the host runs it.
TEST(ModuleExports, InitAndDoneFollowTheHostSequence)
{
    // Only the addresses of these two matter to the checks; being distinct, they would reveal two
    // services stored in each other's place.
    int sysModel = 0, cache = 0;
    RECORDING_REPOSITORY repository;
    repository.served = {{"ISYSMODEL::NAME()", &sysModel}, {"ICACHE::NAME()", &cache}};
    // DoneModule leaves the slot pointing at the local repository, so the old value must be put
    // back before the test returns.
    IREPOSITORY* previous = GetRepositorySlot();
    const int sinksBefore = CountModuleSinks();

    InitModule(&repository);

    EXPECT_EQ(GetRepositorySlot(), &repository);
    // Stops the test here if calls are missing, since the lines below index entries 0 to 3.
    ASSERT_GE(repository.calls.size(), 4u);
    EXPECT_EQ(repository.calls[0].what, "AddModule");
    EXPECT_NE(repository.calls[0].pointer, nullptr);
    EXPECT_EQ(repository.calls[1].what, "AddFactoriesTo");
    EXPECT_EQ(repository.calls[1].key, "0");
    EXPECT_EQ(repository.calls[2].what, "AddFactories");
    // The same table, by address and count, is registered twice: first for module 0, then without
    // a module number.
    EXPECT_EQ(repository.calls[2].pointer, repository.calls[1].pointer);
    EXPECT_EQ(repository.calls[2].count, repository.calls[1].count);
    EXPECT_EQ(repository.calls[3].what, "AddInitPhases");
    EXPECT_EQ(repository.calls[3].count, 12);
    EXPECT_EQ(repository.Keys("Get"), kAcquireOrder);
    EXPECT_EQ(CountModuleSinks(), sinksBefore + 1);

    // Served services are kept; those the repository lacks stay null.
    EXPECT_EQ(static_cast<void*>(g_pSysModel), &sysModel);
    EXPECT_EQ(static_cast<void*>(g_pCache), &cache);
    EXPECT_EQ(g_pSysConfig, nullptr);
    EXPECT_EQ(GetLocalizationSlot(), nullptr);

    // A line logged now reaches the session logger through the sink; no file
    // is open, so it waits in the queue.
    auto* logger = static_cast<SESSION_LOGGER*>(LoggerFactory());
    const size_t queued = logger->GetQueuedCount();
    DebugLog({"main", 1, __FILE__}, "through the module sink %d", 1);
    EXPECT_EQ(logger->GetQueuedCount(), queued + 1);

    repository.calls.clear();
    DoneModule();
    EXPECT_EQ(repository.Keys("Release"), kReleaseOrder);
    // With the list cleared before DoneModule, the indexes follow kReleaseOrder: entry 1 is the
    // system model and entry 7 the cache.
    EXPECT_EQ(repository.calls[1].pointer, &sysModel);
    EXPECT_EQ(repository.calls[7].pointer, &cache);
    EXPECT_EQ(g_pSysModel, nullptr);
    EXPECT_EQ(g_pCache, nullptr);
    EXPECT_EQ(GetRepositorySlot(), &repository);

    // A second DoneModule hands back nothing but null pointers.
    repository.calls.clear();
    DoneModule();
    EXPECT_EQ(repository.Keys("Release"), kReleaseOrder);
    for (const auto& call : repository.calls)
        EXPECT_EQ(call.pointer, nullptr) << call.key;

    // Each InitModule adds one sink.
    InitModule(&repository);
    // Two more than at the start: DoneModule did not take away the sink of the first InitModule.
    EXPECT_EQ(CountModuleSinks(), sinksBefore + 2);
    DoneModule();
    GetRepositorySlot() = previous;
}

TEST(ModuleExports, NameAndLoggerAreStable)
{
    const char16_t* name = LoadModuleConfiguration();
    // Compares addresses, so the same buffer must come back; the next line compares the text.
    EXPECT_EQ(LoadModuleConfiguration(), name);
    EXPECT_EQ(std::u16string(name), u"PELLORA");
    EXPECT_NE(LoggerFactory(), nullptr);
    EXPECT_EQ(LoggerFactory(), LoggerFactory());
}

// The configured key replaces the built-in one; a malformed one is refused.
class KEY_CONFIG final : public ISYSCONFIG
{
public:
    WSTRING key;
    WSTRING GetString(const WSTRING& section, const WSTRING& name, const WSTRING& def) override
    {
        // Any other section or name gets the caller's default, as if it were not configured.
        return section == WSTRING(u"debug") && name == WSTRING(u"session_log_key") ? key : def;
    }
    int GetInt(const WSTRING&, const WSTRING&, int def) override { return def; }
    void SetString(const WSTRING&, const WSTRING&, const WSTRING&) override {}
    WSTRING GetFileValue(const char*, const UTF8_PATH&, const WSTRING&, const WSTRING&,
                         const WSTRING& def) override
    {
        return def;
    }
};

TEST(ModuleExports, SessionLogKeyComesFromTheSetting)
{
    const SESSION_LOG_KEY configured = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                        0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    struct CASE
    {
        const char16_t* setting;
        SESSION_LOG_KEY expected;
    };
    // The two accepted settings differ only in letter case: "AA" and "aa" both give the byte 0xAA.
    // "0011" has 4 of the 32 digits, and "zz" has the right length but is not hexadecimal, so both
    // leave the default key.
    const CASE cases[] = {
        {u"", SESSION_LOG_DEFAULT_KEY},
        {u"00112233445566778899AABBCCDDEEFF", configured},
        {u"00112233445566778899aabbccddeeff", configured},
        {u"0011", SESSION_LOG_DEFAULT_KEY},
        {u"zz112233445566778899aabbccddeeff", SESSION_LOG_DEFAULT_KEY},
    };
    KEY_CONFIG config;
    RECORDING_REPOSITORY repository;
    // The map holds void*, so the pointer is converted to the interface first; a reader casting it
    // back to ISYSCONFIG then gets the right address.
    repository.served = {{"ISYSCONFIG::NAME()", static_cast<ISYSCONFIG*>(&config)}};
    IREPOSITORY* previous = GetRepositorySlot();
    auto* logger = static_cast<SESSION_LOGGER*>(LoggerFactory());
    for (const CASE& c : cases)
    {
        // The logger is shared and keeps its key between rounds. Without this reset, "0011" would
        // be checked against the key left by the case before it.
        logger->SetCipherKey(SESSION_LOG_DEFAULT_KEY);
        config.key = c.setting;
        InitModule(&repository);
        DoneModule();
        EXPECT_EQ(logger->GetCipherKey(), c.expected) << std::string(ToCSTRING(config.key).c_str());
    }
    logger->SetCipherKey(SESSION_LOG_DEFAULT_KEY);
    GetRepositorySlot() = previous;
}

} // namespace
