// The device checksum list: the connected device's files with their SHA-256.
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <vector>

#include "backend/zevr_shell.h"
#include "backend_fixture.h"

namespace
{

class ChecksumListTest : public BackendFixture
{
};

TEST_F(ChecksumListTest, ListsEveryRegularFileInPathOrder)
{
    // The four files are written out of path order, so the listing has to sort them itself.
    WriteFile(DeviceDir() + "/quorvex_device.txt", Descriptor());
    WriteFile(DeviceDir() + "/b/empty.bin", "");
    WriteFile(DeviceDir() + "/a.txt", "abc");
    WriteFile(Dir() + "/outside.txt", "secret");
    // Links are left out: one could lead off the device.
    std::filesystem::create_symlink(Dir() + "/outside.txt", DeviceDir() + "/link.txt");
    // This link leads to the folder holding outside.txt, so a walk that followed it would list
    // that file too.
    std::filesystem::create_directory_symlink(Dir(), DeviceDir() + "/up");
    Start();

    std::u16string list;
    ASSERT_TRUE(ZEVR_DeviceChecksumList(list).Succeeded());
    std::vector<std::string> lines;
    std::istringstream text(std::string(list.begin(), list.end()));
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 3u) << std::string(list.begin(), list.end());
    // A line is 64 hex digits, two spaces and the path relative to the device.
    EXPECT_EQ(lines[0], "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad  a.txt");
    EXPECT_EQ(lines[1], "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855  b/empty.bin");
    // Only the part after the digest is compared, as the descriptor's text comes from the fixture.
    EXPECT_EQ(lines[2].substr(64), "  quorvex_device.txt");
}

TEST_F(ChecksumListTest, NoDeviceNoList)
{
    Start();
    // The old text shows that a failing call empties the list.
    std::u16string list = u"stale";
    EXPECT_TRUE(ZEVR_DeviceChecksumList(list).Failed());
    EXPECT_TRUE(list.empty());
}

} // namespace
