// An install from the service killed at random points: each next start finds
// no partial file on the device, every object whole at its old or its new
// version, and nothing placed before the kill undone.
#include <algorithm>
#include <map>

#include "child_process.h"
#include "install_fixture.h"

// The child: installs from the service the parent names and waits to be killed.
TEST_F(InstallFixture, ChildInstallUntilKilled)
{
    if (std::getenv("QUORVEX_INSTALL_CHILD_DIR") == nullptr)
        GTEST_SKIP() << "runs as the child of the kill test";
    Start();
    Choose({{u"map_western_europe", INSTALL_ACTION_LATEST}, {u"voice_eng_female", INSTALL_ACTION_LATEST}});
    mManager->StartInstall(mItems, false);
    for (;;)
        ::pause();
}

class InstallKill : public InstallFixture
{
protected:
    void Stop()
    {
        ZEVR_WaitForInstallEnd();
        for (ZEVEventType id : InstallEventIds())
            ZEVR_UnsubscribeEvent(nullptr, id, &mRecorder, false);
        ZEVR_Shutdown();
        mStarted = false;
    }

    // The object is whole at the version its object file names: the service's
    // files at the new version, the device's own at the old ("" when absent).
    void ExpectWhole(const std::string& id, const std::string& latest)
    {
        std::string version = ObjectVersion(id);
        if (version.empty())
            return;
        if (version == latest)
        {
            for (const EXPECTED_FILE& file : CatalogueFiles(id, version))
            {
                EXPECT_EQ(Sha256(DeviceDir() / file.path), file.sha256)
                    << id << " " << version << " " << file.path;
            }
            return;
        }
        const fs::path original = std::getenv("QUORVEX_TEST_DEMO_DEVICE");
        std::string text = ReadText(DeviceDir() / "content" / (id + ".object"));
        EXPECT_EQ(text, ReadText(original / "content" / (id + ".object"))) << id;
        for (const auto& [path, hash] : OriginalFiles(original))
        {
            if (path.rfind("content/", 0) != 0 && text.find(path) != std::string::npos)
            {
                EXPECT_EQ(Sha256(DeviceDir() / path), hash) << id << " " << path;
            }
        }
    }

    static std::map<std::string, std::string> OriginalFiles(const fs::path& root)
    {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(root))
        {
            if (entry.is_regular_file())
                files[entry.path().lexically_relative(root).generic_string()] = Sha256(entry.path());
        }
        return files;
    }
};

TEST_F(InstallKill, AKilledInstallLeavesEveryObjectWholeAndKeepsWhatWasPlaced)
{
    const std::map<std::string, std::string> latest = {{"map_western_europe", "2026.Q2"},
                                                       {"voice_eng_female", "1.1"}};
    std::map<std::string, std::string> before;
    for (const auto& [id, version] : latest)
    {
        before[id] = ObjectVersion(id);
        ASSERT_NE(before[id], version) << "the device starts with something to install";
        ExpectWhole(id, version);
    }
    // Slowed so that the kills fall everywhere from the start to the last file.
    Service().SetRateLimit(256 * 1024);
    KillPlan plan;
    int completed = 0;
    for (int round = 0; round < 20; ++round)
    {
        const auto start = std::chrono::steady_clock::now();
        pid_t child = SpawnSelf("InstallFixture.ChildInstallUntilKilled",
                                {"QUORVEX_INSTALL_CHILD_DIR=" + Dir().string()});
        ASSERT_GT(child, 0);
        KillPlan::SleepUntil(start, plan.Round(round, 50, 1800));
        KillAndReap(child);

        std::map<std::string, std::string> placed;
        for (const auto& [id, version] : latest)
            placed[id] = ObjectVersion(id);
        Start(); // Prepare cleans up
        EXPECT_TRUE(PartFiles(DeviceDir()).empty());
        bool all = true;
        for (const auto& [id, version] : latest)
        {
            std::string now = ObjectVersion(id);
            // The start keeps what the kill left, or finishes an object whose files the
            // journal had already put in place; it never undoes a placed one.
            EXPECT_TRUE(now == placed[id] || now == version)
                << id << ": the start keeps what the kill left (" << placed[id] << "), not " << now;
            EXPECT_TRUE(now == before[id] || now == version) << id << " at " << now;
            ExpectWhole(id, version);
            all = all && now == version;
        }
        Stop();
        if (all)
        {
            // Done: back to the old device so the next rounds kill mid-way again.
            ++completed;
            fs::remove_all(DeviceDir());
            fs::copy(std::getenv("QUORVEX_TEST_DEMO_DEVICE"), DeviceDir(), fs::copy_options::recursive);
            fs::remove_all(WorkingDir() / "downloads");
        }
    }
    Service().SetRateLimit(0);
    std::cout << "  installs that ran to the end before a kill: " << completed << "\n";

    // What is left installs to its end.
    Start();
    Choose({{u"map_western_europe", INSTALL_ACTION_LATEST}, {u"voice_eng_female", INSTALL_ACTION_LATEST}});
    EXPECT_EQ(Install(), ZEVSTATUS_TRANSFER_SUCCESS.code);
    for (const auto& [id, version] : latest)
    {
        EXPECT_EQ(ObjectVersion(id), version);
        ExpectWhole(id, version);
    }
}

