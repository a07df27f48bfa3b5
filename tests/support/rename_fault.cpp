#include "rename_fault.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstdio>
#include <mutex>

namespace
{

std::mutex g_lock;
std::string g_folder;
int g_nth = 0;
int g_seen = 0;
std::function<int()> g_action;
int g_failFrom = 0; // every rename from this one on fails with g_error
int g_error = 0;
thread_local bool t_inAction = false;

bool IsBelow(const char* path, const std::string& folder)
{
    return !folder.empty() && path != nullptr && std::string(path).rfind(folder + "/", 0) == 0;
}

} // namespace

namespace rename_fault
{

void Arm(const std::string& folder, int nth, std::function<int()> action)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_folder = folder;
    g_nth = nth;
    g_seen = 0;
    g_action = std::move(action);
    g_failFrom = 0;
}

void FailFrom(const std::string& folder, int nth, int error)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_folder = folder;
    g_nth = 0;
    g_seen = 0;
    g_action = nullptr;
    g_failFrom = nth;
    g_error = error;
}

int Disarm()
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_folder.clear();
    g_action = nullptr;
    g_failFrom = 0;
    return g_seen;
}

} // namespace rename_fault

extern "C" int rename(const char* from, const char* to) noexcept
{
    using RENAME = int (*)(const char*, const char*);
    static const RENAME real = reinterpret_cast<RENAME>(::dlsym(RTLD_NEXT, "rename"));
    std::function<int()> action;
    if (!t_inAction)
    {
        std::lock_guard<std::mutex> lock(g_lock);
        if (IsBelow(from, g_folder) && ++g_seen == g_nth)
            action = std::move(g_action);
        if (IsBelow(from, g_folder) && g_failFrom > 0 && g_seen >= g_failFrom)
        {
            errno = g_error;
            return -1;
        }
    }
    if (action)
    {
        t_inAction = true;
        const int error = action();
        t_inAction = false;
        if (error != 0)
        {
            errno = error;
            return -1;
        }
    }
    return real(from, to);
}
