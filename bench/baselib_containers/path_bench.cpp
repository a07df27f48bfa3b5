// PATH and UTF8_PATH over 10,000 paths: joining, splitting, normalising and
// the conversion to the OS form.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "baselib/path.h"

namespace
{

// The benchmarks share one vector of paths, built by SamplePaths on first use, before the timed
// loop, and only read afterwards. One iteration passes over the whole set, so the rates count
// paths rather than passes. Each PATH is constructed from its text inside the loop, so that cost
// is in every figure.
constexpr int kPaths = 10000;

// Paths of 3 to 7 components with a mix of separators, doubled separators
// and final dots, as content and skin paths come in.
const std::vector<WSTRING>& SamplePaths()
{
    static const std::vector<WSTRING> paths = []
    {
        std::vector<WSTRING> out;
        out.reserve(kPaths);
        uint32_t state = 7;
        for (int i = 0; i < kPaths; ++i)
        {
            std::u16string text = u"/home/user";
            // These directories come on top of /home/user and the ending: i = 9 gives 3 + 4 = 7.
            const int depth = 3 + int(i % 5);
            for (int d = 0; d < depth; ++d)
            {
                // The fixed seed makes the paths the same in every run. The first r is 52332, a
                // multiple of 3 with remainder 20 by 26, so the first path begins
                // /home/user\diru0.
                state = state * 1103515245u + 12345u;
                const uint32_t r = state >> 16;
                // The test for 3 comes first, so a doubled slash appears only when r is a multiple
                // of 7 but not of 3.
                text += (r % 3 == 0) ? u"\\" : (r % 7 == 0 ? u"//" : u"/");
                text += u"dir";
                text += char16_t(u'a' + r % 26);
                // d is at most 6, so this stays a single digit.
                text += char16_t(u'0' + d);
            }
            text += (i % 4 == 0) ? u"/." : u"/file.map";
            out.emplace_back(text.data(), int(text.size()));
        }
        return out;
    }();
    return paths;
}

void BM_PathJoin(benchmark::State& state)
{
    const auto& paths = SamplePaths();
    const WSTRING component(u"content.bin");
    for (auto _ : state)
    {
        for (const WSTRING& text : paths)
        {
            PATH joined = PATH(text) / component;
            benchmark::DoNotOptimize(joined.c_str());
        }
    }
    state.SetItemsProcessed(state.iterations() * kPaths);
}
BENCHMARK(BM_PathJoin);

void BM_PathSplit(benchmark::State& state)
{
    const auto& paths = SamplePaths();
    for (auto _ : state)
    {
        for (const WSTRING& text : paths)
        {
            auto components = PATH(text).Split();
            benchmark::DoNotOptimize(components->GetCount());
        }
    }
    state.SetItemsProcessed(state.iterations() * kPaths);
}
BENCHMARK(BM_PathSplit);

void BM_PathNormalize(benchmark::State& state)
{
    const auto& paths = SamplePaths();
    for (auto _ : state)
    {
        for (const WSTRING& text : paths)
        {
            PATH path(text);
            // A new PATH each time means Normalize starts from the raw text, never from an earlier
            // result.
            benchmark::DoNotOptimize(path.Normalize().c_str());
        }
    }
    state.SetItemsProcessed(state.iterations() * kPaths);
}
BENCHMARK(BM_PathNormalize);

void BM_PathPartsAndOsForm(benchmark::State& state)
{
    const auto& paths = SamplePaths();
    for (auto _ : state)
    {
        for (const WSTRING& text : paths)
        {
            // Three results are taken from each path but it counts as one item, so this rate isn't
            // comparable with the others.
            const PATH path(text);
            WSTRING directory = path.GetDirectory();
            WSTRING extension = path.GetExtension();
            UTF8_PATH os(path);
            benchmark::DoNotOptimize(directory.c_str());
            benchmark::DoNotOptimize(extension.c_str());
            benchmark::DoNotOptimize(os.c_str());
        }
    }
    state.SetItemsProcessed(state.iterations() * kPaths);
}
BENCHMARK(BM_PathPartsAndOsForm);

} // namespace
