// REGEXP over long subjects: MatchAll and Replace with one match per
// character, so the cost of each search step shows.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "baselib/pcre/regexp.h"

namespace
{

WSTRING Subject(int64_t n)
{
    std::u16string text;
    for (int64_t i = 0; i < n; ++i)
        text += i % 8 == 7 ? u'\u20AC' : u'a';
    return WSTRING(text.c_str());
}

void BM_RegexpReplaceEveryCharacter(benchmark::State& state)
{
    REGEXP re;
    re.Compile(WSTRING(u"a"), 0);
    const WSTRING subject = Subject(state.range(0));
    for (auto _ : state)
    {
        WSTRING text = subject;
        benchmark::DoNotOptimize(re.Replace(text, WSTRING(u"b")));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RegexpReplaceEveryCharacter)->Arg(1000)->Arg(10000)->Arg(100000);

void BM_RegexpMatchAllEveryCharacter(benchmark::State& state)
{
    REGEXP re;
    re.Compile(WSTRING(u"a"), 0);
    const WSTRING subject = Subject(state.range(0));
    for (auto _ : state)
    {
        std::unique_ptr<REGEXP_MATCH_LIST> all(re.MatchAll(subject));
        benchmark::DoNotOptimize(all.get());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
// A match list holds fewer than 32768 matches: 30000 characters give 26250.
BENCHMARK(BM_RegexpMatchAllEveryCharacter)->Arg(1000)->Arg(10000)->Arg(30000);

} // namespace
