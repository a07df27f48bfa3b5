#pragma once

#include <cstddef>
#include <string>

// The status history the history popup shows: every text the status line
// showed, one a line, the last kMaxLines kept. Any thread.
class StatusHistory
{
public:
    static constexpr size_t kMaxLines = 1000;
    static void Append(const std::u16string& line);
    static std::u16string GetText();
    static size_t GetLineCount();
    static void Clear();
};
