// The program update against the demo service: the model tree's way to a
// checked, started installer, a tampered installer refused, a stopped download.
#include <sys/stat.h>

#include <atomic>

#include "baselib/datamodel/model_ref.h"
#include "baselib/datamodel/model_type.h"
#include "baselib/lumcore/idownload_manager.h"
#include "baselib/lumcore/iself_update.h"
#include "update_fixture.h"

namespace
{

// Feeds the file through the hash and returns lower-case hex, the form the manifest's sum is
// compared in. A file that cannot be opened gives an empty string, which equals no real sum.
std::string Sha256(const fs::path& path)
{
    QFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex().toStdString();
}

class SelfUpdateTest : public UpdateFixture
{
protected:
    // The launcher is set before mUpdate has its value. That works because the lambda reads
    // mUpdate only when it is called, which takes a started update.
    void SetUp() override
    {
        UpdateFixture::SetUp();
        ZEVR_SetProgramVersion(2, 0, 0); // one below the demo service's offer
        // Stands in for running the installer: it notes what it was given and starts nothing. It
        // captures this, so it must not stay registered longer than the test object lives.
        ZEVR_SetSelfUpdateLauncher(
            [this](const std::string& installer)
            {
                Launch launch;
                launch.path = installer;
                // Read at the moment of the launch, so a test can tell whether the check came
                // before the start.
                launch.stateThen = mUpdate->GetState();
                launch.sha256 = Sha256(installer);
                struct stat info = {};
                // True only if the file exists and its owner may execute it; a failed stat gives
                // false.
                launch.executable = ::stat(installer.c_str(), &info) == 0 && (info.st_mode & S_IXUSR) != 0;
                std::lock_guard<std::mutex> hold(mLaunchLock);
                mLaunches.push_back(launch);
                // Reporting success lets the update go on to SELF_UPDATE_STARTED although no
                // process ran.
                return ZEVSTATUS(ZEVSTATUS_SYSTEM_SUCCESS);
            });
        mUpdate = Component<ISELF_UPDATE>();
        ASSERT_NE(mUpdate, nullptr);
        // The number is the length of the name, here and in the GetChild calls:
        // "pellora.selfupdate" has 18 characters.
        mModel = std::make_unique<MODEL_REF>("pellora.selfupdate", 18);
        ASSERT_NE(mModel->GetModel(), nullptr);
    }
    // The order matters. The update is stopped and the download manager runs idle first, while the
    // launcher and the members it uses still exist. Then the launcher goes, the service's faults
    // and rate limit are reset, and the fixture is taken down last.
    void TearDown() override
    {
        mUpdate->StopUpdate();
        DrainUntil([this] { return !Component<IDOWNLOAD_MANAGER>()->IsBusy(); });
        ZEVR_SetSelfUpdateLauncher(nullptr);
        mService.SetCorruptPackages(false);
        mService.CutNextDownloads(0, 0);
        mService.SwitchNextResumes(0);
        mService.SetRateLimit(0);
        UpdateFixture::TearDown();
    }

    int64_t State() { return mModel->GetChild("state", 5)->GetInt64().value_or(-1); }
    WSTRING Text(const char* child)
    {
        return mModel->GetChild(child, int32_t(strlen(child)))->GetText().value_or(WSTRING());
    }
    // The value can only be read through the typed model. A missing model or one of another type
    // gives -1, which is no valid progress.
    double Progress()
    {
        MODEL* model = mModel->GetChild("download_progress", 17)->GetModel();
        auto* typed = dynamic_cast<DOUBLE_MODEL*>(model);
        return typed != nullptr ? typed->GetValue() : -1;
    }
    // Read from the disk on each call, so it reflects what a test has written there.
    QJsonObject Manifest()
    {
        return QJsonDocument::fromJson(
                   QByteArray::fromStdString(ReadText(ServiceDir() / "selfupdate/manifest.json")))
            .object();
    }
    // Drains until the model's state is one of the ends; the states seen on the way.
    std::vector<int64_t> RunToEnd()
    {
        // Begins with the state at the time of the call and adds one entry per change, for
        // instance downloading, verifying, started. A state that comes and goes between two looks
        // is not recorded. If no end is reached in time, the list is still returned and the
        // caller's check of its last entry fails.
        std::vector<int64_t> seen{State()};
        EXPECT_TRUE(DrainUntil(
            [&]
            {
                if (State() != seen.back())
                    seen.push_back(State());
                return seen.back() == SELF_UPDATE_STARTED || seen.back() == SELF_UPDATE_FAILED ||
                       seen.back() == SELF_UPDATE_STOPPED;
            }));
        return seen;
    }

