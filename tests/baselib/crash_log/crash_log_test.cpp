/*
 * Checks crash logging, output redirection, map-file symbol lookup, message boxes and the fatal
 * exit path. Tests that crash or exit run their body in a forked child, and the parent judges the
 * wait status and any log left behind. The log name, redirect and message hooks are process-wide,
 * so tests that set them in the parent put them back to null. Callbacks are plain function
 * pointers and can't capture, which is why they report through static or global variables.
 */
#include "baselib/debugtools/crash_log.h"

#include "baselib/platform/platform.h"
#include "baselib/text/xml_parser.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
// A file that can't be opened reads as empty text, so a log that was never written fails the
// searches made on it.
std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs body in a child process and returns its wait status.
template <class F> int InChild(F body)
{
    // The child gets a copy of the memory, so handlers and hooks set in body never reach the test
    // runner.
    const pid_t pid = fork();
    if (pid == 0)
    {
        body();
        // Ends the child without running exit handlers or returning into the test runner, which
        // would otherwise continue in two processes.
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

// Holds the last box as "caption|text", so one comparison covers both.
std::u16string g_LastBox;
int RecordBox(const char16_t* text, const char16_t* caption, unsigned)
{
    g_LastBox = std::u16string(caption) + u"|" + text;
    return IDOK;
}
} // namespace

TEST(CrashLogTest, SegmentationFaultLeavesACrashLog)
{
    TempDir dir;
    const std::filesystem::path log = dir.Path() / "crash.txt";
    const int status = InChild(
        [&]
        {
            // The name must be set before the signal is raised, as the log is written while the
            // signal is handled.
            DEBUGTOOLS::SetCrashLogFileName(log.c_str());
            DEBUGTOOLS::InstallCrashHandler();
            std::raise(SIGSEGV);
        });
    ASSERT_TRUE(WIFSIGNALED(status));
    // The handler must let the signal end the process once the log is written. A child that
    // survived would reach _exit(0) and not count as signaled.
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    const std::string text = ReadAll(log);
    const std::string dashes(54, '-');
    // rfind with position 0 can match only at the start, so the log has to begin with this banner.
    EXPECT_EQ(
        text.rfind(dashes + "\n" + dashes + "\n------------------ Crash Log Begin -------------------\n\n\n",
                   0),
        0u);
    EXPECT_NE(text.find("Current System time: \""), std::string::npos);
    EXPECT_NE(text.find(" Process         Name          PID       BaseAddr   ParentPID    PrioBase \n"),
              std::string::npos);
    // The signal number in hex: SIGSEGV is 11 on Linux, which is 0x0000000b.
    EXPECT_NE(text.find("Exception:\t0x0000000b"), std::string::npos);
    EXPECT_NE(text.find("------------------- Crash Log End --------------------\n" + dashes + "\n" + dashes +
                        "\n\n\n\n"),
              std::string::npos);
}

TEST(CrashLogTest, FaultLogListsModulesAndThreads)
{
    TempDir dir;
    const std::filesystem::path log = dir.Path() / "crash.txt";
    const int status = InChild(
        [&]
        {
            DEBUGTOOLS::SetCrashLogFileName(log.c_str());
            DEBUGTOOLS::InstallCrashHandler();
            // The join never returns, because the signal ends the whole process while the main
            // thread waits. That leaves two threads to be listed.
            std::thread([] { std::raise(SIGSEGV); }).join(); // a second thread, the faulting one
        });
    ASSERT_TRUE(WIFSIGNALED(status));
    const std::string text = ReadAll(log);
    const size_t modules = text.find(std::string(50, '-') + "\n Modules         Name        BaseAddr    BaseSize \n");
    const size_t threads = text.find(std::string(62, '-') +
                                     "\n Threads                       TID       BasePrio   DeltaPrio \n");
    ASSERT_NE(modules, std::string::npos) << text;
    ASSERT_NE(threads, std::string::npos) << text;
    // The tables are cut out by position below, which relies on the order modules, threads,
    // exception.
    EXPECT_LT(modules, threads);
    EXPECT_LT(threads, text.find("Exception:\t"));
    const std::string moduleTable = text.substr(modules, threads - modules);
    // The program itself and the C library, each on one row of base and size.
    const std::string program = std::filesystem::read_symlink("/proc/self/exe").filename().string();
    for (const std::string& name : {program, std::string("libc.so.6")})
    {
        // Names are padded on the left. Addresses have at least eight hex digits, and more on
        // 64-bit systems.
        const std::regex row("\n *" + name + "  0x[0-9a-f]{8,}  0x[0-9a-f]{8,}\n");
        EXPECT_TRUE(std::regex_search(moduleTable, row)) << name << "\n" << moduleTable;
    }
    // Linux gives this name to memory that belongs to no file, so it must not appear as a module.
    EXPECT_EQ(moduleTable.find("[heap]"), std::string::npos);
    // Two threads; the name column is always blank.
    const std::string threadTable = text.substr(threads, text.find("Exception:\t") - threads);
    // 26 blanks for the name, then a hex thread id and two priorities, which may be negative.
    // regex_match needs the whole line to fit, so headings and dashes are not counted as rows.
    const std::regex row(" {26}  0x[0-9a-f]{8,} +-?[0-9]+ +-?[0-9]+");
    std::istringstream lines(threadTable);
    int rows = 0;
    for (std::string line; std::getline(lines, line);)
        rows += std::regex_match(line, row) ? 1 : 0;
    EXPECT_EQ(rows, 2) << threadTable;
}

TEST(CrashLogTest, WriteFaultIsNamed)
{
    TempDir dir;
    const std::filesystem::path log = dir.Path() / "crash.txt";
    const int status = InChild(
        [&]
        {
            DEBUGTOOLS::SetCrashLogFileName(log.c_str());
            DEBUGTOOLS::InstallCrashHandler();
            // Address 16 lies in the unmapped first page, so the write faults for real and the
            // signal carries an address, logged as 0x00000010. A raised signal carries none.
            volatile uintptr_t address = 16; // kept from the optimiser
            *reinterpret_cast<volatile int*>(static_cast<uintptr_t>(address)) = 1;
        });
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    EXPECT_NE(ReadAll(log).find("Access violation writing address:\t0x00000010\n"), std::string::npos);
}

TEST(CrashLogTest, CrashLogsAppend)
{
    TempDir dir;
    const std::filesystem::path log = dir.Path() / "crash.txt";
    DEBUGTOOLS::SetCrashLogFileName(log.c_str());
    DEBUGTOOLS::WriteCrashLog();
    DEBUGTOOLS::WriteCrashLog();
    DEBUGTOOLS::SetCrashLogFileName(nullptr);
    const std::string text = ReadAll(log);
    const std::size_t first = text.find("Crash Log Begin");
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(text.find("Crash Log Begin", first + 1), std::string::npos);
    // Nothing crashed, so a log written on request has no exception part.
    EXPECT_EQ(text.find("Exception:"), std::string::npos);
}

TEST(CrashLogTest, RedirectedCrashLogArrivesInPieces)
{
    TempDir dir;
    const std::filesystem::path log = dir.Path() / "crash.txt";
    DEBUGTOOLS::SetCrashLogFileName(log.c_str());
    // Static so that the lambda can use it without a capture. It has to be cleared because it
    // would keep its content if the test ran again.
    static std::vector<std::string> pieces;
    pieces.clear();
    DEBUGTOOLS::SetOutputRedirect([](const char* text) { pieces.emplace_back(text); });
    DEBUGTOOLS::WriteCrashLog();
    DEBUGTOOLS::SetOutputRedirect(nullptr);
    DEBUGTOOLS::SetCrashLogFileName(nullptr);
    // A log name is set as well, so this shows that the redirect replaces the file and doesn't
    // just copy the output.
    EXPECT_FALSE(std::filesystem::exists(log));
    std::string whole;
    for (const std::string& piece : pieces)
    {
        EXPECT_LE(piece.size(), 1023u);
        // The pieces are joined before searching, since a heading could be split across two of
        // them.
        whole += piece;
    }
    EXPECT_NE(whole.find("Crash Log Begin"), std::string::npos);
    EXPECT_NE(whole.find("Crash Log End"), std::string::npos);
}

TEST(CrashLogTest, MapSymbols)
{
    TempDir dir;
    const std::filesystem::path map = dir.Path() / "program.map";
    // The stream is a temporary that closes at the end of the statement, so the map is complete on
    // disk before it is read.
    std::ofstream(map) << " Address         Publics by Value              Rva+Base       Lib:Object\n\n"
                          " 0001:00000000       ?first@@YAXXZ              00401000 f   a.obj\n"
                          " 0001:00000100       ?second@@YAXXZ             00401100 f   a.obj\n"
                          " 0001:00000200       ?third@@YAXXZ              00401200 f   b.obj\n";
    const std::filesystem::path out = dir.Path() / "out.txt";
    FILE* file = std::fopen(out.c_str(), "w");
    // Starts at a value no lookup here gives, so the next check shows that it was written.
    uint32_t symbol = 1;
    DEBUGTOOLS::WriteMapSymbol(file, map.c_str(), 0x00401100, 0, &symbol);
    EXPECT_EQ(symbol, 0x00401100u);
    // 0x00401110 lies 0x10 past ?second, so that symbol is named and its own address is stored,
    // not the one asked for.
    DEBUGTOOLS::WriteMapSymbol(file, map.c_str(), 0x00401110, 0x10, &symbol);
    EXPECT_EQ(symbol, 0x00401100u);
    // Below the first symbol nothing can be named: only the address is printed and the stored
    // symbol is 0.
    DEBUGTOOLS::WriteMapSymbol(file, map.c_str(), 0x00400000, 0, &symbol);
    EXPECT_EQ(symbol, 0u);
    // Past the last symbol, or with a map that can't be opened, the address is still printed, just
    // without a name.
    DEBUGTOOLS::WriteMapSymbol(file, map.c_str(), 0x00402000, 0, &symbol);
    DEBUGTOOLS::WriteMapSymbol(file, (dir.Path() / "none.map").c_str(), 0x1234, 0, &symbol);
    // Closing writes out what is still buffered, so it has to come before the file is read.
    std::fclose(file);
    EXPECT_EQ(ReadAll(out), "0x00401100\t\t?second@@YAXXZ\n"
                            "0x00401110 + 0x10\t?second@@YAXXZ\n"
                            "0x00400000\n"
                            "0x00402000\n"
                            "0x00001234\n");
}

TEST(CrashLogTest, MapSymbolEnumerationAndMemoryDump)
{
    TempDir dir;
    const std::filesystem::path map = dir.Path() / "program.map";
    std::ofstream(map) << " 0001:00000000       ?first@@YAXXZ              00401000 f   a.obj\n"
                          " 0001:00000100       _plain                     00401100 f   a.obj\n"
                          " 0001:00000200       ?third@@YAXXZ              00401200 f   b.obj\n";
    static std::vector<std::string> seen;
    seen.clear();
    // The offset 0x10 is added before the filter sees an address. ?first becomes 0x00401010 and
    // fails the comparison, _plain passes it but is left out for lacking the leading '?', and
    // ?third is reported as 0x00401210.
    DEBUGTOOLS::EnumerateMapSymbols(
        map.c_str(), 0x10, [](uint32_t address) { return address > 0x00401010; },
        [](uint32_t address, const char* name) { seen.push_back(std::to_string(address) + " " + name); });
    EXPECT_EQ(seen, (std::vector<std::string>{std::to_string(0x00401210) + " ?third@@YAXXZ"}));

    const std::filesystem::path out = dir.Path() / "dump.txt";
    FILE* file = std::fopen(out.c_str(), "w");
    // Eight words of four bytes fill one 32-byte row, and the alignment makes the array start on
    // such a boundary. A wider gap parts the two halves of the row.
    alignas(32) const uint32_t words[8] = {0x11111111, 0x22222222, 0x33333333, 0x44444444, 0, 0, 0, 0};
    DEBUGTOOLS::WriteMemoryDump(file, words);
    // Nothing is mapped at this low address, so the dump must print dashes for each word and not
    // fault itself.
    DEBUGTOOLS::WriteMemoryDump(file, reinterpret_cast<const void*>(uintptr_t(0x1000)));
    std::fclose(file);
    const std::string dump = ReadAll(out);
    EXPECT_NE(dump.find("11111111 22222222 33333333 44444444  00000000"), std::string::npos);
    EXPECT_NE(dump.find("-------- -------- -------- --------  -------- -------- -------- --------"),
              std::string::npos);
}

TEST(CrashLogTest, FatalExitShowsTheTextAndEnds)
{
    const int status = InChild(
        []
        {
            SetMessageBoxReplacement(RecordBox);
            // Passes the code on only if the box held the expected caption and text, and gives 99
            // otherwise. A single exit status thus proves the message, the code and that the box
            // came before the exit.
            DEBUGTOOLS::SetExitFunction([](int code) -> int
                                        { _exit(g_LastBox == u"Error|it broke" ? code : 99); });
            DEBUGTOOLS::FatalExit(7, u"it broke");
        });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
}

TEST(CrashLogTest, XmlOpenFileOrExitReportsAndEndsWith255)
{
    TempDir dir;
    const std::filesystem::path bad = dir.Path() / "bad.xml";
    std::ofstream(bad) << "<a></b>";
    const int status = InChild(
        [&]
        {
            SetMessageBoxReplacement(RecordBox);
            DEBUGTOOLS::SetExitFunction(
                [](int code) -> int
                {
                    // The file path differs on each run, so the text is checked by its start and
                    // its end part. Column 4 is where "</b>" begins, right after the three
                    // characters of "<a>".
                    const bool ok =
                        g_LastBox.rfind(u"XML Parsing error|XML Parsing error inside file '", 0) == 0 &&
                        g_LastBox.find(u"Error: Unmatched end tag\nAt line 1, column 4.\n") !=
                            std::u16string::npos;
                    _exit(ok ? code : 99);
                });
            XmlNode::OpenFileOrExit(bad.c_str());
        });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 255);
}

