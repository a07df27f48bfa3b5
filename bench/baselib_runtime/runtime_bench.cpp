// Log lines per second through a file sink, and the base library's lock beside the
// standard recursive mutex.
#include "baselib/debugtools/debug_logger.h"
#include "baselib/thread/native_critical_section.h"
#include "temp_dir.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <unistd.h>

namespace
{

// One file sink on a temporary file for the whole run; each writer thread logs lines.
void BM_FileSinkLines(benchmark::State& state)
{
    static std::string path;
    if (state.thread_index() == 0)
    {
        static const TempDir folder("quorvex-bench-log");
        path = (folder / "lines.log").string();
        DEBUG_LOGGER::GetInstance()->AddSink(new FILE_LOG_SINK(5, "", path.c_str()));
    }
    int line = 0;
    for (auto _ : state)
        DebugLog({"bench", 3, __FILE__}, "line %d of thread %d with a typical payload", ++line,
                 static_cast<int>(state.thread_index()));
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0)
    {
        DEBUG_LOGGER::GetInstance()->Stop();
        std::remove(path.c_str());
    }
}
BENCHMARK(BM_FileSinkLines)->Threads(1)->Threads(8)->UseRealTime();

// A line no sink accepts costs no formatting.
void BM_RejectedLine(benchmark::State& state)
{
    DEBUG_LOGGER::GetInstance()->AddSink(new SYSLOG_LOG_SINK(1, "main"));
    for (auto _ : state)
        DebugLog({"bench", 5, __FILE__}, "never formatted %d", 1);
    DEBUG_LOGGER::GetInstance()->Stop();
}
BENCHMARK(BM_RejectedLine);

void BM_NativeCriticalSection(benchmark::State& state)
{
    static NATIVE_CRITICAL_SECTION section;
    for (auto _ : state)
    {
        section.Lock();
        section.Unlock();
    }
}
BENCHMARK(BM_NativeCriticalSection)->Threads(1)->Threads(8)->UseRealTime();

void BM_StdRecursiveMutex(benchmark::State& state)
{
    static std::recursive_mutex mutex;
    for (auto _ : state)
    {
        mutex.lock();
        mutex.unlock();
    }
}
BENCHMARK(BM_StdRecursiveMutex)->Threads(1)->Threads(8)->UseRealTime();

} // namespace
