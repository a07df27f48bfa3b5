// A child process backs up, restores or moves content over and over and is
// killed at a random moment; the next start finds every backup, object and
// device consistent.
#include <set>

#include "backup_fixture.h"
#include "child_process.h"

namespace
{

bool HasParts(const fs::path& root)
{
    if (!fs::exists(root))
        return false;
    for (const auto& entry : fs::recursive_directory_iterator(root))
    {
        std::string name = entry.path().filename().string();
        if (name.size() > 9 && name.substr(name.size() - 9) == ".filepart")
            return true;
    }
    return false;
}

// The objects of a tree: object file text -> the files it lists, with their content.
std::map<std::string, std::map<std::string, std::string>>
Objects(const std::map<std::string, std::string>& tree)
{
    std::map<std::string, std::map<std::string, std::string>> objects;
    for (const auto& [path, text] : tree)
    {
        if (path.rfind("content/", 0) != 0)
            continue;
        std::map<std::string, std::string> files;
        size_t at = text.find("files = ");
        std::istringstream list(at == std::string::npos ? ""
                                                        : text.substr(at + 8, text.find('\n', at) - at - 8));
        std::string file;
        while (std::getline(list, file, ','))
        {
            file.erase(0, file.find_first_not_of(' '));
            auto found = tree.find(file);
            files[file] = found == tree.end() ? "<missing>" : found->second;
        }
        objects[path + "\n" + text] = files;
    }
    return objects;
}

} // namespace

// The child: works on the parent's folders until it is killed.
TEST_F(BackupFixture, ChildWorksUntilKilled)
{
    const char* work = std::getenv("QUORVEX_BACKUP_CHILD_WORK");
    if (work == nullptr || std::getenv("QUORVEX_BACKUP_CHILD_DIR") == nullptr)
        GTEST_SKIP() << "runs as the child of the kill tests";
    Start();
    std::string kind = work;
    for (int round = 0;; ++round)
    {
        if (kind == "backup")
        {
            Backup(std::to_string(::getpid()) + "-" + std::to_string(round));
        }
        else if (kind == "restore")
        {
            ZEVR_RestoreDevice(nullptr, Folder(round % 2 == 0 ? "1" : "2"), 2, nullptr);
            ZEVR_WaitForBackupIdle();
        }
        else
        {
            bool onDevice = HandleOf("map_a", u"DEVICE") != 0;
            uint32_t handle = HandleOf("map_a", onDevice ? u"DEVICE" : u"STORE");
            uint32_t code = 0;
            if (onDevice)
                ZEVR_SaveObject(handle, 0, u"Move", new KEPT_COMPLETION(&code), nullptr);
            else
                ZEVR_RestoreObject(handle, 0, u"Move", u"internal", IMOUNT_INFO::ROOT_TYPE_INTERNAL,
                                   new KEPT_COMPLETION(&code), nullptr);
            ZEVR_WaitForBackupIdle();
            ZEVR_CloseObject(handle, 0);
            ZEVR_RefreshDeviceContents(nullptr);
        }
    }
}

class KillFixture : public BackupFixture
{
protected:
    // Runs the child's work, kills it after a random time and starts the back
    // end again, which must say what it recovered.
    void RunAndKill(const std::string& work, int round)
    {
        const auto start = std::chrono::steady_clock::now();
        pid_t child =
            SpawnSelf("BackupFixture.ChildWorksUntilKilled",
                      {"QUORVEX_BACKUP_CHILD_DIR=" + mDir.string(), "QUORVEX_BACKUP_CHILD_WORK=" + work});
        ASSERT_GT(child, 0);
        // From the child's own start (kills there count too) to well into its work.
        KillPlan::SleepUntil(start, mPlan.Round(round, 100, 700));
        KillAndReap(child);
        bool journal = fs::exists(mDir / "xdg/quorvex/workingdir/backup/restore.journal") ||
                       fs::exists(mDir / "xdg/quorvex/workingdir/transfer/transfer.journal");
        // The next start.
        ZEVR_LoadConfig();
        ASSERT_TRUE(ZEVR_Initialize(u"tests").Succeeded());
        std::vector<std::u16string> report = ZEVR_GetRecoveryReport();
        EXPECT_EQ(journal, !report.empty()) << "the start says what it found";
        for (const std::u16string& line : report)
            std::cout << "  recovered: " << std::string(line.begin(), line.end()) << "\n";
        EXPECT_FALSE(fs::exists(mDir / "xdg/quorvex/workingdir/backup/restore.journal"));
        EXPECT_FALSE(fs::exists(mDir / "xdg/quorvex/workingdir/transfer/transfer.journal"));
        EXPECT_FALSE(HasParts(DeviceDir()));
        EXPECT_FALSE(HasParts(StoreDir()));
    }