TEST(CrashLogTest, MessageBoxHooks)
{
    SetMessageBoxReplacement(RecordBox);
    EXPECT_EQ(PlatformMessageBox(u"hello", u"Cap", MB_OK), IDOK);
    EXPECT_EQ(g_LastBox, u"Cap|hello");
    SetMessageBoxReplacement(nullptr);
    static std::u16string heard;
    SetMessageHook([](const char16_t* text) { heard = text; });
    // With the replacement gone, the hook gets the text alone and the result is 0, not IDOK.
    EXPECT_EQ(PlatformMessageBox(u"quiet", u"Cap", MB_OK), 0);
    EXPECT_EQ(heard, u"quiet");
    SetMessageHook(nullptr);
}

TEST(CrashLogTest, TimedBreakWithoutDebugger)
{
    DEBUGTOOLS::SetBreakDecider(nullptr);
    EXPECT_FALSE(DEBUGTOOLS::IsBreakEnabled());
    // With no decider set, asking for a break does nothing and gives 0.
    EXPECT_EQ(DEBUGTOOLS::BreakIfEnabled(), 0);
    EXPECT_FALSE(DEBUGTOOLS::TimedBreakCheck(100));
    DEFAULT_BREAK_DECIDER decider;
    EXPECT_FALSE(DEBUGTOOLS::IsBreakEnabled()); // no tracer under the test runner
}

