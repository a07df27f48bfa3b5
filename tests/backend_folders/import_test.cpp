/*
 * Runs file imports into the device's userdata/poi folder and checks what lands there, which names
 * are refused, and what the size and placement queries answer. Each test writes its source files
 * under the fixture's directory, calls a ZEVR_ function, then compares the device folder, the
 * returned lists and the statuses kept by a completion recorder. An accepted import may still be
 * running when the call returns, so the tests wait for it before they look at its results; a
 * refused one has already reported to the completion by then. Progress calls are copied under a
 * lock and judged only after the import is over.
 */
#include <sys/statvfs.h>

#include "backend/zevr_import.h"
#include "folders_fixture.h"

namespace
{

// Keeps what each progress call said (the record is the caller's only during the call).
class PROGRESS_LOG final : public ZEV_COMPLETION_FUNCTOR
{
public:
    // Invoke fills this by position, so the order of the fields matters. Both counts cover the
    // whole import, not the current file.
    struct STEP
    {
        uint64_t done, total;
        std::u16string name, devicePath;
    };
    // The record comes as a pointer packed into an integer, and its texts are copied here because
    // they may not be kept. The lock lets the import call this from another thread while the test
    // reads.
    ZEVSTATUS Invoke(const ZEVSTATUS&, intptr_t first, uintptr_t) override
    {
        const auto* record = reinterpret_cast<const DATA_PROGRESS*>(first);
        std::lock_guard<std::mutex> hold(mLock);
        // A null text is stored as an empty string, since a std::u16string cannot be built from a
        // null pointer.
        mSteps.push_back({record->overallDone.Value(), record->overallTotal.Value(),
                          record->GetOperationText() != nullptr ? record->GetOperationText() : u"",
                          record->GetFileName() != nullptr ? record->GetFileName() : u""});
        return ZEVSTATUS_SYSTEM_SUCCESS;
    }
    bool IsBoundTo(const void*) const override { return false; }
    // Returns a copy, so the caller can walk the steps without holding the lock.
    std::vector<STEP> Steps()
    {
        std::lock_guard<std::mutex> hold(mLock);
        return mSteps;
    }

private:
    // Guards mSteps, which Invoke appends to and Steps copies.
    std::mutex mLock;
    std::vector<STEP> mSteps;
};

class Import : public FoldersFixture
{
protected:
    fs::path PoiDir() const { return DeviceDir() / "userdata/poi"; }
};

TEST_F(Import, TwoKmlFilesFromTwoFoldersLandInTheDeviceFolderWithProgress)
{
    ConnectDevice();
    WriteText(Dir() / "first/one.kml", std::string(1000, '1'));
    WriteText(Dir() / "second/two.kml", std::string(3000, '2'));
    // An older file of the same name must be replaced, not kept or refused.
    WriteText(PoiDir() / "two.kml", "an older two");
    // This is the folder of the second file only; the first file is still found because the list
    // holds full paths.
    const std::u16string folder = U16((Dir() / "second").string());
    const std::list<std::u16string> files = {U16((Dir() / "first/one.kml").string()),
                                             U16((Dir() / "second/two.kml").string())};
    COMPLETION_RECORDER done;
    PROGRESS_LOG progress;
    ASSERT_TRUE(ZEVR_ImportFile(&folder, &files, &done, &progress).Succeeded());
    ASSERT_TRUE(done.Wait());
    ZEVR_WaitForImport();
    ASSERT_EQ(done.Statuses().size(), 1u);
    EXPECT_EQ(done.Statuses()[0].code, ZEVSTATUS_SYSTEM_SUCCESS.code);
    EXPECT_EQ(ReadText(PoiDir() / "one.kml"), std::string(1000, '1'));
    EXPECT_EQ(ReadText(PoiDir() / "two.kml"), std::string(3000, '2'));
    // The temporary name used while writing must be gone once the import is complete.
    EXPECT_FALSE(fs::exists(PoiDir() / "two.kml.filepart"));

    std::vector<PROGRESS_LOG::STEP> steps = progress.Steps();
    ASSERT_GE(steps.size(), 4u);
    EXPECT_EQ(steps.front().done, 0u);
    EXPECT_EQ(steps.back().done, 4000u);
    bool sawOne = false, sawTwo = false;
    // The total is 1000 + 3000 = 4000 in every step, while the done count runs from 0 to 4000 over
    // both files and never falls back to 0 when the second file starts.
    for (size_t i = 0; i < steps.size(); ++i)
    {
        EXPECT_EQ(steps[i].total, 4000u);
        if (i > 0)
        {
            EXPECT_GE(steps[i].done, steps[i - 1].done);
        }
        // Name and device path must match within the same step; |= remembers a match from any
        // step.
        sawOne |= steps[i].name == u"one.kml" && steps[i].devicePath == u"userdata/poi/one.kml";
        sawTwo |= steps[i].name == u"two.kml" && steps[i].devicePath == u"userdata/poi/two.kml";
    }
    EXPECT_TRUE(sawOne);
    EXPECT_TRUE(sawTwo);
}

TEST_F(Import, NamesThatWouldLeaveTheDeviceFolderAreRefused)
{
    struct CASE
    {
        std::u16string name;
        bool safe;
    } cases[] = {
        {u"pois.kml", true},
        {u"My POIs (2).kml", true},
        {u"caf\u00e9.kml", true},
        {u"", false},
        {u".", false},
        {u"..", false},
        {u"../x.kml", false},
        {u"a/b.kml", false},
        {u"..\\x.kml", false},
        {u".hidden.kml", false},
        {u"a:b.kml", false},
        {u"line\nbreak", false},
        {u"tab\tname", false},
        {u"del\u007f", false},
        {u"c1\u0080start", false},
        {u"c1\u0085next-line", false},
        {u"c1\u009fend", false},
        {u"\u00a0no-break space", true},
        {u"pair \U0001F600.kml", true},
        {u"lone high \xD83D.kml", false},
        {u"lone low \xDE00.kml", false},
        {u"high at the end \xD83D", false},
        {u"reversed \xDE00\xD83D.kml", false},
        // Written first with ".filepart" after it: 246 bytes at most, so that the part fits 255.
        {std::u16string(242, u'L') + u".kml", true},
        {std::u16string(243, u'L') + u".kml", false},
        {std::u16string(251, u'L') + u".kml", false},
    };
    // The failure message narrows each UTF-16 unit to a char, so names beyond ASCII are garbled
    // there; the check itself gets the full name.
    for (const CASE& c : cases)
        EXPECT_EQ(ZEVR_IsSafeImportName(c.name), c.safe) << std::string(c.name.begin(), c.name.end());

    ConnectDevice();
    // The good file comes first in every list below, so a copy made before the later name was
    // checked would show up in the device folder.
    WriteText(Dir() / "src/good.kml", "good");
    WriteText(Dir() / "src/.profile", "not to be imported");
    // What counts is the part after the last slash: here "..", an empty name and a hidden file.
    for (const std::string& bad :
         {(Dir() / "src/..").string(), (Dir() / "src/").string(), (Dir() / "src/.profile").string()})
    {
        SCOPED_TRACE(bad);
        const std::list<std::u16string> files = {U16((Dir() / "src/good.kml").string()), U16(bad)};
        COMPLETION_RECORDER done;
        EXPECT_TRUE(ZEVR_ImportFile(nullptr, &files, &done, nullptr).Failed());
        ASSERT_EQ(done.Statuses().size(), 1u); // at once
        EXPECT_TRUE(done.Statuses()[0].Failed());
        ZEVR_WaitForImport();
        EXPECT_FALSE(fs::exists(PoiDir() / "good.kml")); // nothing is written before every name passed
    }
    // The longest name there is room for is imported whole.
    {
        // 242 + 4 = 246 bytes, and the 9 of ".filepart" bring the temporary name to exactly 255.
        const std::string longest = std::string(242, 'L') + ".kml";
        WriteText(Dir() / "src" / longest, "long");
        const std::list<std::u16string> files = {U16((Dir() / "src" / longest).string())};
        COMPLETION_RECORDER done;
        EXPECT_TRUE(ZEVR_ImportFile(nullptr, &files, &done, nullptr).Succeeded());
        ZEVR_WaitForImport();
        ASSERT_EQ(done.Statuses().size(), 1u);
        EXPECT_TRUE(done.Statuses()[0].Succeeded());
        EXPECT_TRUE(fs::exists(PoiDir() / longest));
    }
    // A "\\" is part of a native file name: never a separator that names the file beside it.
    WriteText(Dir() / "src/a\\b.kml", "its own name");
    WriteText(Dir() / "src/a/b.kml", "another file");
    {
        // Were the backslash taken as a separator, the import would pick up src/a/b.kml and write
        // b.kml to the device.
        const std::list<std::u16string> files = {U16((Dir() / "src/a\\b.kml").string())};
        COMPLETION_RECORDER done;
        EXPECT_TRUE(ZEVR_ImportFile(nullptr, &files, &done, nullptr).Failed());
        ZEVR_WaitForImport();
        EXPECT_FALSE(fs::exists(PoiDir() / "b.kml"));
        // Only the import refuses such a name; asking for the file's size works.
        std::list<_FILEINFO> info(1);
        info.front().path = files.front();
        EXPECT_TRUE(ZEVR_GetFileInfo(info).Succeeded());
        EXPECT_EQ(info.front().size, 12u);
    }
    // An empty list is a failure too, and the completion still gets its one status.
    std::list<std::u16string> none;
    COMPLETION_RECORDER done;
    EXPECT_TRUE(ZEVR_ImportFile(nullptr, &none, &done, nullptr).Failed());
    EXPECT_EQ(done.Statuses().size(), 1u);
}

TEST_F(Import, WithoutADeviceNothingIsImportedAndTheCompletionComes)
{
    WriteText(Dir() / "src/good.kml", "good");
    const std::list<std::u16string> files = {U16((Dir() / "src/good.kml").string())};
    COMPLETION_RECORDER done;
    // The same call both returns the error and reports to the completion, so a caller waiting on
    // the completion is not left hanging.
    EXPECT_EQ(ZEVR_ImportFile(nullptr, &files, &done, nullptr).code, ZEVSTATUS_DEVICE_ENOT_CONNECTED.code);
    ASSERT_EQ(done.Statuses().size(), 1u);
    // Starts with one row, so finding it empty afterwards shows that the failed check cleared the
    // list.
    std::list<_DRIVESIZEDETAILS> sizes(1);
    EXPECT_EQ(ZEVR_CopyFilePlacementChecker_Import(u"", files, sizes, nullptr).code,
              ZEVSTATUS_DEVICE_ENOT_CONNECTED.code);
    EXPECT_TRUE(sizes.empty());
}

TEST_F(Import, FileInfoGivesSizesAndZeroForWhatCannotBeRead)
{
    WriteText(Dir() / "a.kml", std::string(123, 'a'));
    fs::create_directories(Dir() / "folder.kml");
    // The sizes start at 7 so that a 0 must have been written by the call. One unreadable entry
    // fails the call as a whole, yet the readable file still gets its 123.
    std::list<_FILEINFO> files = {{U16((Dir() / "a.kml").string()), 7},
                                  {U16((Dir() / "missing.kml").string()), 7},
                                  {U16((Dir() / "folder.kml").string()), 7}};
    EXPECT_TRUE(ZEVR_GetFileInfo(files).Failed());
    std::vector<uint64_t> sizes;
    for (const _FILEINFO& file : files)
        sizes.push_back(file.size);
    EXPECT_EQ(sizes, (std::vector<uint64_t>{123, 0, 0}));
    // Drops the folder and the missing file, which leaves only the readable one.
    files.pop_back();
    files.pop_back();
    EXPECT_TRUE(ZEVR_GetFileInfo(files).Succeeded());
}

TEST_F(Import, PlacementCheckTakesFullPathsFromSeveralFoldersAndSaysWhatDoesNotFit)
{
    ConnectDevice();
    WriteText(Dir() / "first/one.kml", std::string(1000, '1'));
    WriteText(Dir() / "second/two.kml", std::string(3000, '2'));
    WriteText(PoiDir() / "two.kml", std::string(500, 'o')); // replaced: counts by the difference
    // The folder given is the first file's, but the names are full paths of other folders too.
    const std::u16string folder = U16((Dir() / "first").string());
    // The bare name is looked up in the given folder; the full path is used as it is.
    std::list<std::u16string> names = {u"one.kml", U16((Dir() / "second/two.kml").string())};
    std::list<_DRIVESIZEDETAILS> sizes;
    std::list<_TRANSFERDETAILS> details;
    ASSERT_TRUE(ZEVR_CopyFilePlacementChecker_Import(folder, names, sizes, &details).Succeeded());
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes.front().name, u"main");
    EXPECT_EQ(sizes.front().m_addedSize, 1000 + 3000 - 500);
    EXPECT_EQ(sizes.front().m_remainingSpaceAfterInstall, sizes.front().m_freeSpace - 3500);
    ASSERT_EQ(details.size(), 2u);
    EXPECT_EQ(details.back().path, u"userdata/poi/two.kml");
    // The details give the file's whole 3000 bytes; only the drive's row counts the 2500 it grows
    // by.
    EXPECT_EQ(details.back().size, 3000);

