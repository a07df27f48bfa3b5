// The rules every writer of the back end shares: which paths may be written,
// no link on the way is followed, parts then renames, and only a matching sum
// places a download.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "temp_dir.h"
#include "tree_writer.h"

namespace fs = std::filesystem;
using backend_detail::TREE_WRITER;

namespace
{

// Makes missing parent folders first and replaces an existing file. The stream is closed when the
// statement ends, so a read on the next line sees the full text.
void WriteText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A file that cannot be opened reads as an empty string, not as an error.
std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each test gets a device folder with one real file and two folder links, and beside it a folder
// that stands for what is not the device's. Both lie in one temp folder, so a write that leaves
// the device can be seen in Outside().
class TreeWriter : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fs::create_directories(Root());
        fs::create_directories(Outside());
        WriteText(Outside() / "theirs.txt", "theirs");
        WriteText(Root() / "data/file.txt", "a file");
        fs::create_directory_symlink(Outside(), Root() / "maps");        // leads out
        fs::create_directory_symlink(Root() / "data", Root() / "inner"); // stays inside, still a link
    }
    fs::path Root() const { return mTemp.Path() / "device"; }
    fs::path Outside() const { return mTemp.Path() / "outside"; }
    TREE_WRITER Writer() const { return TREE_WRITER(Root().string()); }

    // Built before SetUp runs, which Root() and Outside() rely on, as both derive their paths from
    // it.
    TempDir mTemp{"quorvex-tree"};
};

} // namespace

TEST(TreePath, TakesEveryNameAFileSystemTakesAndNothingThatLeaves)
{
    // One byte longer than the 255 that a single name may have; the 255 byte name in the table is
    // the longest one taken.
    const std::string longName(256, 'a');
    struct CASE
    {
        std::string path;
        bool taken;
    };
    // "a/b/..c/d" is taken because "..c" is an ordinary name, while a part that is exactly "." or
    // ".." is refused. The NUL case passes its length of 5, as a plain literal would end at "nul".
    // The last path has 2100 + 1 + 2100 = 4201 bytes.
    const std::vector<CASE> cases = {
        {"My Places.kml", true},
        {"Caf\xc3\xa9.gpx", true},
        {"route (1).kml", true},
        {".settings", true},
        {"2026-12-27 10.00.gpx", true},
        {"a/b/..c/d", true},
        {"back\\slash", true},
        {"line\nbreak", true},
        {std::string(255, 'n'), true},
        {"", false},
        {"/etc/passwd", false},
        {"..", false},
        {"a/../b", false},
        {".", false},
        {"a/./b", false},
        {"a//b", false},
        {"a/", false},
        {"a/" + longName, false},
        {std::string("nul\0x", 5), false},
        {std::string(2100, 'p') + "/" + std::string(2100, 'q'), false},
    };
    // An empty problem text means the path may be written. The message shows the first 40 bytes of
    // the path, which keeps the long cases readable.
    for (const CASE& c : cases)
        EXPECT_EQ(backend_detail::TreePathProblem(c.path).empty(), c.taken) << c.path.substr(0, 40);
}

// Every way to write refuses a path through a link (leading out or not) or a
// file, says which part, and leaves what lies beyond untouched.
TEST_F(TreeWriter, NoWriteGoesThroughALinkOrAFile)
{
    const TREE_WRITER writer = Writer();
    // The source exists and is readable, so a CopyIn that fails here fails because of its target
    // path.
    WriteText(mTemp.Path() / "source.txt", "new bytes");
    using WRITE = std::function<std::string(const std::string&)>;
    // The writing calls get one common shape, path in and problem text out, so that each can be
    // run on each bad path. CopyIn appears twice, with its flags set both ways.
    const std::vector<std::pair<const char*, WRITE>> writes = {
        {"MakeFolders", [&](const std::string& p) { return writer.MakeFolders(p); }},
        {"MakeFolder", [&](const std::string& p) { return writer.MakeFolder(p); }},
        {"CopyIn part",
         [&](const std::string& p)
         { return writer.CopyIn((mTemp.Path() / "source.txt").string(), p, true, nullptr, nullptr, true); }},
        {"CopyIn in place",
         [&](const std::string& p)
         { return writer.CopyIn((mTemp.Path() / "source.txt").string(), p, false, nullptr, nullptr, false); }},
        {"WritePart", [&](const std::string& p) { return writer.WritePart(p, "x"); }},
        {"WriteWhole", [&](const std::string& p) { return writer.WriteWhole(p, "x"); }},
        {"Place", [&](const std::string& p) { return writer.Place(p); }},
    };
    // Each path is paired with the part that the refusal has to name. "maps/new/theirs.txt" also
    // has a folder missing beyond the link, which a writer that makes folders first would create
    // outside the device.
    const std::vector<std::pair<std::string, std::string>> paths = {
        {"maps/new/theirs.txt", "maps"},
        {"maps/theirs.txt", "maps"},
        {"inner/file.txt", "inner"},
        {"data/file.txt/below", "data/file.txt"},
    };
    for (const auto& [name, write] : writes)
    {
        for (const auto& [path, part] : paths)
        {
            SCOPED_TRACE(std::string(name) + " " + path);
            const std::string why = write(path);
            // For "maps/theirs.txt" the text must contain "maps is a": the part that blocks the
            // way, not just the path asked for.
            EXPECT_NE(why.find(part + " is a"), std::string::npos) << why;
        }
    }
    EXPECT_EQ(ReadText(Outside() / "theirs.txt"), "theirs");
    // theirs.txt is the one entry expected; a "new" folder made through the link would raise the
    // count to 2.
    EXPECT_EQ(std::distance(fs::directory_iterator(Outside()), fs::directory_iterator()), 1);
    EXPECT_EQ(ReadText(Root() / "data/file.txt"), "a file");
}

