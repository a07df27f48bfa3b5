// Copy, append, find and format of the base strings beside the standard ones.
#include "baselib/buffers/string_tmpl.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <string>

namespace
{

const char kText[] = "The quick brown fox jumps over the lazy dog near the riverbank at dawn";
const char16_t kWideText[] = u"The quick brown fox jumps over the lazy dog near the riverbank at dawn";

template <class S> S Make();
template <> CSTRING Make<CSTRING>()
{
    return CSTRING(kText);
}
template <> WSTRING Make<WSTRING>()
{
    return WSTRING(kWideText);
}
template <> std::string Make<std::string>()
{
    return std::string(kText);
}
template <> std::u16string Make<std::u16string>()
{
    return std::u16string(kWideText);
}

template <class S> void Copy(benchmark::State& state)
{
    const S source = Make<S>();
    for (auto _ : state)
    {
        S copy = source;
        benchmark::DoNotOptimize(copy);
    }
}

// Appends piece by piece; the base strings reserve first, as their exact
// allocation asks.
template <class S> void Append(benchmark::State& state)
{
    const S piece = Make<S>();
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state)
    {
        S s;
        if constexpr (std::is_same_v<S, CSTRING> || std::is_same_v<S, WSTRING>)
            s.ReserveAppend(n * piece.length());
        else
            s.reserve(static_cast<std::size_t>(n) * piece.size());
        for (int i = 0; i < n; ++i)
            s += piece;
        benchmark::DoNotOptimize(s.data());
    }
}

template <class S> void AppendExact(benchmark::State& state)
{
    const S piece = Make<S>();
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state)
    {
        S s;
        for (int i = 0; i < n; ++i)
            s += piece;
        benchmark::DoNotOptimize(s.data());
    }
}

template <class S> void Find(benchmark::State& state)
{
    const S haystack = Make<S>();
    for (auto _ : state)
    {
        if constexpr (std::is_same_v<S, CSTRING>)
            benchmark::DoNotOptimize(haystack.Find("riverbank"));
        else if constexpr (std::is_same_v<S, WSTRING>)
            benchmark::DoNotOptimize(haystack.Find(u"riverbank"));
        else if constexpr (std::is_same_v<S, std::string>)
            benchmark::DoNotOptimize(haystack.find("riverbank"));
        else
            benchmark::DoNotOptimize(haystack.find(u"riverbank"));
    }
}

void FormatCString(benchmark::State& state)
{
    const CSTRING name("device");
    for (auto _ : state)
    {
        CSTRING s = Format("%s: %d items, %I64u bytes, %.2f%%", name, 42, 123456789ull, 99.5);
        benchmark::DoNotOptimize(s.c_str());
    }
}

void FormatWString(benchmark::State& state)
{
    const WSTRING name(u"device");
    for (auto _ : state)
    {
        WSTRING s = Format(u"%s: %d items, %I64u bytes, %.2f%%", name, 42, 123456789ull, 99.5);
        benchmark::DoNotOptimize(s.c_str());
    }
}

void FormatSnprintf(benchmark::State& state)
{
    const std::string name("device");
    for (auto _ : state)
    {
        char buffer[128];
        std::snprintf(buffer, sizeof buffer, "%s: %d items, %llu bytes, %.2f%%", name.c_str(), 42,
                      123456789ull, 99.5);
        std::string s(buffer);
        benchmark::DoNotOptimize(s.data());
    }
}

} // namespace

BENCHMARK(Copy<CSTRING>);
BENCHMARK(Copy<std::string>);
BENCHMARK(Copy<WSTRING>);
BENCHMARK(Copy<std::u16string>);
BENCHMARK(Append<CSTRING>)->Arg(16)->Arg(256);
BENCHMARK(Append<std::string>)->Arg(16)->Arg(256);
BENCHMARK(Append<WSTRING>)->Arg(16)->Arg(256);
BENCHMARK(Append<std::u16string>)->Arg(16)->Arg(256);
BENCHMARK(AppendExact<CSTRING>)->Arg(16)->Arg(256);
BENCHMARK(AppendExact<std::string>)->Arg(16)->Arg(256);
BENCHMARK(Find<CSTRING>);
BENCHMARK(Find<std::string>);
BENCHMARK(Find<WSTRING>);
BENCHMARK(Find<std::u16string>);
BENCHMARK(FormatCString);
BENCHMARK(FormatWString);
BENCHMARK(FormatSnprintf);