// Runs the child's install until the second item's download is under way (the
// first is placed) and kills it there; the part of that download.
fs::path KillDuringTheSecondDownload(const fs::path& dir, const fs::path& working)
{
    Service().SetRateLimit(256 * 1024);
    pid_t child = SpawnSelf("InstallFixture.ChildInstallUntilKilled", {"QUORVEX_INSTALL_CHILD_DIR=" + dir.string()});
    EXPECT_GT(child, 0);
    fs::path part = working / "downloads/voice_eng_female/1.1/voice/eng_female.voice.filepart";
    for (int i = 0; child > 0 && i < 2000 && !(fs::exists(part) && fs::file_size(part) > 0); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (child > 0)
        KillAndReap(child);
    Service().SetRateLimit(0);
    return part;
}

// A partial download left by a kill is resumed, not fetched again.
TEST_F(InstallFixture, AKilledDownloadResumes)
{
    const fs::path secondPart = KillDuringTheSecondDownload(Dir(), WorkingDir());
    ASSERT_TRUE(fs::exists(secondPart)) << "the child did not get to the second download";
    // A leftover of a device write, as a kill during one leaves it.
    WriteText(DeviceDir() / "voice/eng_female.voice.filepart", "half");

    Start(); // Prepare cleans up
    EXPECT_TRUE(PartFiles(DeviceDir()).empty());
    EXPECT_EQ(ObjectVersion("map_western_europe"), "2026.Q2");
    EXPECT_EQ(ObjectVersion("voice_eng_female"), "") << "the old object stays";

    uint64_t had = fs::file_size(secondPart);
    Service().RequestLog();
    Choose({{u"voice_eng_female", INSTALL_ACTION_LATEST}});
    EXPECT_EQ(Install(), ZEVSTATUS_TRANSFER_SUCCESS.code);
    QStringList log = Service().RequestLog();
    std::string range = "range=bytes=" + std::to_string(had) + "-";
    EXPECT_TRUE(std::any_of(log.begin(), log.end(),
                            [&](const QString& line)
                            { return line.contains(QString::fromStdString(range)); }))
        << log.join("\n").toStdString();
    EXPECT_EQ(ObjectVersion("voice_eng_female"), "1.1");
}

// A download killed mid-way is resumed, cut again, and its second resume the
// server answers with other content (a whole file, not the range): none of it
// is placed, and once the server is right again the true bytes are installed.
TEST_F(InstallFixture, AKilledDownloadResumedWithOtherContentIsNotPlaced)
{
    const fs::path part = KillDuringTheSecondDownload(Dir(), WorkingDir());
    ASSERT_TRUE(fs::exists(part)) << "the child did not get to the second download";
    // Where a kill may leave it: a few KiB in, so the resume has a tail to cut.
    fs::resize_file(part, std::min<uintmax_t>(fs::file_size(part), 4096));
    const uint64_t had = fs::file_size(part);
    ASSERT_GT(had, 0u);

    Start();
    const qsizetype logged = Service().RequestLog().size();
    Service().CutNextDownloads(1, 8192);
    // Only a resume past the first one's start: Qt may send the cut request
    // again by itself, and that copy must not take the switch.
    Service().SwitchNextResumes(1, int64_t(had) + 1);
    Choose({{u"voice_eng_female", INSTALL_ACTION_LATEST}});
    EXPECT_EQ(Install(), ZEVSTATUS_TRANSFER_RELATED_FAILED.code);
    Service().SwitchNextResumes(0);
    const QStringList log = Service().RequestLog().mid(logged);
    const QString resumed = "206 range=bytes=" + QString::number(had) + "-";
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const QString& line) { return line.endsWith(resumed); }))
        << "the kill's part is resumed\n" << log.join("\n").toStdString();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(),
                            [](const QString& line) { return line.contains(" 200 range=bytes="); }))
        << "a later resume got the other content\n" << log.join("\n").toStdString();
    EXPECT_EQ(ObjectVersion("voice_eng_female"), "") << "nothing of the other content is placed";
    EXPECT_TRUE(PartFiles(DeviceDir()).empty());

    EXPECT_EQ(Install(), ZEVSTATUS_TRANSFER_SUCCESS.code);
    EXPECT_EQ(ObjectVersion("voice_eng_female"), "1.1");
    for (const EXPECTED_FILE& file : CatalogueFiles("voice_eng_female", "1.1"))
        EXPECT_EQ(Sha256(DeviceDir() / file.path), file.sha256) << file.path;
}