TEST_F(TreeWriter, WritesComeAsPartsRenamedOverTheOldFile)
{
    const TREE_WRITER writer = Writer();
    // Neither "new" nor "new/deep" exists yet, so WriteWhole has to make the folders before it
    // writes.
    EXPECT_EQ(writer.WriteWhole("new/deep/My Places.kml", "places"), "");
    EXPECT_EQ(ReadText(Root() / "new/deep/My Places.kml"), "places");
    EXPECT_FALSE(fs::exists(writer.PartOf("new/deep/My Places.kml")));

    // A link left under the part's name or the file's name is replaced, never written through.
    fs::create_symlink(Outside() / "theirs.txt", writer.PartOf("data/file.txt"));
    // The part's name is now a link to theirs.txt. Opening it for writing would change that file,
    // so the link has to go before the bytes are written.
    EXPECT_EQ(writer.WritePart("data/file.txt", "replaced"), "");
    EXPECT_EQ(ReadText(Root() / "data/file.txt"), "a file") << "the old file stays until the rename";
    EXPECT_EQ(writer.Place("data/file.txt"), "");
    fs::create_symlink(Outside() / "theirs.txt", Root() / "data/link.txt");
    // A link as the last name of a path is replaced by the rename; a link further up the path is
    // refused, as the test above shows.
    EXPECT_EQ(writer.WriteWhole("data/link.txt", "mine"), "");
    EXPECT_FALSE(fs::is_symlink(Root() / "data/link.txt"));
    EXPECT_EQ(ReadText(Root() / "data/file.txt"), "replaced");
    EXPECT_EQ(ReadText(Outside() / "theirs.txt"), "theirs");

    // A folder where the file should go, and a root that went away: nothing is made.
    fs::create_directories(Root() / "data/folder");
    EXPECT_NE(writer.WriteWhole("data/folder", "x"), "");
    // The root itself is not made on demand. Otherwise a write to a device that was taken away
    // would fill a plain folder in its place.
    const TREE_WRITER gone((mTemp.Path() / "gone").string());
    EXPECT_NE(gone.WriteWhole("a/b.txt", "x"), "");
    EXPECT_FALSE(fs::exists(mTemp.Path() / "gone"));
}

// A download's part is placed only when the sum of what it holds matches; a
// streamed sum, when given, is the one compared.
TEST_F(TreeWriter, OnlyAMatchingSumPlacesADownload)
{
    const TREE_WRITER writer = Writer();
    const std::string abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"; // "abc"
    struct CASE
    {
        const char* bytes;
        std::string streamed;
        bool placed;
    };
    // The first two rows give no streamed sum, so the bytes of the part decide: "abc" matches and
    // "abd" does not. In the last row the bytes are right but the streamed sum differs, and the
    // refusal shows which of the two was compared.
    for (const CASE& c : {CASE{"abc", "", true}, CASE{"abd", "", false}, CASE{"abc", abc, true},
                          CASE{"abc", std::string(64, '0'), false}})
    {
        SCOPED_TRACE(std::string(c.bytes) + " " + c.streamed.substr(0, 4));
        // Put back in each round, so that a refused part can be seen to leave the earlier file as
        // it was.
        WriteText(Root() / "pack.zip", "old");
        ASSERT_EQ(writer.WritePart("pack.zip", c.bytes), "");
        bool mismatch = false;
        // The flag reports a wrong sum apart from the problem text, so a caller can tell it from a
        // write that failed.
        const std::string why = writer.PlaceVerified("pack.zip", abc, c.streamed, &mismatch);
        EXPECT_EQ(why.empty(), c.placed) << why;
        EXPECT_EQ(mismatch, !c.placed);
        EXPECT_EQ(ReadText(Root() / "pack.zip"), c.placed ? c.bytes : "old");
        EXPECT_FALSE(fs::exists(writer.PartOf("pack.zip"))) << "a wrong part is removed";
    }
}
