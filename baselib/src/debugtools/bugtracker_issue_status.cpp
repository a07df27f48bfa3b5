/*
 * Loads issue states from two files of "number;WORD" lines and tells from them whether an issue is
 * open. The constructor runs ReadFile on both files, which takes each line through ReadLine and
 * ParseLine into one shared map. A number that comes again, in the same file or the second, takes
 * the later state.
 */
#include "baselib/debugtools/bugtracker_issue_status.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace
{

const char* const kFiles[] = {"bugtracker_issue_status.csv", "bugtracker_issue_status_sub.csv"};
const char* const kOpenWords[] = {"NEW", "ASSIGNED", "CONFIRMED", "ACKNOWLEDGED", "FEEDBACK"};
constexpr size_t kMaxWord = 19;

bool IsBlank(char ch)
{
    return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n' || ch == '\v' || ch == '\f';
}

// One line of any length; false at the end of the file with nothing read.
bool ReadLine(std::FILE* file, std::string& line)
{
    line.clear();
    int ch;
    while ((ch = std::fgetc(file)) != EOF && ch != '\n')
        line.push_back(static_cast<char>(ch));
    // A last line without a newline still counts, and an empty line in the middle of the file
    // gives true with no text.
    return ch != EOF || !line.empty();
}

enum class LINE
{
    Entry,     // stored; the next line follows
    LastEntry, // stored, but the line goes on with something else: reading stops
    Blank,     // skipped
    NoMatch,   // reading stops
};

// "number;WORD": the number a u32 (a larger one does not match), the word up
// to 19 characters.
LINE ParseLine(const std::string& line, uint32_t& issue, std::string& word)
{
    size_t i = 0;
    while (i < line.size() && IsBlank(line[i]))
        ++i;
    if (i == line.size())
        return LINE::Blank;
    uint64_t number = 0;
    const size_t digits = i;
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i)
    {
        number = number * 10 + uint64_t(line[i] - '0');
        // Tested after each digit, so the 64-bit number cannot overflow however many digits
        // follow.
        if (number > UINT32_MAX)
            return LINE::NoMatch;
    }
    // The semicolon must follow the digits directly: "12 ;NEW" does not match, while "12; NEW"
    // does.
    if (i == digits || i == line.size() || line[i] != ';')
        return LINE::NoMatch;
    ++i;
    while (i < line.size() && IsBlank(line[i]))
        ++i;
    const size_t start = i;
    while (i < line.size() && !IsBlank(line[i]))
        ++i;
    if (i == start || i - start > kMaxWord)
        return LINE::NoMatch;
    // The outputs are written only once the line is known to match.
    issue = static_cast<uint32_t>(number);
    word.assign(line, start, i - start);
    while (i < line.size() && IsBlank(line[i]))
        ++i;
    return i == line.size() ? LINE::Entry : LINE::LastEntry;
}

} // namespace

BUGTRACKER_ISSUE_STATUS::BUGTRACKER_ISSUE_STATUS() : BUGTRACKER_ISSUE_STATUS("") {}

BUGTRACKER_ISSUE_STATUS::BUGTRACKER_ISSUE_STATUS(const char* folder)
{
    const std::string prefix =
        (folder == nullptr || *folder == 0) ? std::string() : std::string(folder) + "/";
    for (const char* name : kFiles)
        ReadFile((prefix + name).c_str());
}

// An unknown issue gives false, the same as a closed one.
bool BUGTRACKER_ISSUE_STATUS::IsOpen(uint32_t issue) const
{
    const auto it = mIssues.find(issue);
    return it != mIssues.end() && it->second;
}

// True means that the file was opened, even if reading stopped at a line that does not match. The
// entries before that line stay.
bool BUGTRACKER_ISSUE_STATUS::ReadFile(const char* fileName)
{
    std::FILE* file = fileName != nullptr ? std::fopen(fileName, "r") : nullptr;
    if (file == nullptr)
        return false;
    std::string line;
    std::string word;
    while (ReadLine(file, line))
    {
        uint32_t issue = 0;
        const LINE kind = ParseLine(line, issue, word);
        if (kind == LINE::Blank)
            continue;
        if (kind == LINE::NoMatch)
            break;
        bool open = false;
        // The comparison is exact, so "new" or an unlisted word is stored as not open.
        for (const char* openWord : kOpenWords)
            open = open || word == openWord;
        mIssues[issue] = open;
        if (kind == LINE::LastEntry)
            break;
    }
    std::fclose(file);
    return true;
}