    // The state manager must hold the same result as the caller's list: 4000 - 500 = 3500 added.
    IPackageStateManager* manager = nullptr;
    ZEVR_GetAbstractionLayer(manager);
    std::list<_DRIVESIZEDETAILS> kept;
    manager->GetDriveSizes(kept);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept.front().m_addedSize, 3500);

    // A (sparse) file larger than the device's free space does not fit.
    struct statvfs volume;
    ASSERT_EQ(::statvfs(DeviceDir().c_str(), &volume), 0);
    // Blocks available to ordinary users times the block unit, widened first so that the product
    // is computed in 64 bits. The 64 MiB added below keep the file too large even if some space is
    // freed meanwhile.
    const uint64_t free = uint64_t(volume.f_bavail) * volume.f_frsize;
    WriteText(Dir() / "huge.kml", "");
    fs::resize_file(Dir() / "huge.kml", free + (64u << 20));
    names = {U16((Dir() / "huge.kml").string())};
    ASSERT_TRUE(ZEVR_CopyFilePlacementChecker_Import(u"", names, sizes, nullptr).Succeeded());
    // The list still held the earlier row, so two rows mean it was replaced, not appended to. The
    // second row is the shortfall: with 100 free and 164 to write, the device is left with -64 and
    // "Not fit" shows 64.
    ASSERT_EQ(sizes.size(), 2u);
    EXPECT_LT(sizes.front().m_remainingSpaceAfterInstall, 0);
    EXPECT_EQ(sizes.back().name, u"Not fit");
    EXPECT_EQ(sizes.back().m_addedSize, -sizes.front().m_remainingSpaceAfterInstall);

    // The placement check refuses a path ending in ".." as well, even with a valid folder.
    names = {u"sub/.."};
    EXPECT_TRUE(ZEVR_CopyFilePlacementChecker_Import(folder, names, sizes, nullptr).Failed());
}

} // namespace