TEST(CrashLogTest, RedirectedOutputGoesToTheRedirectOnly)
{
    TempDir dir;
    const std::filesystem::path configured = dir.Path() / "configured.txt";
    DEBUGTOOLS::SetCrashLogFileName(configured.c_str());
    static std::vector<std::string> pieces;
    pieces.clear();
    // Opened before the redirect starts, so it stays a real file while the redirect is active.
    FILE* real = std::fopen((dir.Path() / "real.txt").c_str(), "w");
    DEBUGTOOLS::SetOutputRedirect([](const char* text) { pieces.emplace_back(text); });

    // Each way of opening output gives the same shared handle, whatever name or mode is passed,
    // and none of them creates a file.
    FILE* handles[] = {DEBUGTOOLS::OpenCrashLog(), DEBUGTOOLS::OpenBesideProgram(u"x.txt", false),
                       DEBUGTOOLS::Fopen("y.txt", "w"), DEBUGTOOLS::Fopen(u"y.txt", u"w"),
                       DEBUGTOOLS::Stdout()};
    for (FILE* handle : handles)
    {
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(handle, handles[0]);
        EXPECT_NE(handle, stdout);
    }
    FILE* log = handles[0];
    // The result is the number of characters, 9 for "n=5 wide" and its newline. A %s in a narrow
    // format takes wide text too.
    EXPECT_EQ(DEBUGTOOLS::Fprintf(log, "n=%d %s\n", 5, u"wide"), 9);
    // A wide format keeps the low byte of each unit: U+0141 becomes 'A'.
    DEBUGTOOLS::Fprintf(log, u"%s\u0141", u"w");
    // One print makes one piece of at most 1023 characters, and the rest of the 3000 is dropped,
    // not sent as further pieces.
    DEBUGTOOLS::Fprintf(log, "%s", std::string(3000, 'z'));
    // Neither a map nor a place for the symbol is required. What remains is the address line.
    DEBUGTOOLS::WriteMapSymbol(log, nullptr, 0x1234, 0, nullptr);
    // Positions mean nothing on the redirect handle: seeking succeeds, yet the position stays 0.
    EXPECT_EQ(DEBUGTOOLS::Fseek(log, 10, SEEK_SET), 0);
    EXPECT_EQ(DEBUGTOOLS::Ftell(log), 0);
    EXPECT_EQ(DEBUGTOOLS::Fflush(log), 0);
    EXPECT_EQ(DEBUGTOOLS::Fclose(log), 0);
    // A file opened before the redirect is still a file.
    DEBUGTOOLS::Fprintf(real, "kept");
    EXPECT_EQ(DEBUGTOOLS::Fclose(real), 0);
    DEBUGTOOLS::SetOutputRedirect(nullptr);
    // A placeholder outliving its redirect prints nothing and closes harmlessly.
    EXPECT_EQ(DEBUGTOOLS::Fprintf(log, "late"), 0);
    EXPECT_EQ(DEBUGTOOLS::Fclose(log), 0);
    EXPECT_EQ(DEBUGTOOLS::Fprintf(nullptr, "none"), 0);
    DEBUGTOOLS::SetCrashLogFileName(nullptr);

    // Only the four prints through the handle count. Seeking, flushing, closing, the real file and
    // the late print add nothing.
    ASSERT_EQ(pieces.size(), 4u);
    EXPECT_EQ(pieces[0], "n=5 wide\n");
    EXPECT_EQ(pieces[1], "wA");
    EXPECT_EQ(pieces[2], std::string(1023, 'z'));
    EXPECT_EQ(pieces[3], "0x00001234\n");
    EXPECT_FALSE(std::filesystem::exists(configured));
    EXPECT_EQ(ReadAll(dir.Path() / "real.txt"), "kept");
}

