// Reading the default skin with the program's JSON reader beside nlohmann-json
// on the same bytes. Without the default skin in the tree, a generated skin of
// the same shape and size stands in. RatioToNlohmann reports ours / theirs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "skin/json_parser.h"

namespace
{
// Builds the text by plain appending, section by section. Every looped entry ends in a comma, so
// each section closes with one entry written without it; dropping that entry would leave a
// trailing comma, which strict JSON refuses.
std::string GeneratedSkin()
{
    std::string text = "{\n\t\"colors\" : {\n";
    // The remainder keeps the first component within 0 to 255: k = 300 gives 44.
    for (int k = 0; k < 400; ++k)
        text += "\t\t\"colour_" + std::to_string(k) + "\" : [ " + std::to_string(k % 256) + ", 120, 200 ],\n";
    text += "\t\t\"last\" : [ 0, 0, 0 ]\n\t},\n\t\"images\" : {\n";
    // Four backslashes here become two in the text, which is JSON's escape for one, so both
    // readers also have escapes to decode in each path.
    for (int k = 0; k < 300; ++k)
        text += "\t\t\"image_" + std::to_string(k) + "\" : { \"src\" : \"skin\\\\images\\\\image_" +
                std::to_string(k) + ".png\", \"frames\" : 4, \"corners\" : [ 4, 4, 4, 4 ] },\n";
    text += "\t\t\"last\" : { \"src\" : \"skin\\\\images\\\\last.png\" }\n\t},\n\t\"fonts\" : {\n";
    for (int k = 0; k < 30; ++k)
        text += "\t\t\"font_" + std::to_string(k) +
                "\" : { \"name\" : \"Liberation Sans\", \"height\" : 15, "
                "\"weight\" : \"bold\" },\n";
    text += "\t\t\"defaultname\" : \"Liberation Sans\"\n\t},\n\t\"texts\" : {\n";
    for (int k = 0; k < 50; ++k)
        text += "\t\t\"text_" + std::to_string(k) + "\" : \"A text of the skin, number " + std::to_string(k) +
                "\",\n";
    text += "\t\t\"title\" : \"Quorvex\"\n\t},\n\t\"positions\" : { \"tooltip_width\" : 250, \"ratio\" : 1.5 "
            "}\n}\n";
    return text;
}

// The static is filled on the first call and kept, so all benchmarks parse the same bytes and
// later calls cost no file access.
const std::string& Skin()
{
    static const std::string text = []
    {
        std::string read;
        // An empty file counts as a failed read, so the result is never empty.
        if (json::JsonDocument::ReadTextFile(QUORVEX_DEFAULT_SKIN, read, nullptr) && !read.empty())
            return read;
        return GeneratedSkin();
    }();
    return text;
}

// The document is local, so its destruction falls within the measured time, as it does in
// ParseTheirs.
void ParseOurs(const std::string& text)
{
    json::JsonDocument doc(text, true);
    if (!doc.IsLoaded())
        throw std::runtime_error("the skin was refused");
    benchmark::DoNotOptimize(doc.GetSection("colors"));
}

// No check is needed here: parse() throws on malformed text by default.
void ParseTheirs(const std::string& text)
{
    nlohmann::json doc = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(doc.size());
}

void JsonDocumentParse(benchmark::State& state)
{
    for (auto _ : state)
        ParseOurs(Skin());
    state.SetBytesProcessed(std::int64_t(state.iterations() * Skin().size()));
}
BENCHMARK(JsonDocumentParse);

void NlohmannParse(benchmark::State& state)
{
    for (auto _ : state)
        ParseTheirs(Skin());
    state.SetBytesProcessed(std::int64_t(state.iterations() * Skin().size()));
}
BENCHMARK(NlohmannParse);

// Both on the same bytes in each iteration; the counter is ours / theirs (goal: at most 1.5).
void RatioToNlohmann(benchmark::State& state)
{
    using clock = std::chrono::steady_clock;
    clock::duration ours{}, theirs{};
    for (auto _ : state)
    {
        const auto start = clock::now();
        ParseOurs(Skin());
        // One clock reading ends our share and starts theirs, leaving no gap between them.
        const auto middle = clock::now();
        ParseTheirs(Skin());
        ours += middle - start;
        theirs += clock::now() - middle;
    }
    // A ratio of the summed times, not a mean of ratios: 30 ms over 20 ms gives 1.5. A zero total
    // reports 0 instead of dividing.
    state.counters["ratio"] = theirs.count() ? double(ours.count()) / double(theirs.count()) : 0.0;
    state.counters["bytes"] = double(Skin().size());
}
BENCHMARK(RatioToNlohmann);
} // namespace