    // What the launcher saw at one start, copied because the file and the state may change
    // afterwards.
    struct Launch
    {
        std::string path, sha256;
        int32_t stateThen = -1;
        bool executable = false;
    };
    std::mutex mLaunchLock;
    std::vector<Launch> mLaunches;
    ISELF_UPDATE* mUpdate = nullptr;
    std::unique_ptr<MODEL_REF> mModel;
};

TEST_F(SelfUpdateTest, ModelGoesThroughItsStatesToAVerifiedInstaller)
{
    ASSERT_TRUE(mUpdate->IsUpdateAvailable());
    EXPECT_EQ(mUpdate->GetVersionNumber(), 20100ul);
    EXPECT_EQ(mUpdate->GetMandatoryFlag(), 0u);
    // The component's own getters answer right after the check, but the model is read only once
    // the queued changes have been applied.
    mQueue.Drain();
    EXPECT_EQ(State(), SELF_UPDATE_AVAILABLE);
    EXPECT_EQ(Text("package_name"), WSTRING(u"Quorvex Pellora 2.1.0"));
    EXPECT_EQ(Text("new_version"), WSTRING(u"2.1.0"));
    EXPECT_EQ(Text("current_version"), WSTRING(u"2.0.0"));
    const QJsonObject installer = Manifest().value("installer").toObject();
    EXPECT_EQ(mModel->GetChild("download_size", 13)->GetInt64(), installer.value("size").toInteger());

    // Slow enough to see the download under way.
    mService.SetRateLimit(400 * 1024);
    // Started through the model's function, the way the popup does it, and not through the
    // component.
    ASSERT_TRUE(mModel->GetChild("start_update", 12)->Call());
    EXPECT_TRUE(DrainUntil([this] { return Component<IDOWNLOAD_MANAGER>()->IsBusy(); }));
    const std::vector<int64_t> seen = RunToEnd();
    EXPECT_EQ(seen.front(), SELF_UPDATE_DOWNLOADING);
    EXPECT_EQ(seen.back(), SELF_UPDATE_STARTED);
    // Relies on the state constants rising in the order the update passes through them.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())) << "states went back";
    EXPECT_EQ(Progress(), 1.0);
    EXPECT_TRUE(Text("status_message").length() == 0);

    // Started once, after the check, from the checked file in the working folder.
    ASSERT_EQ(mLaunches.size(), 1u);
    // Still verifying, because the state moves to started only after the launcher has returned.
    EXPECT_EQ(mLaunches[0].stateThen, SELF_UPDATE_VERIFYING);
    EXPECT_EQ(mLaunches[0].sha256, installer.value("sha256").toString().toStdString());
    EXPECT_TRUE(mLaunches[0].executable);
    // The folder is named after the version and the file after the manifest, which is why neither
    // may contain a path of its own.
    EXPECT_EQ(fs::path(mLaunches[0].path), WorkingDir() / "selfupdate/2.1.0/pellora-setup-2.1.0.sh");
    EXPECT_FALSE(Component<IDOWNLOAD_MANAGER>()->IsBusy());
}

// Changed mid-file, or true at first and then, on the resume after a cut, a
// whole other file: only bytes whose sum on the disk matches are ever run.
TEST_F(SelfUpdateTest, TamperedInstallerIsNeverStarted)
{
    enum TAMPER
    {
        CORRUPT,
        SWITCHED_ON_RESUME
    };
    // Both ways run in one test, so the second round also shows that a new update can begin after
    // a failed one.
    for (TAMPER tamper : {CORRUPT, SWITCHED_ON_RESUME})
    {
        SCOPED_TRACE(tamper == CORRUPT ? "corrupt" : "switched on resume");
        mService.SetCorruptPackages(tamper == CORRUPT);
        // The connection is cut after 40000 bytes. The resume then asks for the rest from byte
        // 40000 and gets it from a different file, so the start is genuine and only a sum over the
        // whole file reveals the mix.
        mService.CutNextDownloads(tamper == SWITCHED_ON_RESUME ? 1 : 0, 40000);
        mService.SwitchNextResumes(tamper == SWITCHED_ON_RESUME ? 1 : 0);
        ASSERT_TRUE(mUpdate->IsUpdateAvailable());
        ASSERT_TRUE(mUpdate->StartUpdate().Succeeded());
        const std::vector<int64_t> seen = RunToEnd();
        EXPECT_EQ(seen.back(), SELF_UPDATE_FAILED);
        EXPECT_GT(Text("status_message").length(), 0);
        EXPECT_GT(mUpdate->GetStatusMessage().length(), 0);
        EXPECT_LT(Progress(), 1.0); // the popup must not end as a success
        EXPECT_TRUE(mLaunches.empty());
        // Neither the damaged file nor its part is left to be run later.
        EXPECT_TRUE(fs::is_empty(WorkingDir() / "selfupdate/2.1.0"));
        // Shows that a resume really took place; without it the failure could come from the cut
        // alone.
        if (tamper == SWITCHED_ON_RESUME)
        {
            const QStringList log = mService.RequestLog();
            EXPECT_TRUE(std::any_of(log.begin(), log.end(),
                                    [](const QString& line) { return line.contains("range=bytes=40000-"); }))
                << log.join("\n").toStdString();
        }
    }
}

TEST_F(SelfUpdateTest, StopEndsTheDownloadWithoutAStart)
{
    ASSERT_TRUE(mUpdate->IsUpdateAvailable());
    // 25 times slower than in the full run, so that the stop arrives while the download is still
    // going.
    mService.SetRateLimit(16 * 1024);
    ASSERT_TRUE(mModel->GetChild("start_update", 12)->Call());
    // Stopping before the download has begun would test something else.
    ASSERT_TRUE(DrainUntil([this] { return State() == SELF_UPDATE_DOWNLOADING; }));
    ASSERT_TRUE(mModel->GetChild("stop_update", 11)->Call());
    EXPECT_EQ(RunToEnd().back(), SELF_UPDATE_STOPPED);
    EXPECT_EQ(Text("status_message").length(), 0); // a stop is no failure for the popup to show
    EXPECT_TRUE(mLaunches.empty());
}

TEST_F(SelfUpdateTest, NothingNewerOrAManifestToRefuseOffersNothing)
{
    ZEVR_SetProgramVersion(2, 1, 0); // the version offered runs already
    EXPECT_FALSE(mUpdate->IsUpdateAvailable());
    mQueue.Drain();
    EXPECT_EQ(State(), SELF_UPDATE_UP_TO_DATE);
    EXPECT_EQ(mUpdate->GetVersionNumber(), 0ul);
    // Back to the older version, so that the manifests below are refused for their own fault and
    // not for being nothing new.
    ZEVR_SetProgramVersion(2, 0, 0);

    const QJsonObject good = Manifest();
    // Returns the good manifest with one key changed, at the top or inside "installer". Reading
    // the inner object gives a copy, so it has to be put back after the change.
    auto with = [&](const char* key, const QJsonValue& value, bool inInstaller)
    {
        QJsonObject manifest = good;
        if (inInstaller)
        {
            QJsonObject installer = manifest.value("installer").toObject();
            installer[key] = value;
            manifest["installer"] = installer;
        }
        else
            manifest[key] = value;
        return QJsonDocument(manifest).toJson().toStdString();
    };
    // Version and file name become parts of a path on the disk, hence the two that climb with
    // "..". 20200.5 and "20200" would be newer than the offered 20100, so only the fraction and
    // the type speak against them. 4294967296 is 2^32 and 536870913 is 2^29 + 1.
    const std::string bad[] = {
        "not json",
        with("format", 2, false),
        with("version", "../2.1.0", false),
        with("version_number", 0, false),
        with("sha256", "abc", true),
        with("file", "../../bin/sh", true),
        with("size", 0, true),
        with("url", "file:///bin/sh", true),
        // Addresses that name no host.
        with("url", "http:x", true),
        with("url", "http://", true),
        with("url", "https:///installer.sh", true),
        // Numbers beyond their range.
        with("format", 1e300, false),
        with("format", 1.5, false),
        with("version_number", 1e300, false),
        with("version_number", 4294967296.0, false),
        with("version_number", 20200.5, false),
        with("version_number", "20200", false),
        with("size", 1e300, true),
        with("size", -1, true),
        with("size", 9223372036854775808.0, true),
        with("size", 536870913, true),
    };
    // A changed manifest that is still valid must be accepted, which shows that the rewriting
    // itself breaks nothing. It also leaves the mandatory flag at 1, so the first refusal has to
    // bring it back to 0.
    WriteText(ServiceDir() / "selfupdate/manifest.json", with("mandatory", true, false));
    EXPECT_TRUE(mUpdate->IsUpdateAvailable());
    EXPECT_EQ(mUpdate->GetMandatoryFlag(), 1u);
    for (const std::string& manifest : bad)
    {
        WriteText(ServiceDir() / "selfupdate/manifest.json", manifest);
        EXPECT_FALSE(mUpdate->IsUpdateAvailable()) << manifest;
        EXPECT_EQ(mUpdate->GetMandatoryFlag(), 0u);
    }
}

TEST_F(SelfUpdateTest, TheRealStartRunsTheDemoInstaller)
{
    // Takes the recorder away, so the program's own launcher runs the downloaded script. mLaunches
    // stays empty here, and the final state is the evidence of the start.
    ZEVR_SetSelfUpdateLauncher(nullptr);
    ASSERT_TRUE(mUpdate->IsUpdateAvailable());
    ASSERT_TRUE(mUpdate->StartUpdate().Succeeded());
    EXPECT_EQ(RunToEnd().back(), SELF_UPDATE_STARTED)
        << WideToUtf8(mUpdate->GetStatusMessage().c_str()).c_str();
    EXPECT_EQ(Progress(), 1.0);
}

} // namespace
