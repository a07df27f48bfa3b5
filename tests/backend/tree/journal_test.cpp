// The step journal keeps every path the tree writer takes, line breaks and
// percent signs too, and a journal that was not written whole is refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "install/install_files.h"
#include "temp_dir.h"

namespace fs = std::filesystem;
using backend_detail::INSTALL_JOURNAL;
using backend_detail::JOURNAL_ENTRY;

// One entry goes through Save and Load, and the root, the state and both name lists must come back
// equal. The root holds a space as well, so it has to be read to the end of its line.
TEST(StepJournal, EveryNameReadsBackAsItWasWritten)
{
    TempDir temp("quorvex-journal");
    const std::string path = (temp.Path() / "journal.txt").string();
    JOURNAL_ENTRY entry;
    entry.state = JOURNAL_ENTRY::PLACING;
    entry.id = "restore";
    // "100%25 %41.txt" already looks escaped: if Save wrote its percent signs as they are, Load
    // would decode the name to "100% A.txt".
    entry.newFiles = {"My Places.kml", "line\nbreak.gpx", "100%25 %41.txt", "tab\there", "Caf\xc3\xa9.gpx",
                      ".settings", "trailing space "};
    entry.oldFiles = {"route (1).kml", "cr\r.txt"};
    INSTALL_JOURNAL journal(path);
    ASSERT_TRUE(journal.Save("/media/device one", {entry}));
    std::string root;
    std::vector<JOURNAL_ENTRY> entries;
    ASSERT_TRUE(journal.Load(root, entries));
    EXPECT_EQ(root, "/media/device one");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].state, JOURNAL_ENTRY::PLACING);
    EXPECT_EQ(entries[0].newFiles, entry.newFiles);
    EXPECT_EQ(entries[0].oldFiles, entry.oldFiles);
}

TEST(StepJournal, ABrokenLineOrEscapeRefusesTheJournal)
{
    TempDir temp("quorvex-journal");
    const std::string path = (temp.Path() / "journal.txt").string();
    // "%4" is cut short and "%ZZ" is no hex. "a/%2E%2E/b" decodes to "a/../b" and "a%2Fb/.." to
    // "a/b/..", so paths have to be checked after decoding.
    for (const char* line : {"new a%4", "new a%ZZ", "new ../x", "new a/%2E%2E/b", "new a%2Fb/..", "new %00"})
    {
        SCOPED_TRACE(line);
        // The stream is a temporary, closed at the end of the statement, so Load finds the whole
        // text on disk.
        std::ofstream(path, std::ios::trunc) << "root /r\nentry 1 id\n" << line << "\nend\n";
        std::string root;
        std::vector<JOURNAL_ENTRY> entries;
        EXPECT_FALSE(INSTALL_JOURNAL(path).Load(root, entries));
    }
    std::ofstream(path, std::ios::trunc) << "root /r\nentry 1 id\nnew a\n"; // cut before its end
    std::string root;
    std::vector<JOURNAL_ENTRY> entries;
    EXPECT_FALSE(INSTALL_JOURNAL(path).Load(root, entries));
}
