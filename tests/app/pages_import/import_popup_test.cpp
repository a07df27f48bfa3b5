// The import popup and its progress on a copy of the demo device: files from
// two folders listed by folder and imported with progress, only the checked
// files, a file that does not fit, a name that would leave the device's
// folder, the ways out without importing, and the space texts' rules.
#include <sys/statvfs.h>

#include "import_fixture.h"

namespace
{
using C = PopupImportControl;

// The test waits for nothing itself: the copied files and the recorded progress calls are read
// right after the second press, so Press has to return with the copy finished.
TEST_F(ImportFixture, TwoKmlFilesFromTwoFoldersAreImportedWithProgress)
{
    // The two sizes differ so that the values below can be told apart: 1000 and 3000 in the rows,
    // 4000 for their sum.
    WriteText(Dir() / "first/one.kml", std::string(1000, '1'));
    WriteText(Dir() / "second/two.kml", std::string(3000, '2'));
    const std::string first = (Dir() / "first").string(), second = (Dir() / "second").string();
    OpenPopup({U16(first + "/one.kml"), U16(second + "/two.kml")});

    // The rows with their sizes, each under its own folder; the check found both fit.
    ASSERT_EQ(mView->rows.size(), 2u);
    EXPECT_EQ(mView->rows[0].row.name, u"one.kml");
    EXPECT_EQ(mView->rows[0].row.sizeText, u"#1000");
    EXPECT_EQ(mView->rows[0].group, U16(first));
    EXPECT_EQ(mView->rows[1].row.sizeText, u"#3000");
    EXPECT_EQ(mView->rows[1].group, U16(second));
    // The item data is the file's index in the list given to OpenPopup. OnListValueChanged names a
    // row by the same number.
    EXPECT_EQ(mView->rows[1].row.itemData, 1u);
    // Only the beginning is compared, because the free space after it depends on the disk the test
    // runs on. rfind from position 0 matches nowhere but at the start, and the line break appears
    // in the recorded text as an escape.
    EXPECT_EQ(SpaceText().rfind(
                  "\"Size increment after installation: #4000.\\u000ARemaining free space on device: #", 0),
              0u)
        << SpaceText();
    EXPECT_EQ(ForwardEnabled(), "true");
    EXPECT_EQ(mView->Last("EnableItem", Ui(C::ITEM_CANCEL)), "true");
    EXPECT_EQ(mView->CallsOf("HideBusyIndicator").size(), 1u);
    EXPECT_EQ(mView->TextOf(Ui(C::ITEM_FORWARD)), "\"Import\"");

    // Import: the battery warning, the grid hidden; Import again starts the copy and closes the popup.
    Press(C::ITEM_FORWARD);
    EXPECT_EQ(mPopup->GetPage(), C::PAGE_BATTERY);
    EXPECT_EQ(mView->Last("ShowItem", Ui(C::ITEM_BATTERY)), "true");
    EXPECT_EQ(mView->Last("ShowItem", Ui(C::ITEM_GRID)), "false");
    EXPECT_NE(mView->TextOf(Ui(C::ITEM_NOTICE)).value_or("").find("Make sure your device is connected"),
              std::string::npos);
    // The first press may only change the page. A copy started here would run before the user has
    // seen the warning.
    EXPECT_FALSE(mPort.importedFiles.has_value());
    Press(C::ITEM_FORWARD);
    EXPECT_EQ(mPopup->GetPage(), C::PAGE_STARTED);
    EXPECT_EQ(mView->CallsOf("EndView"), (std::vector<std::string>{"EndView(0)"}));
    ASSERT_TRUE(mPort.importedFiles.has_value());
    EXPECT_EQ(*mPort.importedFiles,
              (std::list<std::u16string>{U16(first + "/one.kml"), U16(second + "/two.kml")}));
    EXPECT_EQ(mPort.importFolder, U16(second)); // the last file's

    EXPECT_EQ(ReadText(PoiDir() / "one.kml"), std::string(1000, '1'));
    EXPECT_EQ(ReadText(PoiDir() / "two.kml"), std::string(3000, '2'));
    // The progress popup: Cancel hidden and OK disabled until the end, the steps, the result, OK closes.
    const std::vector<std::string>& calls = mPort.progressCalls;
    // A hard stop, since the next lines index the first two calls and would read past the end of a
    // shorter list.
    ASSERT_GE(calls.size(), 5u);
    EXPECT_EQ(calls[0], "ShowItem(1000, false)");
    EXPECT_EQ(calls[1], "EnableItem(1001, false)");
    bool sawOne = false, sawTwo = false, sawEnd = false;
    for (const std::string& line : calls)
    {
        // The numbers after the item are the total and the bytes done: one.kml is announced with 0
        // of 4000, two.kml is last reported with 4000 of 4000. The rest of the line is left open,
        // and once a flag is set it stays set.
        sawOne |=
            line.rfind("SetProgress(0, 4000, 0, ", 0) == 0 && line.find("\"one.kml\"") != std::string::npos;
        sawTwo |= line.rfind("SetProgress(0, 4000, 4000, ", 0) == 0 &&
                  line.find("\"two.kml\"") != std::string::npos;
        sawEnd |= line == "SetProgressText(0, \"The new files have been imported successfully.\")";
        // The calls are walked in the order they were made, so sawEnd is true here only if the
        // result text came earlier.
        if (line.rfind("EnableItem(1001, true)", 0) == 0)
        {
            EXPECT_TRUE(sawEnd); // OK only after the result
        }
    }
    EXPECT_TRUE(sawOne && sawTwo && sawEnd);
    EXPECT_EQ(calls.back(), "EndView(1)");
}

TEST_F(ImportFixture, OnlyCheckedFilesAreImportedAndNoneCheckedDisablesImport)
{
    WriteText(Dir() / "a/keep.kml", "keep");
    WriteText(Dir() / "b/skip.kml", "skip");
    OpenPopup({U16((Dir() / "a/keep.kml").string()), U16((Dir() / "b/skip.kml").string())});
    ASSERT_EQ(ForwardEnabled(), "true");

    // The arguments are 0, the row's index and the new check state. Both files hold 4 bytes, so
    // with row 1 unchecked the increment falls from 8 to 4.
    mPopup->OnListValueChanged(0, 1, 0);
    EXPECT_EQ(ForwardEnabled(), "true");
    EXPECT_EQ(SpaceText().rfind("\"Size increment after installation: #4.", 0), 0u) << SpaceText();
    mPopup->OnListValueChanged(0, 0, 0);
    EXPECT_EQ(ForwardEnabled(), "false"); // everything fits, but nothing is chosen
    mPopup->OnListValueChanged(0, 0, 1);
    EXPECT_EQ(ForwardEnabled(), "true");

    Press(C::ITEM_FORWARD);
    Press(C::ITEM_FORWARD);
    ASSERT_TRUE(mPort.importedFiles.has_value());
    // One entry although two files were listed: the unchecked one is left out of the request
    // itself, not skipped later during the copy.
    EXPECT_EQ(mPort.importedFiles->size(), 1u);
    EXPECT_TRUE(fs::exists(PoiDir() / "keep.kml"));
    EXPECT_FALSE(fs::exists(PoiDir() / "skip.kml"));
}

TEST_F(ImportFixture, AFileThatDoesNotFitIsToldAndCannotBeImported)
{
    // A sparse file larger than the free space of the device's file system.
    struct statvfs volume;
    // Without this check a failed call would leave volume unset and the size below would be built
    // from garbage.
    ASSERT_EQ(::statvfs(DeviceDir().c_str(), &volume), 0);
    // f_bavail counts blocks of f_frsize bytes. The cast comes before the multiplication so that
    // the product is computed in 64 bits even where the fields are narrower.
    const uint64_t free = uint64_t(volume.f_bavail) * volume.f_frsize;
    WriteText(Dir() / "big/huge.kml", "");
    // The 64u << 20 adds 67108864 bytes, or 64 MiB. This margin keeps the file too large even if
    // some space is freed between the measurement and the popup's own check.
    fs::resize_file(Dir() / "big/huge.kml", free + (64u << 20));
    WriteText(Dir() / "small/small.kml", "small");
    // The small file comes first, so the huge one is row 1, the row unchecked further down.
    OpenPopup({U16((Dir() / "small/small.kml").string()), U16((Dir() / "big/huge.kml").string())});

    EXPECT_EQ(SpaceText().rfind("\"You don't have enough free space on your device", 0), 0u) << SpaceText();
    EXPECT_EQ(ForwardEnabled(), "false");
    // TextOf yields no value when the item was never given a text. The empty fallback then makes
    // the comparison fail with a message instead of throwing.
    const std::string additional = mView->TextOf(Ui(C::ITEM_ADDITIONAL_SHOWN)).value_or("");
    EXPECT_EQ(additional.rfind("\"Additional space required: #", 0), 0u) << additional;
    EXPECT_EQ(mView->Last("EnableItem", Ui(C::ITEM_CANCEL)), "true");

    // Unchecked, the rest fits again and the warning goes.
    mPopup->OnListValueChanged(0, 1, 0);
    EXPECT_EQ(ForwardEnabled(), "true");
    // Recorded texts carry their quotes, so this demands a text that was set to empty, not one
    // that was never set.
    EXPECT_EQ(mView->TextOf(Ui(C::ITEM_ADDITIONAL_SHOWN)), "\"\"");
}

TEST_F(ImportFixture, ANameThatWouldLeaveTheDeviceFolderFailsTheImportAndWritesNothing)
{
    WriteText(Dir() / "first/good.kml", "good");
    // The folder sub must exist, or the path first/sub/.. would not resolve to anything.
    fs::create_directories(Dir() / "first/sub");
    // The last part of the second path is "..", which as a target name would point to the folder
    // above the destination. The good file stands before it, so a check made file by file during
    // the copy would already have written good.kml.
    OpenPopup({U16((Dir() / "first/good.kml").string()), U16((Dir() / "first/sub/..").string())});
    ASSERT_EQ(mView->rows.size(), 2u);
    EXPECT_EQ(mView->rows[1].row.name, u"..");
    // The size of 0 keeps the space check from stopping this entry, so it gets as far as the
    // import.
    EXPECT_EQ(mView->rows[1].row.sizeText, u"#0");

    Press(C::ITEM_FORWARD);
    Press(C::ITEM_FORWARD);
    // The popup passes the name on; it is the import that refuses it and reports the failure
    // through the progress popup.
    ASSERT_TRUE(mPort.importedFiles.has_value());
    const std::vector<std::string>& calls = mPort.progressCalls;
    EXPECT_NE(std::find(calls.begin(), calls.end(),
                        "SetProgressText(0, \"An error has occurred during importing the files.\")"),
              calls.end());
    // OK has to become pressable after a failure too, since nothing else closes the progress
    // popup.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "EnableItem(1001, true)"), calls.end());
    EXPECT_FALSE(fs::exists(PoiDir() / "good.kml")); // every name is checked before anything is written
    EXPECT_FALSE(fs::exists(DeviceDir() / "userdata/good.kml"));
}

TEST_F(ImportFixture, CancelAndADisconnectCloseWithoutImporting)
{
    WriteText(Dir() / "a/one.kml", "one");
    // Cancel is tried on both pages, each time on a newly opened popup; one press of the forward
    // button leads to the battery page.
    for (int page : {C::PAGE_FILES, C::PAGE_BATTERY})
    {
        SCOPED_TRACE(page);
        // mView is a plain pointer that is filled again by the next OpenPopup, so the previous
        // view is deleted first.
        delete mView;
        OpenPopup({U16((Dir() / "a/one.kml").string())});
        if (page == C::PAGE_BATTERY)
            Press(C::ITEM_FORWARD);
        ASSERT_EQ(mPopup->GetPage(), page);
        Press(C::ITEM_CANCEL);
        EXPECT_EQ(mView->CallsOf("EndView"), (std::vector<std::string>{"EndView(0)"}));
    }
    delete mView;
    OpenPopup({U16((Dir() / "a/one.kml").string())});
    // No button is involved here: the disconnect alone has to end the popup, with the same result
    // 0 as Cancel.
    mPopup->OnDeviceDisconnected();
    EXPECT_EQ(mView->CallsOf("EndView"), (std::vector<std::string>{"EndView(0)"}));
    EXPECT_FALSE(mPort.importedFiles.has_value());
    // The same file is offered in all three rounds, so its absence at the end covers each of them.
    EXPECT_FALSE(fs::exists(PoiDir() / "one.kml"));
}

TEST_F(ImportFixture, WithoutFilesTheBusyStateEndsAndTheFirstPagesLeadToTheList)
{
    OpenPopup({}, 0);
    EXPECT_EQ(mPopup->GetPage(), C::PAGE_FILES);
    // With nothing to measure, the indicator must still be hidden, and just once, or the empty
    // popup would look busy for good.
    EXPECT_EQ(mView->CallsOf("HideBusyIndicator").size(), 1u);
    EXPECT_EQ(mView->Last("EnableItem", Ui(C::ITEM_CANCEL)), "true");
    EXPECT_EQ(ForwardEnabled(), "false");
}

// One popup serves all cases. Each case replaces the scripted sizes and reports the calculation as
// done, so a text left over from the case before would show up as a mismatch.
TEST_F(ImportFixture, SpaceTextsFollowTheStoragesTheBackEndReports)
{
    auto row = [](const char16_t* name, int64_t remaining, int64_t added)
    {
        _DRIVESIZEDETAILS entry;
        entry.name = name;
        entry.m_remainingSpaceAfterInstall = remaining;
        entry.m_addedSize = added;
        return entry;
    };
    // Sums run over all storages: 100 + 20 gives 120 and 500 + 250 gives 750. A remaining space of
    // -1 means unknown and turns the sum into N/A, while Import stays enabled. In the third case
    // the missing 30 is told once, not added up to 60 over both entries.
    struct CASE
    {
        // The order of the entries matters, as the last case shows.
        std::list<_DRIVESIZEDETAILS> sizes;
        const char* text;       // the beginning of the space text
        const char* additional; // the additional space text
        bool forward;
    } cases[] = {
        {{row(u"main", 500, 100), row(u"card", 250, 20)},
         "\"Size increment after installation: #120.\\u000ARemaining free space on device: #750.\"",
         "\"\"",
         true},
        // One storage whose free space is unknown: the sum is unknown.
        {{row(u"main", 500, 100), row(u"card", -1, 20)},
         "\"Size increment after installation: #120.\\u000ARemaining free space on device: N/A.\"",
         "\"\"",
         true},
        {{row(u"main", -30, 100), row(u"Not fit", -30, 30)},
         "\"You don't have enough free space on your device",
         "\"Additional space required: #30\"",
         false},
        // The download cache ends the evaluation: a later "Not fit" is not looked at.
        {{row(u"Download cache", -70, 0), row(u"Not fit", -30, 30)},
         "\"You don't have enough free space on your hard",
         "\"Additional space required in your working directory: #70\"",
         false},
    };
    WriteText(Dir() / "a/one.kml", "one");
    OpenPopup({U16((Dir() / "a/one.kml").string())});
    for (const CASE& c : cases)
    {
        // OnSpaceCalculated receives only a status, so the sizes must be in place before it is
        // called.
        mPort.scriptedSizes = c.sizes;
        mPopup->OnSpaceCalculated(ZEVSTATUS_SYSTEM_SUCCESS);
        EXPECT_EQ(SpaceText().rfind(c.text, 0), 0u) << SpaceText();
        EXPECT_EQ(mView->TextOf(Ui(C::ITEM_ADDITIONAL_SHOWN)), c.additional);
        EXPECT_EQ(ForwardEnabled(), c.forward ? "true" : "false");
    }
}

TEST(ImportProgress, OkStaysDisabledUntilTheEndAndNothingElseClosesIt)
{
    RECORDING_VIEW view;
    auto* control = new FileImportProgressControl(&view);
    // The items need their control IDs before any event arrives; 1001 in the calls below is the ID
    // of item 1, the OK button.
    control->RegisterItemIDs();
    control->OnImportProgress(nullptr); // a progress event without a record
    EXPECT_TRUE(view.Calls().empty());
    control->OnCommand(view.GetControlId(0), 0); // Escape
    EXPECT_TRUE(view.CallsOf("EndView").empty());
    // Allocated with new because the handler takes it over; a local record would be freed wrongly.
    DATA_PROGRESS* step = new DATA_PROGRESS();
    step->overallTotal = UINT64_PAIR::From(10);
    step->overallDone = UINT64_PAIR::From(4);
    step->SetOperationText(u"x.kml");
    control->OnImportProgress(step); // the handler frees the copy
    ASSERT_EQ(view.CallsOf("SetProgress").size(), 1u);
    EXPECT_EQ(view.CallsOf("SetProgress")[0].rfind("SetProgress(0, 10, 4, ", 0), 0u);
    control->OnImportDone(ZEVSTATUS_TRANSFER_ETARGET_OPEN_FAILED);
    // The list holds exactly one call, so neither the progress step nor Escape touched OK, and a
    // failed import enables it just as a successful one does.
    EXPECT_EQ(view.CallsOf("EnableItem"), (std::vector<std::string>{"EnableItem(1001, true)"}));
    control->OnCommand(view.GetControlId(1), 0);
    EXPECT_EQ(view.CallsOf("EndView"), (std::vector<std::string>{"EndView(1)"}));
    // The view is detached first, so that it cannot reach the control once that is deleted.
    view.SetControl(nullptr);
    delete control;
}
} // namespace
