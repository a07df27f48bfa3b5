/*
 * The tests drive an install progress page through its event handlers and commands, then read what
 * it did from two recorders: mView for bars, rows and dialog items, mPort for the install calls
 * and fired events. By the time a test body runs, the start timer has already fired once and
 * StartInstall has returned a total of 1000 bytes. Byte progress goes in through Feed and moves
 * the bars; step outcomes go in through Report and become grid rows and result flags.
 * OnInstallDone then picks the closing text and decides whether versions are committed. Both
 * recorders accumulate, so tests that look for a later call, or for its absence, clear them first.
 */
#include "install_progress_fixture.h"

#include "baselib/debugtools/assert.h"

namespace
{

// The constructor takes the low word first, so (5, 7) stands for 7 * 2^32 + 5. Swapping the
// arguments compiles without complaint and changes the value.
TEST(Uint64PairTest, CarriesBorrowsAndComparesHighWordFirst)
{
    // Adding 1 to a full low word has to wrap it to 0 and carry into the high word; taking the 1
    // away again has to borrow it back, ending at the starting pair.
    UINT64_PAIR full(0xFFFFFFFFu, 0);
    full += UINT64_PAIR(1, 0);
    EXPECT_EQ(full.low, 0u);
    EXPECT_EQ(full.high, 1u);
    UINT64_PAIR back = full - UINT64_PAIR(1, 0);
    EXPECT_EQ(back.low, 0xFFFFFFFFu);
    EXPECT_EQ(back.high, 0u);
    EXPECT_EQ(UINT64_PAIR(5, 7).Value(), (uint64_t(7) << 32) + 5);

    // Both operators run on each pair because one alone would miss mistakes: the equal pair (3, 2)
    // is what tells >= from >, and the first two cases catch a comparison that looks at the low
    // word before the high one.
    struct CASE
    {
        UINT64_PAIR a, b;
        bool atLeast, greater;
    } cases[] = {
        {{0, 1}, {0xFFFFFFFFu, 0}, true, true}, // high word decides
        {{0xFFFFFFFFu, 0}, {0, 1}, false, false},
        {{3, 2}, {3, 2}, true, false}, // equal: at least, not greater
        {{4, 2}, {3, 2}, true, true},
    };
    for (const CASE& c : cases)
    {
        EXPECT_EQ(c.a >= c.b, c.atLeast) << c.a.Value() << " vs " << c.b.Value();
        EXPECT_EQ(c.a > c.b, c.greater) << c.a.Value() << " vs " << c.b.Value();
    }
}

// The body starts nothing itself; it checks what the start has left behind. The main window must
// be disabled before any other port call, and the one-shot start relies on timer 101 being killed,
// since a timer left running would start the install again.
TEST_F(InstallProgressFixture, StartsTheInstallOnTheTimerWithTheMainWindowDisabled)
{
    EXPECT_EQ(mPort.calls.front(), "EnableMainWindow(0)");
    EXPECT_TRUE(mPort.Called("StartInstall()"));
    EXPECT_EQ(mPage->GetTotalSize(), 1000u);
    EXPECT_TRUE(mView->Has("SetTimer(101, 100)"));
    EXPECT_TRUE(mView->Has("KillTimer(101)"));
    EXPECT_TRUE(mView->Has("ShowItem(1, false)"));
    EXPECT_TRUE(mView->Has("ShowItem(1051, false)"));
    // The handler compares the timer's id, so an id other than the start timer's leaves the count
    // of starts at 1.
    mPage->OnTimer(7); // another timer starts nothing
    EXPECT_EQ(mPort.Count("StartInstall()"), 1);
}

// The page adds differences, not totals: 300, then 600 - 300 = 300, then 600 - 600 = 0 after the
// rename, which gives 600. Without matching the .filepart name to the final one, the third report
// would add 600 more.
TEST_F(InstallProgressFixture, ProgressCountsAFilePartAndItsFinalNameAsOneFile)
{
    Feed(Progress(u"Downloading", u"a.img.filepart", 300, 600));
    Feed(Progress(u"Downloading", u"a.img.filepart", 600, 600));
    Feed(Progress(u"Installing", u"a.img", 600, 600)); // the same file renamed: nothing more
    EXPECT_EQ(mPage->GetCountedSize(), 600u);
    Feed(Progress(u"Downloading", u"b.img", 100, 400)); // a new file adds its own bytes
    EXPECT_EQ(mPage->GetCountedSize(), 700u);
    // Each report writes the item bar (1278) first and the overall bar (1117) second, so the last
    // entry is the overall one and the entry before it belongs to the item. The overall bar shows
    // 600 + 100 of the 1000 that the start returned.
    EXPECT_EQ(mView->bars.back(), "1117 700/1000 T(Working...) | ");
    EXPECT_EQ(mView->bars[mView->bars.size() - 2], "1278 100/400 T(Downloading):  | b.img");
}

// Cleaning up and Renaming are dropped by their action text even with real byte counts. Moving is
// dropped by its size: an item total of 1 is ignored, while a total of 2 is counted.
TEST_F(InstallProgressFixture, ProgressIgnoresHousekeepingAndMovesOfOneByte)
{
    Feed(Progress(u"Cleaning up", u"x", 50, 100));
    Feed(Progress(u"Renaming", u"y", 50, 100));
    Feed(Progress(u"Moving", u"z", 1, 1));
    EXPECT_TRUE(mView->bars.empty());
    EXPECT_EQ(mPage->GetCountedSize(), 0u);
    Feed(Progress(u"Moving", u"z", 2, 2)); // item total 2 counts
    EXPECT_EQ(mPage->GetCountedSize(), 2u);
}

// Two reports leave four bars, item and overall in turn, so indexes 0 and 2 are the item bars. The
// second report carries null texts and zero sizes, and the page has to accept it and still show
// the connecting text.
TEST_F(InstallProgressFixture, ShowsConnectingUntilTheFirstByte)
{
    Feed(Progress(u"Downloading", u"a", 0, 100));
    Feed(Progress(nullptr, nullptr, 0, 0));
    ASSERT_EQ(mView->bars.size(), 4u);
    EXPECT_EQ(mView->bars[0], "1278 0/100 - | T(Connecting server...)");
    EXPECT_EQ(mView->bars[2], "1278 0/0 - | T(Connecting server...)");
}

// The highest count seen for the file stays the base: 500 is added, 200 adds nothing, and 600 adds
// 100, making 600. Measuring from the 200 would add 400 and give 900.
TEST_F(InstallProgressFixture, ACountGoingBackIsReportedAndNeverCountedTwice)
{
    // The capture must exist before the reports, because the backward count raises an assertion
    // that the test expects exactly once.
    ASSERTION_CAPTURE capture;
    Feed(Progress(u"Downloading", u"a", 500, 900));
    Feed(Progress(u"Downloading", u"a", 200, 900)); // went back: reported, adds nothing
    Feed(Progress(u"Downloading", u"a", 600, 900)); // only the bytes past 500 count
    EXPECT_EQ(mPage->GetCountedSize(), 600u);
    ASSERT_EQ(capture.Entries().size(), 1u);
    EXPECT_NE(capture.Entries()[0].find("dataProgress->curr_completed >= m_lastProgress"), std::string::npos);
}

// All the sizes here are multiples of 2^32, so their low words are 0 and code that kept just 32
// bits would show 0/0.
TEST_F(InstallProgressFixture, TheOverallBarStopsAtItsTotalWithSixtyFourBitCounts)
{
    // The total is read when the install starts, so the new result takes effect after the start
    // timer is fired a second time.
    mPort.startResult = int64_t(6) << 32;
    mPage->OnTimer(InstallProgressControl::TIMER_START);
    Feed(Progress(u"Downloading", u"big", uint64_t(5) << 32, uint64_t(5) << 32));
    EXPECT_EQ(mView->bars.back(), "1117 " + std::to_string(uint64_t(5) << 32) + "/" +
                                      std::to_string(uint64_t(6) << 32) + " T(Working...) | ");
    Feed(Progress(u"Downloading", u"big2", uint64_t(3) << 32, uint64_t(3) << 32));
    // The count itself is not capped: 5 * 2^32 + 3 * 2^32 gives 8 * 2^32. The limit applies when
    // the bar is drawn, which then stops at 6 * 2^32 of 6 * 2^32.
    EXPECT_EQ(mPage->GetCountedSize(), uint64_t(8) << 32);
    EXPECT_EQ(mView->bars.back(), "1117 " + std::to_string(uint64_t(6) << 32) + "/" +
                                      std::to_string(uint64_t(6) << 32) + " T(Working...) | ");
}

// Two filters are checked: a download start counts when the port knows the package, and of the two
// status messages sent, 26 sets the location text while 25 leaves it alone.
TEST_F(InstallProgressFixture, DownloadStartAndLocationMessage)
{
    mPort.knownPackages = {7};
    mPage->OnDownloadStarted(8); // unknown package: nothing
    EXPECT_TRUE(mView->bars.empty());
    mPage->OnDownloadStarted(7);
    // Nothing counted yet: the item bar says it connects, the overall bar starts.
    EXPECT_EQ(mView->bars, (std::vector<std::string>{"1278 0/0 - | T(Connecting server...)",
                                                     "1117 0/1000 T(Working...) | "}));
    mPage->OnStatusMessage(25, new std::u16string(u"ignored"));
    mPage->OnStatusMessage(26, new std::u16string(u"Europe"));
    EXPECT_EQ(mView->CallsOf("SetItemText"),
              std::vector<std::string>{"SetItemText(1280, \"T(Getting download location for: )Europe\")"});
}

// Step code, target kind and outcome to the row the grid gets ("" no row).
TEST_F(InstallProgressFixture, StepReportsBecomeRowsByTheirCodeTargetAndOutcome)
{
    // One report and what it must produce. The code picks the step number, and code, target and
    // status together pick the message key: the same ZEVSTATUS_TRANSFER_ESOURCE_NOT_FOUND is a
    // missing server file for code 4 and a missing cache file for code 2. The expected text reads
    // name, step, key, outcome and done/total, without the row number. The flag is true where the
    // page has no specific key, so the row carries ZEVSTATUS_SYSTEM_ERROR or an empty one.
    struct CASE
    {
        uint32_t code, target;
        ZEVSTATUS status;
        const char* row;
        bool check; // a failed check is reported
    } cases[] = {
        {8, 2, Ok(), "Europe step 0 ZEVSTATUS_DOWNLOAD_GET_DOWNLOADLOCATION ok 5/1", false},
        {8, 4, Fail(), "Europe step 12 ZEVSTATUS_INSTALL_EPREPARE_ACTIONS failed 5/1", false},
        {8, 1, Ok(), "Europe step 12  ok 5/1", true},
        {4, 0, Ok(), "Europe step 2 ZEVSTATUS_DOWNLOAD_DOWNLOAD ok progress 5/10", false},
        {4, 0, ZEVSTATUS_TRANSFER_ESOURCE_NOT_FOUND,
         "Europe step 2 ZEVSTATUS_SERVER_EDOWNLOAD_FILE_NOT_FOUND failed 5/10", false},
        {4, 0, Fail(108), "Europe step 2 ZEVSTATUS_SERVER_EDOWNLOAD_DOWNLOAD_ERROR failed 5/10", false},
        {4, 0, Fail(), "Europe step 2 ZEVSTATUS_SYSTEM_ERROR failed 5/10", true},
        // The download cache could not be written (a full or failing PC disk).
        {4, 0, ZEVSTATUS_TRANSFER_ETARGET_INSUFFICIENT_SPACE,
         "Europe step 2 ZEVSTATUS_TRANSFER_EPC_FULL failed 5/10", false},
        {4, 0, ZEVSTATUS_TRANSFER_ETARGET_OPEN_FAILED,
         "Europe step 2 ZEVSTATUS_TRANSFER_EPC_WRITE_ERROR failed 5/10", false},
        {6, 0, Fail(208), "Europe step 3 ZEVSTATUS_SERVER_EDOWNLOAD_MD5_ERROR failed 5/10", false},
        {11, 0, Fail(), "Europe step 1 ZEVSTATUS_SERVER_EDOWNLOAD_GETLICENCE failed 5/10", false},
        {2, 4, Ok(), "Europe step 4 ZEVSTATUS_TRANSFER_DEVICE_SAVE ok progress 5/10", false},
        {2, 4, ZEVSTATUS_TRANSFER_RELATED_FAILED,
         "Europe step 4 ZEVSTATUS_TRANSFER_RELATED_FAILED failed 5/10", false},
        {2, 4, ZEVSTATUS_TRANSFER_ESOURCE_NOT_FOUND,
         "Europe step 4 ZEVSTATUS_TRANSFER_EPC_CACHEFILE_NOT_FOUND failed 5/10", false},
        // The device could not be written (a full card, a failing one).
        {2, 4, ZEVSTATUS_TRANSFER_ETARGET_INSUFFICIENT_SPACE,
         "Europe step 4 ZEVSTATUS_TRANSFER_EDEVICE_FULL failed 5/10", false},
        {2, 4, ZEVSTATUS_TRANSFER_ETARGET_OPEN_FAILED,
         "Europe step 4 ZEVSTATUS_TRANSFER_EDEVICE_WRITE failed 5/10", false},
        {2, 4, Fail(), "Europe step 4 ZEVSTATUS_SYSTEM_ERROR failed 5/10", true},
        {7, 4, Ok(), "Europe step 6 ZEVSTATUS_TRANSFER_DEVICE_EXTRACT ok progress 5/10", false},
        {5, 3, Fail(), "Europe step 9 ZEVSTATUS_TRANSFER_EPC_WRITE_ERROR failed 5/10", false},
        {12, 4, Fail(), "Europe step 11 ZEVSTATUS_SYSTEM_ERROR failed 5/10", true},
        {3, 4, Ok(), "Europe step 5 ZEVSTATUS_TRANSFER_DEVICE_REMOVE ok 5/10", false},
        {3, 3, Fail(), "Europe step 5 ZEVSTATUS_TRANSFER_EPC_REMOVE failed 5/10", false},
        {3, 1, Ok(), "", false},
        {3, 1, Fail(), "Europe step 5 ZEVSTATUS_TRANSFER_EDEVICE_OVERWRITE failed 5/10", false},
        {10, 4, Ok(), "", false},
        {10, 1, Fail(), "Europe step 7 ZEVSTATUS_TRANSFER_EPC_CACHEFILE_REMOVE failed 5/10", false},
        {9, 4, Ok(), "", false},
        {9, 4, Fail(), "Europe step 8 ZEVSTATUS_TRANSFER_EDEVICE_RENAME failed 5/10", false},
        {99, 4, Fail(), "Europe step 12 ZEVSTATUS_SYSTEM_ERROR failed 5/10", true},
    };
    // Each case gets its own handle, 101 for the first. A shared handle could update an earlier
    // case's row, and would match an earlier MarkVersionFailed call, since the port's record is
    // not cleared in the loop.
    uint32_t handle = 100;
    for (const CASE& c : cases)
    {
        // Scoped to one pass, so an assertion raised by one case cannot count for the next.
        ASSERTION_CAPTURE capture;
        mView->rows.clear();
        Report(Step(++handle, c.code, c.target, c.status, 5, c.code == 8 ? 0 : 10)); // total 0 reads as 1
        // A recorded row opens with its number, which grows from case to case; cutting up to the
        // first space leaves text that can be compared. No row at all becomes the empty string the
        // table uses.
        std::string row = mView->rows.empty() ? "" : mView->rows[0].substr(mView->rows[0].find(' ') + 1);
        EXPECT_EQ(row, c.row) << "code " << c.code << " target " << c.target;
        EXPECT_EQ(!capture.Entries().empty(), c.check) << "code " << c.code << " target " << c.target;
        // The expectation is derived from the row text: a row that says failed must also have
        // marked its version as failed, and a successful or absent row must not have.
        const bool failed = std::string(c.row).find("failed") != std::string::npos;
        EXPECT_EQ(mPort.Called("MarkVersionFailed(" + std::to_string(handle) + ")"), failed)
            << "code " << c.code;
    }
}

// A row belongs to a handle and a step together. Handle 5 with code 4 reports twice and keeps row
// 1, its code 2 opens row 2, and handle 2 gets row 3, so numbers follow arrival and not the
// handle's value.
TEST_F(InstallProgressFixture, ASecondReportOfAStepUpdatesItsRowAnotherStepAddsOne)
{
    Report(Step(5, 4, 0, Ok(), 10, 100));
    Report(Step(5, 4, 0, Ok(), 100, 100));
    Report(Step(5, 2, 4, Ok(), 0, 100));
    Report(Step(2, 4, 0, Ok(), 0, 50));
    EXPECT_EQ(mView->rows, (std::vector<std::string>{
                               "1 Europe step 2 ZEVSTATUS_DOWNLOAD_DOWNLOAD ok progress 10/100",
                               "1 Europe step 2 ZEVSTATUS_DOWNLOAD_DOWNLOAD ok progress 100/100",
                               "2 Europe step 4 ZEVSTATUS_TRANSFER_DEVICE_SAVE ok progress 0/100",
                               "3 Europe step 2 ZEVSTATUS_DOWNLOAD_DOWNLOAD ok progress 0/50",
                           }));
    // Each report closes its own list update, so four reports make four, including the one that
    // changed an existing row.
    EXPECT_EQ(mView->CallsOf("EndFillList").size(), 4u);
}

// A step under way whose item then fails (a later file's check, the device's
// write), or that the install's end cuts off, fails with why instead of
// keeping a bar half full; a finished step and other items keep theirs.
TEST_F(InstallProgressFixture, AStepUnderWayEndsWithItsItemOrTheInstall)
{
    // Three starting states: row 1 is under way at 40/100, row 2 is finished for the same item,
    // and row 3 is under way for another item.
    Report(Step(5, 4, 0, Ok(), 40, 100));
    Report(Step(5, 2, 4, Ok(), 100, 100));
    Report(Step(6, 4, 0, Ok(), 30, 100));
    mView->rows.clear();
    // The failed check on item 5 adds row 4 and also rewrites row 1 with the same key, keeping its
    // 40/100. Row 2 is complete and row 3 belongs to item 6, so neither is written again. The new
    // row's total of 0 reads as 1, hence 0/1.
    Report(Step(5, 6, 0, Fail(208)));
    EXPECT_EQ(mView->rows, (std::vector<std::string>{
                               "1 Europe step 2 ZEVSTATUS_SERVER_EDOWNLOAD_MD5_ERROR failed 40/100",
                               "4 Europe step 3 ZEVSTATUS_SERVER_EDOWNLOAD_MD5_ERROR failed 0/1",
                           }));
    mView->rows.clear();
    // The loss adds the page's own row 0 at once. The step still under way is closed by
    // OnInstallDone, which gives row 3 the device-lost key; row 1 has already failed and is left
    // as it is.
    mPage->OnDeviceDisconnected();
    mPort.connected = false;
    mPage->OnInstallDone(ZEVSTATUS_DEVICE_ENOT_CONNECTED);
    EXPECT_EQ(mView->rows, (std::vector<std::string>{
                               "0 T(Device lost) step 10 ZEVSTATUS_DEVICE_EDEVICE_LOST failed 0/0",
                               "3 Europe step 2 ZEVSTATUS_DEVICE_EDEVICE_LOST failed 30/100",
                           }));
}

// The device loss is reported last but listed first, because a refill goes by row number and the
// page's own rows use 0. The successful row 1 is filtered out and the failed row 2 keeps its
// number.
TEST_F(InstallProgressFixture, OnlyErrorsRefillsInKeyOrderPageRowsFirst)
{
    Report(Step(9, 4, 0, Ok(), 1, 1));
    Report(Step(3, 2, 4, Fail(208)));
    mPage->OnDeviceDisconnected();
    mView->rows.clear();
    mView->ClearCalls();
    mPage->OnCommand(kOnlyErrors, 1);
    EXPECT_EQ(mView->rows, (std::vector<std::string>{
                               "0 T(Device lost) step 10 ZEVSTATUS_DEVICE_EDEVICE_LOST failed 0/0",
                               "2 Europe step 4 ZEVSTATUS_TRANSFER_RELATED_FAILED failed 0/1",
                           }));
    EXPECT_EQ(mView->Calls().front(), "BeginFillList(0)");
    // While errors only are shown, a successful report is kept but not shown.
    mView->rows.clear();
    Report(Step(10, 4, 0, Ok(), 1, 1));
    EXPECT_TRUE(mView->rows.empty());
    mPage->OnCommand(kOnlyErrors, 0);
    ASSERT_EQ(mView->rows.size(), 4u);
    EXPECT_EQ(mView->rows[0].substr(0, 2), "0 ");
    // The report that arrived while filtered was stored and now comes last. It is number 4
    // although the earlier steps had 1 and 2, so numbers can have gaps and must not be taken as
    // positions in the list.
    EXPECT_EQ(mView->rows[3].substr(0, 2), "4 ");
}

// Asking pauses the install instead of stopping it, so No can resume it with both bars and the
// Cancel item back in place. Yes stops it and moves the page to Ended before the back end has
// reported that it is done.
TEST_F(InstallProgressFixture, InterruptQuestionThenNoResumesThenYesStops)
{
    mPage->OnCommand(kCancel, 0);
    EXPECT_EQ(mPage->GetState(), InstallProgressControl::AskingInterrupt);
    EXPECT_TRUE(mPort.Called("PauseInstall(1)"));
    EXPECT_TRUE(mView->Has("HideProgress(1278)"));
    mView->ClearCalls();
    mPage->OnCommand(kCancel, 0); // Cancel while the question shows does nothing
    EXPECT_TRUE(mView->Calls().empty());

    mPage->OnCommand(kNo, 0);
    EXPECT_EQ(mPage->GetState(), InstallProgressControl::Running);
    EXPECT_TRUE(mPort.Called("PauseInstall(0)"));
    EXPECT_TRUE(mView->Has("ShowProgress(1117)"));
    EXPECT_TRUE(mView->Has("ShowProgress(1278)"));
    EXPECT_TRUE(mView->Has("ShowItem(2, true)"));

    mPage->OnCommand(kCancel, 0);
    mPage->OnCommand(kYes, 0);
    EXPECT_TRUE(mPort.Called("StopInstall()"));
    EXPECT_EQ(mPage->GetResultFlags(), uint32_t(InstallProgressControl::InterruptedByUser));
    EXPECT_EQ(mPage->GetState(), InstallProgressControl::Ended);
    EXPECT_EQ(mView->rows.back(), "0 T(User abort) step 10 ZEVSTATUS_TRANSFER_EUSER_INTERRUPT failed 0/0");
    // The install reports success here, yet the closing text speaks of the interruption: the flag
    // set by Yes outweighs the final status.
    mPage->OnInstallDone(ZEVSTATUS_FromTransferResult(0));
    EXPECT_TRUE(
        mView->Has("SetItemText(1124, \"T(The requested operation was interrupted by the user.\\u000A)\")"));
    mPage->OnCommand(kOk, 0);
    ASSERT_EQ(mPort.fired.size(), 1u);
    EXPECT_EQ(mPort.fired[0].first, uint32_t(ZEV_EVENT_REFRESH_DEVICE_CONTENTS));
    EXPECT_TRUE(mView->Has("EndView(1)"));
    // Enabling the main window must pair with the disabling at the start, and it is the last port
    // call, after the refresh event has been fired.
    EXPECT_EQ(mPort.calls.back(), "EnableMainWindow(1)");
}

// Item 11 is committed because its device write (code 2, target 4) completed. Item 12 just had
// something removed, so it stays out of the list although nothing failed.
TEST_F(InstallProgressFixture, FullSuccessCommitsOnlyVersionsWrittenWhole)
{
    Report(Step(11, 4, 0, Ok(), 10, 10));
    Report(Step(11, 2, 4, Ok(), 10, 10));
    Report(Step(12, 3, 4, Ok())); // a removal writes nothing
    mPage->OnInstallDone(ZEVSTATUS_TRANSFER_SUCCESS);
    EXPECT_TRUE(mPort.Called("CommitInstalledVersions(11;)"));
    EXPECT_TRUE(mView->Has("SetItemText(1124, \"T(SUCCESSFUL_INSTALL_EXPLANATION)\")"));
    EXPECT_TRUE(mView->Has("HideProgress(1117)"));
    EXPECT_TRUE(mPage->GetRefreshOnClose());
}

// With a pass pending, closing fires the wizard-closed event in place of the content refresh that
// closing after an interruption fires.
TEST_F(InstallProgressFixture, InstallWithPassesLeftClosesAsWizardClosed)
{
    mPort.pending = true;
    mPage->OnInstallDone(ZEVSTATUS_TRANSFER_SUCCESS);
    mPage->OnCommand(kOk, 0);
    ASSERT_EQ(mPort.fired.size(), 1u);
    EXPECT_EQ(mPort.fired[0], std::make_pair(uint32_t(ZEV_EVENT_WIZARD_CLOSED), intptr_t(0)));
}

// The final status is a success, but one failed step is enough to change the outcome: nothing is
// committed, although item 11 was written whole, and the text mentions the errors.
TEST_F(InstallProgressFixture, FailedStepsEndWithErrorsAndOneErrorReport)
{
    Report(Step(11, 2, 4, Ok(), 10, 10));
    Report(Step(11, 7, 4, Fail()));
    mPage->OnInstallDone(ZEVSTATUS_TRANSFER_SUCCESS);
    EXPECT_FALSE(mPort.Called("CommitInstalledVersions(11;)")); // a failed step is never reported done
    EXPECT_TRUE(mView->Has("SetItemText(1052, \"T(Send error report.)\")"));
    EXPECT_TRUE(mView->Has("SetItemText(1, \"T(Close)\")"));
    EXPECT_TRUE(
        mView->Has("SetItemText(1124, \"T(The requested operation was finished.\\u000A)T(There were some "
                   "errors during the process. Please check the details for more information.)\")"));
    // Once the install has ended, the No command sends the error report. The second press must
    // send nothing, which is why one upload is expected after two commands. The report carries the
    // failed step's error and not the successful final status.
    mPage->OnCommand(kNo, 0);
    mPage->OnCommand(kNo, 0);
    EXPECT_EQ(mPort.Count("UploadErrorReport(" + std::to_string(ZEVSTATUS_SYSTEM_ERROR.code) +
                          ", Pellora says: There were some errors during the install.)"),
              1);
    EXPECT_TRUE(mView->Has("SetItemText(1124, \"G(Error report has been succesfully sent. Thank you!)\")"));
    EXPECT_TRUE(mView->Has("EnableItem(1052, false)"));
}

// A complete write does not lead to a commit when the device is lost before the end, even though
// no step failed.
TEST_F(InstallProgressFixture, ADeviceLostMidInstallEndsWithTheDisconnectionText)
{
    Report(Step(11, 2, 4, Ok(), 10, 10));
    mPage->OnDeviceDisconnected();
    mPort.connected = false;
    mPage->OnInstallDone(ZEVSTATUS_DEVICE_ENOT_CONNECTED);
    // Tested as a bit, because the result is a set of flags and others may be set beside this one.
    EXPECT_TRUE(mPage->GetResultFlags() & InstallProgressControl::DeviceLost);
    EXPECT_FALSE(mPort.Called("CommitInstalledVersions(11;)"));
    EXPECT_EQ(mView->rows.back(), "0 T(Device lost) step 10 ZEVSTATUS_DEVICE_EDEVICE_LOST failed 0/0");
    EXPECT_TRUE(
        mView->Has("SetItemText(1124, \"T(The requested operation has been interrupted because the device "
                   "was disconnected.\\u000APlease connect the device and try again.\\u000A)\")"));
}

// The disconnect call is the same one that adds a Device lost row elsewhere. The detach announced
// before it, for volume 1500, is what keeps the flags at 0 and the grid empty.
TEST_F(InstallProgressFixture, AnAnnouncedDetachIsNoLoss)
{
    mPage->OnDetachVolume(1500);
    mPage->OnDeviceDisconnected();
    EXPECT_EQ(mPage->GetResultFlags(), 0u);
    EXPECT_TRUE(mView->rows.empty());
}

// The warning ends the page without a final status: Cancel is hidden, item 1 becomes usable, and
// the explanation is written exactly once.
TEST_F(InstallProgressFixture, SpaceWarningShowsItsTextAndRefreshesOnClose)
{
    mPage->OnTransferSpaceWarning();
    EXPECT_TRUE(mView->Has("ShowItem(2, false)"));
    EXPECT_TRUE(mView->Has("EnableItem(1, true)"));
    EXPECT_EQ(mView->CallsOf("SetItemText").size(), 1u);
    EXPECT_TRUE(mPage->GetRefreshOnClose());
}

// An offer needs both a connected device and a non-zero quenlo; each of the last two cases takes
// one of them away. The port's record is cleared before each case, or the offer from the first
// would satisfy the later checks.
TEST_F(InstallProgressFixture, AFailedStatusOffersARetryOnlyWhenItMayRun)
{
    struct CASE
    {
        bool connected;
        int quenlo;
        bool offered;
    } cases[] = {{true, 1, true}, {false, 1, false}, {true, 0, false}};
    for (const CASE& c : cases)
    {
        mPort.calls.clear();
        mPort.connected = c.connected;
        mPort.quenlo = c.quenlo;
        mPage->OnInstallStatus(Fail());
        EXPECT_EQ(mPort.Called("ShowPopupRetry()"), c.offered);
    }
    mPort.calls.clear();
    mPort.connected = true;
    mPort.quenlo = 1;
    mPage->OnInstallStatus(ZEVSTATUS_FromTransferResult(0)); // a success offers nothing
    EXPECT_TRUE(mPort.calls.empty());
    EXPECT_FALSE(mPort.Called("StartInstall()")); // answered No: no restart
}

TEST_F(InstallProgressFixture, ARetryRestartsTheInstallAndKeepsTheRows)
{
    // A retryAnswer of 4 makes the page restart. The new startResult is set after the first start,
    // so the 2000 checked below can come from nothing but the second.
    mPort.quenlo = 1;
    mPort.retryAnswer = 4;
    Report(Step(11, 4, 0, Fail(108)));
    Feed(Progress(u"Downloading", u"a", 400, 900));
    mPort.startResult = 2000;
    mPage->OnInstallStatus(Fail(108));
    EXPECT_TRUE(mPort.Called("NotifyRetry()"));
    EXPECT_EQ(mPort.Count("StartInstall()"), 2);
    EXPECT_EQ(mPage->GetTotalSize(), 2000u);
    // The restart resets the byte count and clears the visible list, but the stored rows and the
    // StepFailed flag survive it, so an earlier failure still counts at the end.
    EXPECT_EQ(mPage->GetCountedSize(), 0u);
    EXPECT_TRUE(mView->Has("ClearList(0)"));
    EXPECT_TRUE(mView->Has("SetItemText(1052, \"T(No)\")"));
    EXPECT_EQ(mPage->GetRows().size(), 1u);
    EXPECT_EQ(mPage->GetResultFlags(), uint32_t(InstallProgressControl::StepFailed));
    // The same file again counts from the start after the restart.
    Feed(Progress(u"Downloading", u"a", 400, 900));
    // The restart also forgets the last file's progress. Were it kept, the same file at the same
    // 400 bytes would add nothing and the count would stay at 0.
    EXPECT_EQ(mPage->GetCountedSize(), 400u);

    mPage->OnCommand(kCancel, 0);
    mPage->OnCommand(kYes, 0);
    // The earlier offer is still on record, so it is cleared before checking that none follows the
    // interruption. The device and quenlo are as they were when a retry was offered.
    mPort.calls.clear();
    mPage->OnInstallStatus(Fail(108)); // after the user's interruption: no retry
    EXPECT_FALSE(mPort.Called("ShowPopupRetry()"));
}

// With the proxy active, a failed step stops the install at once and no retry is offered first.
// The flags must equal both values exactly: a step failed, and the page stopped because of it.
TEST_F(InstallProgressFixture, UnderAnOutsideCallerTheFirstFailureStopsTheInstall)
{
    mPort.proxyActive = true;
    Report(Step(11, 8, 2, Ok()));
    EXPECT_EQ(mPort.Count("DeactivateProxy()"), 1); // the download-location step ends the hold
    mView->rows.clear();
    Report(Step(12, 4, 0, Fail(108)));
    EXPECT_TRUE(mView->rows.empty()); // stored, not shown
    EXPECT_EQ(mPage->GetRows().size(), 2u);
    EXPECT_TRUE(mPort.Called("StopInstall()"));
    EXPECT_EQ(mPage->GetResultFlags(),
              uint32_t(InstallProgressControl::StepFailed | InstallProgressControl::StoppedOnError));
    ASSERT_EQ(mPort.fired.size(), 1u);
    // The page asks for the volume to be detached and leaves the refresh on close off.
    EXPECT_EQ(mPort.fired[0], std::make_pair(uint32_t(ZEV_EVENT_DETACH_VOLUME), intptr_t(1500)));
    EXPECT_FALSE(mPage->GetRefreshOnClose());
    // The final status is a failure this time, so the text has the errors sentence alone, without
    // the line saying that the operation was finished.
    mPage->OnInstallDone(Fail(108));
    EXPECT_TRUE(
        mView->Has("SetItemText(1124, \"T(There were some errors during the process. Please check the "
                   "details for more information.)\")"));
}

// The last argument is the row's number and the one before it picks the action: 224 opens the
// errors page for a failed row, and 2 opens nothing. Both return 1 even when nothing opens, while
// 5 returns 0.
TEST_F(InstallProgressFixture, TheErrorsPageNamesTheFailedRowsKey)
{
    Report(Step(11, 4, 0, Ok(), 1, 1));
    Report(Step(12, 4, 0, Fail(108)));
    EXPECT_EQ(mPage->OnListNotify(1104, 0, 2, 1), 1);   // a done cell: nothing opens
    EXPECT_EQ(mPage->OnListNotify(1104, 0, 224, 1), 1); // a row that did not fail opens nothing
    EXPECT_TRUE(mPort.fired.empty());
    EXPECT_EQ(mPage->OnListNotify(1104, 0, 224, 2), 1);
    EXPECT_TRUE(
        mPort.Called("SetUrlToOpen(http://svc/errors?x=1&messageid=ZEVSTATUS_SERVER_EDOWNLOAD_DOWNLOAD_"
                     "ERROR#ZEVSTATUS_SERVER_EDOWNLOAD_DOWNLOAD_ERROR)"));
    // The address travels through the port and not in the event, whose argument is 0, so it has to
    // be set before the event is fired.
    EXPECT_EQ(mPort.fired.back(), std::make_pair(uint32_t(ZEV_EVENT_OPEN_URL), intptr_t(0)));
    mPage->OnListSelChanged(1064, 77); // no such row: the bare page
    EXPECT_TRUE(mPort.Called("SetUrlToOpen(http://svc/errors?x=1)"));
    EXPECT_EQ(mPage->OnListNotify(1104, 0, 5, 1), 0);
}

// The install's events as the back end delivers them, from a producer thread
// through the hub, drained on this thread.
TEST_F(InstallProgressFixture, AnInstallScriptReplayedThroughTheHub)
{
    mPort.knownPackages = {41};
    mPort.quenlo = 1;
    mPort.retryAnswer = 4;
    // Events carry their payloads as plain integers, so the progress and step objects must stay
    // alive until the script has been delivered. They are stored in the script for that reason,
    // and it has to outlive Run.
    EVENT_SCRIPT script;
    script.Add(ZEV_EVENT_DOWNLOAD_STARTED, 41)
        .Add(ZEV_EVENT_STATUS_MESSAGE, 26, uintptr_t(u"Europe"))
        .Add(ZEV_EVENT_DOWNLOAD_PROGRESS, 41,
             uintptr_t(script.Keep(Progress(u"Downloading", u"e.img.filepart", 300, 500))))
        .Add(ZEV_EVENT_DOWNLOAD_PROGRESS, 41,
             uintptr_t(script.Keep(Progress(u"Downloading", u"e.img.filepart", 500, 500))))
        .Add(ZEV_EVENT_INSTALL_ERROR, script.Keep(Step(41, 4, 0, Ok(), 500, 500)))
        .Add(ZEV_EVENT_INSTALL_ERROR, script.Keep(Step(41, 6, 0, Ok(), 500, 500)))
        .Add(ZEV_EVENT_INSTALL_PROGRESS, 41, uintptr_t(script.Keep(Progress(u"Moving", u"e.img", 500, 500))))
        .Add(ZEV_EVENT_INSTALL_ERROR, script.Keep(Step(41, 2, 4, Ok(), 500, 500)))
        .Add(ZEV_EVENT_INSTALL_ERROR, script.Keep(Step(42, 4, 0, Fail(108), 0, 300, u"Alps")))
        .Add(ZEV_EVENT_INSTALL_STATUS, intptr_t(Fail(108).code))
        .Add(ZEV_EVENT_DOWNLOAD_FINISHED, intptr_t(Fail(108).code), 42)
        .Add(ZEV_EVENT_INSTALL_FINISHED_STEP, 0, 41)
        .Add(ZEV_EVENT_INSTALL_DONE, intptr_t(Fail(108).code));
    script.Run(*mPage);

    EXPECT_EQ(mView->CallsOf("SetItemText").front(),
              "SetItemText(1280, \"T(Getting download location for: )Europe\")");
    EXPECT_EQ(mPort.Count("StartInstall()"), 2); // the retry
    // Items and steps make the rows: item 41 has codes 4, 6 and 2, item 42 has code 4. The failed
    // status in the middle of the script restarts the install without dropping them.
    EXPECT_EQ(mPage->GetRows().size(), 4u);
    EXPECT_EQ(mView->rows.back(), "4 Alps step 2 ZEVSTATUS_SERVER_EDOWNLOAD_DOWNLOAD_ERROR failed 0/300");
    // The retry sets this button back to No, so finding the report text shows that the final event
    // was handled after the restart.
    EXPECT_TRUE(mView->Has("SetItemText(1052, \"T(Send error report.)\")"));
    // Item 41 was written in full, but the failure of item 42 holds back the commit for the whole
    // install.
    EXPECT_FALSE(mPort.Called("CommitInstalledVersions(41;)"));
    EXPECT_EQ(mPage->GetState(), InstallProgressControl::Ended);
}

} // namespace