    void SetUp() override
    {
        BackupFixture::SetUp();
        // Large enough that each step takes a while.
        fs::remove_all(DeviceDir());
        MakeDevice(DeviceDir(), 60);
    }

    static constexpr int kRounds = 20;
    KillPlan mPlan;
};

TEST_F(KillFixture, AKilledBackupIsNeverComplete)
{
    std::map<std::string, std::string> device = Tree(DeviceDir());
    std::set<fs::path> complete;
    for (int round = 0; round < kRounds; ++round)
    {
        RunAndKill("backup", round);
        std::set<fs::path> now;
        if (fs::exists(BackupDir() / "DEV-1"))
        {
            for (const auto& entry : fs::directory_iterator(BackupDir() / "DEV-1"))
            {
                if (fs::exists(entry.path() / "backup.manifest"))
                {
                    if (!complete.count(entry.path())) // those complete before were checked then
                    {
                        EXPECT_EQ(Tree(entry.path() / "drive0"), device) << entry.path();
                    }
                    now.insert(entry.path());
                }
            }
        }
        for (const fs::path& done : complete)
            EXPECT_TRUE(now.count(done)) << "a complete backup went: " << done;
        complete = now;
        EXPECT_EQ(Tree(DeviceDir()), device);
    }
}

TEST_F(KillFixture, AKilledRestoreLeavesEachObjectOldOrNew)
{
    // Backup 1 is the device as made, backup 2 a changed one.
    std::map<std::string, std::string> first = Tree(DeviceDir());
    fs::path temp = mDir / "second";
    MakeDevice(temp, 60);
    WriteObject(temp, "map_a", "x-map/map", {{"maps/a1.map", 90000}, {"maps/a3.map", 5000}}, 'q');
    fs::remove(temp / "maps/a2.map");
    fs::remove(temp / "content/poi_c.object");
    fs::remove(temp / "poi/c.poi");
    WriteObject(temp, "skin_d", "x-skin/skin", {{"skins/d.skin", 70000}}, 'd');
    std::map<std::string, std::string> second = Tree(temp);
    for (const auto& [number, tree] : {std::pair{"1", first}, std::pair{"2", second}})
    {
        fs::path folder = BackupDir() / "DEV-1" / number;
        for (const auto& [path, text] : tree)
            WriteText(folder / "drive0" / path, text);
        WriteText(folder / "backup.manifest", "format = 1\n");
    }
    auto known = Objects(first);
    for (auto& object : Objects(second))
        known.insert(object);
    for (int round = 0; round < kRounds; ++round)
    {
        RunAndKill("restore", round);
        for (const auto& [object, files] : Objects(Tree(DeviceDir())))
        {
            auto found = known.find(object);
            ASSERT_NE(found, known.end()) << object;
            // Files of an old object that the new one rewrote count as the new
            // object's until its object file lands; each listed file is whole.
            for (const auto& [path, text] : files)
            {
                EXPECT_NE(text, "<missing>") << object << path;
                bool whole = (first.count(path) && first[path] == text) ||
                             (second.count(path) && second[path] == text);
                EXPECT_TRUE(whole) << path;
            }
        }
        EXPECT_EQ(ReadText(DeviceDir() / "quorvex_device.txt"), first["quorvex_device.txt"]);
    }
}

TEST_F(KillFixture, AKilledMoveLeavesTheObjectWholeSomewhere)
{
    std::map<std::string, std::string> device = Tree(DeviceDir());
    auto whole = [&](const fs::path& root)
    {
        if (!fs::exists(root / "content/map_a.object"))
            return false;
        EXPECT_EQ(ReadText(root / "content/map_a.object"), device["content/map_a.object"]) << root;
        EXPECT_EQ(ReadText(root / "maps/a1.map"), device["maps/a1.map"]) << root;
        EXPECT_EQ(ReadText(root / "maps/a2.map"), device["maps/a2.map"]) << root;
        return true;
    };
    for (int round = 0; round < kRounds; ++round)
    {
        RunAndKill("transfer", round);
        bool onDevice = whole(DeviceDir());
        bool inStore = whole(StoreDir());
        EXPECT_TRUE(onDevice || inStore) << "round " << round;
        EXPECT_TRUE(fs::exists(DeviceDir() / "content/voice_b.object")) << "other objects stay";
    }
}
