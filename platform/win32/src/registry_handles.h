#pragma once
// The registry store's state behind the API: the per-user database, the
// machine root, the handle table, and the shared opening of every call.
#include "registry_sqlite.h"

#include "win32/winreg.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace win32_registry
{

// The rights that ask for writing: the machine root refuses a handle with any.
constexpr REGSAM kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | 0x00010000 /* DELETE */ | 0x00040000 |
                                0x00080000 | 0x0020 /* KEY_CREATE_LINK */;

// What a handle stands for.
struct KeyObject
{
    bool machine = false;
    int64_t id = 0;
    REGSAM access = 0;
};

class Store
{
public:
    std::mutex mutex;

    std::string UserFile() const;
    // Closes both databases and forgets every handle.
    void Reopen();
    // The database of a root or handle and the key it stands for.
    LONG Resolve(HKEY key, KeyObject& target, Database*& db);
    HKEY NewHandle(bool machine, int64_t id, REGSAM access);
    LONG CloseHandle(HKEY key);
    // See win32::RegistryStoreSetAsideIfUnreadable.
    std::string SetAsideUnreadableUser();

private:
    LONG EnsureUser();
    LONG EnsureMachine();

    Database m_user;
    Database m_machine;
    bool m_machineLoaded = false;
    // Handle values count up and are never handed out twice, so a handle
    // closed (or dropped by Reopen) can never reach a later key.
    std::unordered_map<uintptr_t, KeyObject> m_handles;
    uintptr_t m_nextHandle = 0x1000;
};

Store& TheStore();

// Whether a call changes the root it works on: the machine root refuses those.
enum class CHANGE
{
    NONE,
    WRITES
};

// The shared opening of an API call on a key: takes the store's lock, finds
// the handle's database and key, and checks that the handle grants rights.
// Status() is ERROR_SUCCESS or the answer the call gives.
class KeyCall
{
public:
    KeyCall(HKEY key, REGSAM rights, CHANGE change);
    KeyCall(const KeyCall&) = delete;
    KeyCall& operator=(const KeyCall&) = delete;

    LONG Status() const { return m_status; }
    Database& Db() const { return *m_db; }
    int64_t Id() const { return m_target.id; }
    bool Machine() const { return m_target.machine; }
    REGSAM Access() const { return m_target.access; }
    // A new handle on a key of the same root.
    HKEY NewHandle(int64_t id, REGSAM access) { return m_store.NewHandle(m_target.machine, id, access); }

private:
    Store& m_store;
    std::lock_guard<std::mutex> m_lock;
    KeyObject m_target;
    Database* m_db = nullptr;
    LONG m_status;
};

} // namespace win32_registry
