// The registry store's databases and handles. The per-user root is a database
// file in WAL mode; every write is one transaction, so a process that dies
// mid-write leaves every committed value in place. The machine root is an
// in-memory database filled from a text seed and never written through the API.
#include "registry_handles.h"
#include "registry_keys.h"
#include "registry_seed.h"

#include "win32/registry_store.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace win32_registry
{

namespace
{

std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

void MakeParentDirs(const std::string& file)
{
    for (size_t pos = file.find('/', 1); pos != std::string::npos; pos = file.find('/', pos + 1))
        ::mkdir(file.substr(0, pos).c_str(), 0700);
}

// 1 for the user's root, 2 for the machine's, 0 for any other handle. A root
// is its value exactly as the header defines it, sign-extended to the pointer
// width; the same low bits under other upper bits are no root (Windows
// answers ERROR_INVALID_HANDLE).
int RootOf(HKEY key)
{
    return key == HKEY_CURRENT_USER ? 1 : key == HKEY_LOCAL_MACHINE ? 2 : 0;
}

} // namespace

std::string Store::UserFile() const
{
    std::string file = Env("QUORVEX_REGISTRY_FILE");
    if (!file.empty())
        return file;
    std::string config = Env("XDG_CONFIG_HOME");
    if (config.empty())
    {
        std::string home = Env("HOME");
        config = (home.empty() ? std::string(".") : home) + "/.config";
    }
    return config + "/quorvex/registry.sqlite3";
}

void Store::Reopen()
{
    m_user.Close();
    m_machine.Close();
    m_machineLoaded = false;
    m_handles.clear();
}

LONG Store::Resolve(HKEY key, KeyObject& target, Database*& db)
{
    if (int root = RootOf(key))
        target = KeyObject{root == 2, kRootId, root == 2 ? KEY_READ : KEY_ALL_ACCESS};
    else
    {
        auto it = m_handles.find(reinterpret_cast<uintptr_t>(key));
        if (it == m_handles.end())
            return ERROR_INVALID_HANDLE;
        target = it->second;
    }
    LONG rc = target.machine ? EnsureMachine() : EnsureUser();
    if (rc != ERROR_SUCCESS)
        return rc;
    db = target.machine ? &m_machine : &m_user;
    return ERROR_SUCCESS;
}

HKEY Store::NewHandle(bool machine, int64_t id, REGSAM access)
{
    // Multiples of 4 are never a root's value nor INVALID_HANDLE_VALUE.
    uintptr_t value = m_nextHandle;
    m_nextHandle += 4;
    m_handles.emplace(value, KeyObject{machine, id, access});
    return reinterpret_cast<HKEY>(value);
}

LONG Store::CloseHandle(HKEY key)
{
    if (RootOf(key))
        return ERROR_SUCCESS;
    return m_handles.erase(reinterpret_cast<uintptr_t>(key)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG Store::EnsureUser()
{
    if (m_user.IsOpen())
        return ERROR_SUCCESS;
    std::string file = UserFile();
    MakeParentDirs(file);
    // Made for the user alone, as the user's registry is on Windows; SQLite
    // gives its journal files the same mode. An existing file is left as it is.
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
    return m_user.OpenFile(file, SetUpTables);
}

std::string Store::SetAsideUnreadableUser()
{
    if (EnsureUser() == ERROR_SUCCESS)
        return {};
    // Only a file SQLite reads as no database or a damaged one: a busy or
    // unreachable store is no reason to move the user's settings.
    const int error = m_user.OpenError();
    if (error != SQLITE_NOTADB && error != SQLITE_CORRUPT)
        return {};
    const std::string file = UserFile();
    std::string kept = file + ".unreadable";
    struct stat info;
    for (int n = 2; ::lstat(kept.c_str(), &info) == 0 && n < 1000; ++n)
        kept = file + ".unreadable-" + std::to_string(n);
    if (::rename(file.c_str(), kept.c_str()) != 0)
        return {};
    // The journal belongs to the file it was written for.
    for (const char* suffix : {"-wal", "-shm"})
        ::rename((file + suffix).c_str(), (kept + suffix).c_str());
    return EnsureUser() == ERROR_SUCCESS ? kept : std::string();
}

LONG Store::EnsureMachine()
{
    if (m_machineLoaded)
        return m_machine.IsOpen() ? ERROR_SUCCESS : ERROR_BADDB;
    m_machineLoaded = true;
    if (m_machine.OpenMemory(SetUpTables) != ERROR_SUCCESS)
        return ERROR_BADDB;
    std::string file = MachineSeedFile();
    if (!file.empty())
        LoadSeed(m_machine, file);
    return ERROR_SUCCESS;
}

Store& TheStore()
{
    // Never destroyed: handles may be closed from static destructors.
    static Store* store = new Store;
    return *store;
}

KeyCall::KeyCall(HKEY key, REGSAM rights, CHANGE change) : m_store(TheStore()), m_lock(m_store.mutex)
{
    m_status = m_store.Resolve(key, m_target, m_db);
    if (m_status != ERROR_SUCCESS)
        return;
    if ((change == CHANGE::WRITES && m_target.machine) || (m_target.access & rights) != rights)
        m_status = ERROR_ACCESS_DENIED;
}

} // namespace win32_registry

namespace win32
{

std::string RegistryStoreFile()
{
    win32_registry::Store& store = win32_registry::TheStore();
    std::lock_guard<std::mutex> lock(store.mutex);
    return store.UserFile();
}

std::string RegistryStoreSetAsideIfUnreadable()
{
    win32_registry::Store& store = win32_registry::TheStore();
    std::lock_guard<std::mutex> lock(store.mutex);
    return store.SetAsideUnreadableUser();
}

void RegistryStoreReopen()
{
    win32_registry::Store& store = win32_registry::TheStore();
    std::lock_guard<std::mutex> lock(store.mutex);
    store.Reopen();
}

} // namespace win32
