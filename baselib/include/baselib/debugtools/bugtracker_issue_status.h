// BUGTRACKER_ISSUE_STATUS: which bug-tracker issues are open, read from
// "bugtracker_issue_status.csv" and "bugtracker_issue_status_sub.csv".
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>

class BUGTRACKER_ISSUE_STATUS
{
public:
    // Reads both files from the current directory (a missing one is skipped);
    // an entry of the second replaces the first's for the same issue.
    BUGTRACKER_ISSUE_STATUS();
    // The same, from the given folder ("" is the current directory).
    explicit BUGTRACKER_ISSUE_STATUS(const char* folder);

    // The stored flag; false for an unknown issue.
    bool IsOpen(uint32_t issue) const;
    size_t GetCount() const { return mIssues.size(); }

    // Reads lines "number;WORD" until one does not match; the issue is open
    // when WORD is NEW, ASSIGNED, CONFIRMED, ACKNOWLEDGED or FEEDBACK. False
    // when the file cannot be opened.
    bool ReadFile(const char* fileName);

private:
    std::map<uint32_t, bool> mIssues;
};
