#pragma once
// Counts, per operation name, how often a timed scope ran and how long it took,
// and writes "profiler.txt" at shut-down. Recording is off unless the build
// defines QUORVEX_PROFILER=1: then every ProfilerScope records.

#include <cstdint>
#include <map>
#include <string>

#include "baselib/thread/native_critical_section.h"

#ifndef QUORVEX_PROFILER
#define QUORVEX_PROFILER 0
#endif

class Profiler
{
public:
    // The process-wide instance, made on first use; recording as the build says.
    static Profiler& GetInstance();

    // A profiler of its own (tests); the process-wide one comes from GetInstance.
    explicit Profiler(bool enabled);
    Profiler(const Profiler&) = delete;
    Profiler& operator=(const Profiler&) = delete;

    // Counts one run of name taking ms milliseconds; nothing while recording is off.
    void Add(const char* name, uint32_t ms);
    // Writes the entries, shortest total first, to "profiler.txt" in the current
    // folder, replacing an earlier report; nothing while recording is off.
    void Report();

    bool IsEnabled() const { return enabled_; }
    size_t GetEntryCount();

private:
    struct Entry
    {
        uint64_t count = 0;
        uint32_t totalMs = 0;
    };

    std::map<std::string, Entry> entries_;
    bool enabled_;
    uint32_t startTick_;
    NATIVE_CRITICAL_SECTION lock_;
};

// Times the scope it lives in under a name (a constant text that outlives the scope).
class ProfilerScope
{
public:
    explicit ProfilerScope(const char* name);
    ~ProfilerScope();
    ProfilerScope(const ProfilerScope&) = delete;
    ProfilerScope& operator=(const ProfilerScope&) = delete;

private:
    const char* name_ = nullptr;
    uint32_t startTick_ = 0;
    bool active_ = false;
};
