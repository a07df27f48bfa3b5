/*
 * Keeps the status lines in one process-wide queue, oldest first, and joins them into a single
 * text on request. Each operation takes the same lock, so calls from several threads may be mixed
 * freely.
 */
#include "shell/status_history.h"

#include <deque>
#include <mutex>

namespace
{
struct HISTORY
{
    std::mutex lock;
    std::deque<std::u16string> lines;
};
HISTORY& History()
{
    static HISTORY history;
    return history;
}
} // namespace

void StatusHistory::Append(const std::u16string& line)
{
    HISTORY& history = History();
    std::lock_guard<std::mutex> hold(history.lock);
    history.lines.push_back(line);
    // Trimmed after the push: the 1001st line drops the first.
    while (history.lines.size() > kMaxLines)
        history.lines.pop_front();
}

std::u16string StatusHistory::GetText()
{
    HISTORY& history = History();
    std::lock_guard<std::mutex> hold(history.lock);
    std::u16string text;
    // Each line gets a newline, the last one too; an empty history gives an empty text.
    for (const std::u16string& line : history.lines)
        text += line + u"\n";
    return text;
}

size_t StatusHistory::GetLineCount()
{
    HISTORY& history = History();
    std::lock_guard<std::mutex> hold(history.lock);
    return history.lines.size();
}

void StatusHistory::Clear()
{
    HISTORY& history = History();
    std::lock_guard<std::mutex> hold(history.lock);
    history.lines.clear();
}