TEST(CrashLogTest, FilesBesideTheProgramOrInTheCurrentFolder)
{
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe");
    // The process id keeps test processes running at the same time from sharing a file in the
    // program's folder.
    const std::string narrow = "beside-" + std::to_string(getpid()) + ".txt";
    // Widening character by character is enough because the name is plain ASCII.
    const std::u16string name(narrow.begin(), narrow.end());
    const std::filesystem::path beside = program.parent_path() / narrow;
    FILE* file = DEBUGTOOLS::OpenBesideProgram(name.c_str(), false);
    ASSERT_NE(file, nullptr);
    DEBUGTOOLS::Fprintf(file, u"one %s\n", u"\u00e9");
    DEBUGTOOLS::Fclose(file);
    file = DEBUGTOOLS::OpenBesideProgram(name.c_str(), true);
    DEBUGTOOLS::Fprintf(file, "two\n");
    DEBUGTOOLS::Fclose(file);
    EXPECT_EQ(ReadAll(beside), "one \xc3\xa9\ntwo\n");
    file = DEBUGTOOLS::OpenBesideProgram(name.c_str(), false);
    DEBUGTOOLS::Fclose(file);
    EXPECT_EQ(ReadAll(beside), ""); // written anew without the append flag
    std::filesystem::remove(beside);

    // No such folder beside the program: the name opens in the current folder.
    TempDir dir;
    std::filesystem::create_directory(dir.Path() / "only-here");
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    file = DEBUGTOOLS::OpenBesideProgram(u"only-here/log.txt", true);
    // Restored before the assertion, which may leave the test early, and before the temporary
    // folder goes away.
    std::filesystem::current_path(previous);
    ASSERT_NE(file, nullptr);
    DEBUGTOOLS::Fclose(file);
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "only-here" / "log.txt"));

    // The configured crash log is appended to.
    DEBUGTOOLS::SetCrashLogFileName((dir.Path() / "mine.txt").c_str());
    // The log is opened and closed for each line, so both survive only if opening appends.
    for (const char* line : {"a\n", "b\n"})
    {
        file = DEBUGTOOLS::OpenCrashLog();
        DEBUGTOOLS::Fprintf(file, "%s", line);
        DEBUGTOOLS::Fclose(file);
    }
    DEBUGTOOLS::SetCrashLogFileName(nullptr);
    EXPECT_EQ(ReadAll(dir.Path() / "mine.txt"), "a\nb\n");
}
