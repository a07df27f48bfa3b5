/*
 * Adds up elapsed milliseconds and call counts by name and writes them to profiler.txt in the
 * current directory. A ProfilerScope takes the tick count when it is built and passes the
 * difference to Profiler::Add when it ends. QUORVEX_PROFILER switches both the scopes and the
 * shared instance, and one lock guards the entries.
 */
#include "baselib/debugtools/profiler.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "baselib/thread/ticks.h"

Profiler& Profiler::GetInstance()
{
    static Profiler instance(QUORVEX_PROFILER != 0);
    return instance;
}

Profiler::Profiler(bool enabled) : enabled_(enabled), startTick_(THREAD::GetTickCount()) {}

void Profiler::Add(const char* name, uint32_t ms)
{
    if (!enabled_ || !name)
        return;
    CRITICAL_SECTION_LOCKER hold(lock_);
    // The first use of a name creates its entry; later ones add to it, so 5 ms and 7 ms give a
    // count of 2 and a total of 12.
    Entry& entry = entries_[name];
    ++entry.count;
    entry.totalMs += ms;
}

size_t Profiler::GetEntryCount()
{
    CRITICAL_SECTION_LOCKER hold(lock_);
    return entries_.size();
}

void Profiler::Report()
{
    if (!enabled_)
        return;
    CRITICAL_SECTION_LOCKER hold(lock_);
    // Shortest total first; equal totals keep the map's name order.
    std::vector<const std::pair<const std::string, Entry>*> sorted;
    // The pointers lead into the map, so the lock is held until the file is written.
    for (const auto& item : entries_)
        sorted.push_back(&item);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto* a, const auto* b) { return a->second.totalMs < b->second.totalMs; });

    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::current_path(ec);
    if (ec)
        return;
    FILE* file = fopen((folder / "profiler.txt").c_str(), "w");
    if (!file)
        return;
    fprintf(file, "fulltime: %d\n\n", static_cast<int>(THREAD::GetTickCount() - startTick_));
    for (const auto* item : sorted)
        fprintf(file, "%s\t\ttime: %d\t\tcount: %d\n", item->first.c_str(),
                static_cast<int>(item->second.totalMs),
                static_cast<int>(static_cast<uint32_t>(item->second.count)));
    fprintf(file, "\n");
    fclose(file);
}

ProfilerScope::ProfilerScope(const char* name)
{
    if (QUORVEX_PROFILER)
    {
        // Only the pointer is kept, so the name must stay valid until the scope ends.
        name_ = name;
        startTick_ = THREAD::GetTickCount();
        active_ = true;
    }
}

ProfilerScope::~ProfilerScope()
{
    // The difference is passed as 32 bits, so it survives a wrap: from 0xFFFFFFF0 to 0x10 is 32
    // ms.
    if (active_)
        Profiler::GetInstance().Add(name_, THREAD::GetTickCount() - startTick_);
}
