// The ini reader on texts made to cost much more than their size: the time
// per character stays flat as a text grows (or the text is refused early).
#include "baselib/text/inireader.h"

#include <benchmark/benchmark.h>

#include "hostile_ini.h"
#include "utf16_text.h"

namespace
{

void ParseHostile(benchmark::State& state, HOSTILE_INI shape)
{
    const std::vector<uint8_t> bytes = Utf16LeWithBom(HostileIni(shape, size_t(state.range(0))));
    for (auto _ : state)
    {
        IniReader reader(false);
        benchmark::DoNotOptimize(reader.Parse(bytes.data(), bytes.size()));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

BENCHMARK_CAPTURE(ParseHostile, FanOut, HOSTILE_INI::FAN_OUT)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ParseHostile, SectionCopy, HOSTILE_INI::SECTION_COPY)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ParseHostile, Escapes, HOSTILE_INI::ESCAPES)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ParseHostile, LongSection, HOSTILE_INI::LONG_SECTION)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ParseHostile, ManySections, HOSTILE_INI::MANY_SECTIONS)
    ->Arg(2000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond);

} // namespace
