/*
 * Runs the demo service in this process and talks to it over HTTP on the loopback address, then
 * compares the answers with what its own documents promise. The fixture starts the service on the
 * default data folder. Most of its tests then follow service.json to the catalogue and on to one
 * map file, whose size and hash are the yardstick for ranges, tags and the fault hooks set on the
 * service object between requests. The raw socket calls block without running an event loop, so
 * the service has to answer without help from the test thread's loop. The remaining tests start
 * services on their own folders, build the demo data, or run the stand-alone program.
 */
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QSet>
#include <QTcpServer>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "service/demo_data.h"
#include "service/demo_service.h"
#include "service_test_support.h"
#include "temp_dir.h"

namespace
{

// An unset variable gives a null string, so paths start at "/data/..." and the files looked for
// there fail to open.
QString SourceDir()
{
    return QString::fromLocal8Bit(std::getenv("QUORVEX_SOURCE_DIR"));
}

// The demo device's keys from its template: swid, and per object id its version.
struct DemoDevice
{
    QString swid;
    // Keyed by file name without ".object". An empty version means the object has no version line.
    std::map<QString, QString> versions;
};
DemoDevice ReadDemoDevice()
{
    // Returns the text after the first line whose key matches, trimmed on both sides. A file that
    // does not open records a failure but does not stop the test; it yields an empty string, as a
    // missing key does.
    auto value = [](const QString& path, const QString& key)
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        for (const QByteArray& line : file.readAll().split('\n'))
        {
            // indexOf gives -1 for a line without an equals sign and 0 for an empty key, and both
            // are skipped. Only the first sign splits, so "a=b=c" has the value "b=c".
            const qsizetype equals = line.indexOf('=');
            if (equals > 0 && line.left(equals).trimmed() == key.toUtf8())
                return QString::fromUtf8(line.mid(equals + 1).trimmed());
        }
        return QString();
    };
    const QString root = SourceDir() + "/data/demo_device";
    DemoDevice device;
    device.swid = value(root + "/quorvex_device.txt", "swid");
    // chopped(7) takes off ".object", so "voice.object" is stored as "voice", the form the
    // catalogue uses for package ids.
    for (const QString& name : QDir(root + "/content").entryList({"*.object"}))
        device.versions[name.chopped(7)] = value(root + "/content/" + name, "version");
    return device;
}

class DemoServiceTest : public ::testing::Test
{
protected:
    // The language folder is set before Start, so the service comes up with the empty one of this
    // test. A failed ASSERT here keeps the test body from running against a service that is not
    // there.
    void SetUp() override
    {
        EnsureApplication();
        m_service.SetLanguageDir(QString::fromStdString(m_lang.String()));
        m_base = m_service.Start(DemoService::DefaultDataDir());
        ASSERT_FALSE(m_base.isEmpty()) << m_service.LastError().toStdString();
    }

    // Takes both forms the documents use: "service.json" is resolved against the base, while
    // "/packages/..." replaces the whole path.
    QUrl At(const QString& path) const { return m_base.resolved(QUrl(path)); }
    uint16_t Port() const { return static_cast<uint16_t>(m_base.port()); }

    // Finds the catalogue as a client would, by filling the device's swid into the address pattern
    // from service.json, so a change of that pattern needs no change here.
    QJsonObject Catalogue(const QString& swid)
    {
        Reply index = Fetch(At("service.json"));
        EXPECT_EQ(index.status, 200);
        Reply catalogue = Fetch(At(index.Json().value("catalogue").toString().replace("{swid}", swid)));
        EXPECT_EQ(catalogue.status, 200);
        EXPECT_EQ(catalogue.Header("Content-Type"), "application/json");
        return catalogue.Json();
    }

    // A package file of the demo device's catalogue: its URL, size and hash.
    struct PackageFile
    {
        QUrl url;
        qint64 size = 0;
        // Lowercase hex text, the form Sha256() returns, so the two compare directly.
        QByteArray sha256;
    };
    // Picks the first file of the last listed version, the one labelled "Latest". Each call
    // fetches service.json and the catalogue again, so tests call it before they set a hook or
    // look at the last log entry. Without the package it records a failure and returns an empty
    // record.
    PackageFile MapFile()
    {
        for (const QJsonValue& package : Catalogue(ReadDemoDevice().swid).value("packages").toArray())
            if (package["id"] == "map_western_europe")
            {
                const QJsonObject file = package["versions"].toArray().last()["files"][0].toObject();
                return {At(file["url"].toString()), file["size"].toInteger(),
                        file["sha256"].toString().toLatin1()};
            }
        ADD_FAILURE() << "no map_western_europe";
        return {};
    }

    // Empty, so the fixture does not depend on language packs built elsewhere. Declared before
    // m_service and therefore destroyed after it, which keeps the folder in place while the
    // service exists.
    TempDir m_lang{"service-lang"};
    DemoService m_service;
    QUrl m_base;
};

// The catalogue the demo device gets covers every kind, holds the objects the
// device has at versions it knows, offers newer ones, and its records are
// consistent (sizes add up, hashes are hashes, regions exist).
TEST_F(DemoServiceTest, DemoDeviceCatalogueOffersUpdatesOfEveryKind)
{
    const DemoDevice device = ReadDemoDevice();
    const QJsonObject catalogue = Catalogue(device.swid);
    EXPECT_EQ(catalogue["swid"].toString(), device.swid);

    // Collected before the packages are walked, because each package's region is looked up in this
    // set.
    QSet<QString> regions;
    for (const QJsonValue& region : Fetch(At("regions.json")).Json()["regions"].toArray())
    {
        regions.insert(region["key"].toString());
        EXPECT_EQ(region["bounds"].toArray().size(), 4);
        // The first ring of the outline needs three points to enclose an area.
        EXPECT_GE(region["outline"][0].toArray().size(), 3);
    }
    EXPECT_GE(regions.size(), 4);

    QSet<QString> kinds;
    std::map<QString, QJsonArray> versionsById;
    for (const QJsonValue& value : catalogue["packages"].toArray())
    {
        const QJsonObject package = value.toObject();
        const QString id = package["id"].toString();
        kinds.insert(package["kind"].toString());
        const QString region = package["region"].toString();
        // An empty region is allowed, for packages that are not tied to a part of the map.
        EXPECT_TRUE(region.isEmpty() || regions.contains(region)) << id.toStdString();
        const QJsonArray versions = package["versions"].toArray();
        ASSERT_FALSE(versions.isEmpty()) << id.toStdString();
        // Kept for the two checks further down, which look up installed objects and the system
        // update by id.
        versionsById[id] = versions;
        for (const QJsonValue& version : versions)
        {
            // The version's size must be the sum of its files: two files of 100 and 50 bytes need
            // a version size of 150.
            qint64 total = 0;
            for (const QJsonValue& file : version["files"].toArray())
            {
                total += file["size"].toInteger();
                EXPECT_EQ(file["sha256"].toString().size(), 64);
                EXPECT_TRUE(file["url"].toString().startsWith("/packages/" + id + "/"));
            }
            EXPECT_EQ(version["size"].toInteger(), total) << id.toStdString();
            EXPECT_GT(version["released"].toInteger(), 0);
            // Versions are listed with the newest last, and only that one carries a label. The
            // installed version checks and MapFile() rely on the same order.
            EXPECT_EQ(version["label"].toString(), version == versions.last() ? "Latest" : "");
        }
    }
    // Compared as a whole set, so a new kind in the catalogue fails here just as a missing one
    // does.
    EXPECT_EQ(kinds, (QSet<QString>{"map", "poi", "voice", "landmark", "speedcam", "skin", "software"}));

    int updates = 0;
    for (const auto& [id, installed] : device.versions)
    {
        ASSERT_TRUE(versionsById.count(id)) << id.toStdString();
        // An object without a version must still be in the catalogue, but there is nothing to
        // compare, so it does not count as an update.
        if (installed.isEmpty())
            continue;
        const QJsonArray& versions = versionsById[id];
        // The installed version must itself be listed.
        bool known = false;
        for (const QJsonValue& version : versions)
            known = known || version["version"].toString() == installed;
        EXPECT_TRUE(known) << id.toStdString() << " " << installed.toStdString();
        // The comparison adds 1 when the newest version differs from the installed one and 0 when
        // they are equal.
        updates += versions.last()["version"].toString() != installed;
    }
    EXPECT_GE(updates, 3);

    // The system update must point at the newest version of a package in the catalogue, and the
    // device must have that object at another version. The at() call below throws if the device
    // lacks it, which also fails the test.
    const QJsonObject update = catalogue["system_update"].toObject();
    ASSERT_TRUE(versionsById.count(update["package"].toString()));
    EXPECT_EQ(versionsById[update["package"].toString()].last()["version"].toString(),
              update["version"].toString());
    EXPECT_NE(device.versions.at(update["package"].toString()), update["version"].toString());
}

TEST_F(DemoServiceTest, PackageWholeAndInRangesMatchesItsHash)
{
    const PackageFile file = MapFile();
    Reply whole = Fetch(file.url);
    ASSERT_EQ(whole.status, 200);
    EXPECT_EQ(whole.body.size(), file.size);
    EXPECT_EQ(Sha256(whole.body), file.sha256);
    EXPECT_EQ(whole.Header("Accept-Ranges"), "bytes");

    // Range ends are inclusive, hence cut - 1. With a size of 300 the cut is 100: the first
    // request asks for 0-99, the second for 100 to the end, and its Content-Range reads "bytes
    // 100-299/300".
    const qint64 cut = file.size / 3;
    Reply first = Fetch(file.url, {{"Range", "bytes=0-" + QByteArray::number(cut - 1)}});
    Reply rest = Fetch(file.url, {{"Range", "bytes=" + QByteArray::number(cut) + "-"}});
    ASSERT_EQ(first.status, 206);
    ASSERT_EQ(rest.status, 206);
    EXPECT_EQ(rest.Header("Content-Range"), "bytes " + QByteArray::number(cut) + "-" +
                                                QByteArray::number(file.size - 1) + "/" +
                                                QByteArray::number(file.size));
    // Joining the parts gives the right hash only if no byte is missing or sent twice at the cut.
    EXPECT_EQ(Sha256(first.body + rest.body), file.sha256);
}

// Range forms a resuming client may send, and what each must give.
TEST_F(DemoServiceTest, RangeFormsAnswerAsHttpSays)
{
    const PackageFile file = MapFile();
    const QByteArray size = QByteArray::number(file.size);
    // A HEAD request is enough to learn the tag that the last case sends back in If-Range.
    const QByteArray tag = Fetch(file.url, {}, true).Header("ETag");
    ASSERT_FALSE(tag.isEmpty());
    struct Case
    {
        std::vector<std::pair<QByteArray, QByteArray>> headers;
        int status;
        qint64 bytes;
        // Empty when the answer must not carry the header, since Header() returns an empty array
        // for a missing one.
        QByteArray contentRange;
    };
    // For a file of 1000 bytes, "-10" means the last ten, 990-999, and an end of 1500 is clipped
    // to 999. A start of 1000 lies just past the last byte and gives 416 with the size alone. A
    // reversed range, several ranges or an unknown unit are ignored, and the whole file comes with
    // 200.
    const Case cases[] = {
        {{{"Range", "bytes=-10"}},
         206,
         10,
         "bytes " + QByteArray::number(file.size - 10) + "-" + QByteArray::number(file.size - 1) + "/" +
             size},
        {{{"Range", "bytes=100-" + QByteArray::number(file.size + 500)}},
         206,
         file.size - 100,
         "bytes 100-" + QByteArray::number(file.size - 1) + "/" + size},
        {{{"Range", "bytes=" + size + "-"}}, 416, 0, "bytes */" + size},
        {{{"Range", "bytes=5-2"}}, 200, file.size, ""},
        {{{"Range", "bytes=0-1,5-6"}}, 200, file.size, ""},
        {{{"Range", "lines=1-2"}}, 200, file.size, ""},
        // A resume against a file that changed since must not splice two versions.
        {{{"Range", "bytes=10-"}, {"If-Range", "\"other\""}}, 200, file.size, ""},
        {{{"Range", "bytes=10-"}, {"If-Range", tag}},
         206,
         file.size - 10,
         "bytes 10-" + QByteArray::number(file.size - 1) + "/" + size},
    };
    for (const Case& c : cases)
    {
        const Reply reply = Fetch(file.url, c.headers);
        // Both If-Range cases share the label "bytes=10-"; the expected status in the failure
        // message tells them apart.
        const std::string label = c.headers.front().second.toStdString();
        EXPECT_EQ(reply.status, c.status) << label;
        EXPECT_EQ(reply.body.size(), c.bytes) << label;
        EXPECT_EQ(reply.Header("Content-Range"), c.contentRange) << label;
    }
}

TEST_F(DemoServiceTest, HeadAndEntityTagsAnswerWithoutBody)
{
    const PackageFile file = MapFile();
    const Reply head = Fetch(file.url, {}, true);
    EXPECT_EQ(head.status, 200);
    EXPECT_TRUE(head.body.isEmpty());
    // The length is that of the file a GET would send, even though this answer has no body.
    EXPECT_EQ(head.Header("Content-Length").toLongLong(), file.size);
    // Package files may be cached for 86400 seconds, one day. Documents are checked further down
    // for "no-cache", which makes a client ask again before reuse, with the tag as the cheap way
    // to do so.
    EXPECT_EQ(head.Header("Cache-Control"), "public, max-age=86400");
    const QByteArray tag = head.Header("ETag");
    // The opening quote marks a strong tag. A weak one would start with W/ and could not be used
    // in If-Range, which compares strongly.
    ASSERT_TRUE(tag.startsWith('"'));

    const Reply unchanged = Fetch(file.url, {{"If-None-Match", tag}});
    EXPECT_EQ(unchanged.status, 304);
    EXPECT_TRUE(unchanged.body.isEmpty());
    // A tag that does not match must bring the file itself, or a client would keep an outdated
    // copy.
    EXPECT_EQ(Fetch(file.url, {{"If-None-Match", "\"stale\""}}).status, 200);

    const Reply document = Fetch(At("regions.json"), {}, true);
    EXPECT_EQ(document.Header("Cache-Control"), "no-cache");
    EXPECT_FALSE(document.Header("ETag").isEmpty());
}

// Request targets as an attacker writes them: nothing outside the data folder,
// nothing hidden, nothing but GET and HEAD.
TEST_F(DemoServiceTest, PathsOutsideTheDataFolderAreRefused)
{
    struct Case
    {
        QByteArray method, target;
        int status;
    };
    // A badly formed target gives 400 and a well-formed one that names no file gives 404, which
    // includes folders such as "/packages". Percent codes count as the characters they stand for:
    // %2e is a dot, %2f a slash, %5c a backslash and %00 a zero byte. "/lang/../service.json" is
    // refused although it would end up inside the folder, so any ".." step is enough.
    const Case cases[] = {
        {"GET", "/service.json", 200},
        {"GET", "/devices/NO-SUCH-DEVICE/catalogue.json", 404},
        {"GET", "/packages", 404},
        {"GET", "/", 404},
        {"GET", "/../CMakeCache.txt", 400},
        {"GET", "/packages/../../CMakeCache.txt", 400},
        {"GET", "/packages/%2e%2e/%2e%2e/CMakeCache.txt", 400},
        {"GET", "/packages%2f..%2f..%2fCMakeCache.txt", 400},
        {"GET", "/devices/..%5c..%5cCMakeCache.txt", 400},
        {"GET", "/.made", 400},
        {"GET", "/service.json%00.txt", 400},
        {"GET", "/devices//catalogue.json", 400},
        {"GET", "/lang/../service.json", 400},
        {"POST", "/service.json", 405},
        {"DELETE", "/service.json", 405},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RawStatus(Port(), c.method, c.target), c.status)
            << c.method.data() << " " << c.target.data();
}

// A link inside the data folder that leads out of it is not followed.
TEST(DemoServiceFolder, LinksLeadingOutAreNotServed)
{
    EnsureApplication();
    TempDir root("service-links");
    // The target of the links lies beside the served folder, not in it. One link names the file
    // directly, the other its parent folder, so a link is tried both as the last part of a path
    // and in the middle.
    std::filesystem::create_directories(root / "data");
    std::ofstream(root / "data" / "service.json") << "{\"format\": 1}\n";
    std::ofstream(root / "secret.json") << "{\"secret\": 1}\n";
    std::filesystem::create_symlink(root / "secret.json", root / "data" / "outside.json");
    std::filesystem::create_directory_symlink(root.Path(), root / "data" / "up");

    DemoService service;
    const QUrl base = service.Start(QString::fromStdString((root / "data").string()));
    ASSERT_FALSE(base.isEmpty());
    // Shows that the folder is being served, so the two 404 answers below are due to the links.
    EXPECT_EQ(Fetch(base.resolved(QUrl("service.json"))).status, 200);
    EXPECT_EQ(Fetch(base.resolved(QUrl("outside.json"))).status, 404);
    EXPECT_EQ(Fetch(base.resolved(QUrl("up/secret.json"))).status, 404);
}

TEST_F(DemoServiceTest, CorruptedPackageKeepsItsSizeButNotItsHash)
{
    const PackageFile file = MapFile();
    // The hooks act on the running service; no new Start is needed.
    m_service.SetCorruptPackages(true);
    const Reply bad = Fetch(file.url);
    EXPECT_EQ(bad.status, 200);
    EXPECT_EQ(bad.body.size(), file.size);
    EXPECT_NE(Sha256(bad.body), file.sha256);
    // Documents stay intact: only package bodies are spoilt.
    EXPECT_EQ(Fetch(At("service.json")).Json()["format"].toInt(), 1);

    // The right hash comes back once the hook is off, so only the bytes sent were altered and not
    // the stored file.
    m_service.SetCorruptPackages(false);
    EXPECT_EQ(Sha256(Fetch(file.url).body), file.sha256);
}

// A cut closes the connection mid-file although the head promised the whole
// length, and a Range request for the rest completes the file.
TEST_F(DemoServiceTest, CutDownloadEndsShortAndResumesWithRange)
{
    const PackageFile file = MapFile();
    // Must be smaller than the map file, or the download would end before the cut is reached.
    const qint64 cutAt = 70000;
    m_service.CutNextDownloads(1, cutAt);
    // The raw answer keeps the head and the bytes that did arrive, so the promised length and the
    // shorter body can be checked side by side.
    const RawAnswer cut = RawRequest(Port(), "GET", file.url.path().toLatin1());
    EXPECT_EQ(cut.status, 200);
    EXPECT_TRUE(cut.head.contains("Content-Length: " + QByteArray::number(file.size) + "\r\n"));
    ASSERT_EQ(cut.body.size(), cutAt);

    // The resume starts at byte 70000 because the bytes received are numbered 0 to 69999.
    const Reply rest = Fetch(file.url, {{"Range", "bytes=" + QByteArray::number(cutAt) + "-"}});
    EXPECT_EQ(rest.status, 206);
    EXPECT_EQ(Sha256(cut.body + rest.body), file.sha256);
    // The log holds method, path, status and the Range value as sent, with the newest request
    // last.
    EXPECT_EQ(m_service.RequestLog().last(),
              "GET " + file.url.path() + " 206 range=bytes=" + QString::number(cutAt) + "-");
    // The hook was for one download only.
    EXPECT_EQ(RawRequest(Port(), "GET", file.url.path().toLatin1()).body.size(), file.size);
}

// The switch picks resumes by where they start: a repeat of an earlier Range
// request (as an HTTP client may send by itself) keeps its 206.
TEST_F(DemoServiceTest, SwitchedResumeIsChosenByItsFirstByte)
{
    const PackageFile file = MapFile();
    // Fetched before the hook is set, as the reference for the resumed parts.
    const Reply whole = Fetch(file.url);
    // One switch, for a resume from byte 1000. The request from byte 10 neither triggers it nor
    // uses it up.
    m_service.SwitchNextResumes(1, 1000);
    auto from = [&](qint64 first) { return Fetch(file.url, {{"Range", "bytes=" + QByteArray::number(first) + "-"}}); };
    const Reply early = from(10);
    EXPECT_EQ(early.status, 206);
    EXPECT_EQ(early.body, whole.body.mid(10));
    const Reply switched = from(1000);
    // A 200 in reply to a Range request means the whole file follows. It has the same size but
    // another hash, so a client that appended it to its first part would end up with a broken
    // file.
    EXPECT_EQ(switched.status, 200);
    EXPECT_EQ(switched.body.size(), file.size);
    EXPECT_NE(Sha256(switched.body), file.sha256);
    EXPECT_EQ(from(2000).status, 206) << "one switch only";
}

TEST_F(DemoServiceTest, RateLimitedDownloadStillCompletes)
{
    const PackageFile file = MapFile();
    // The limit grows with the file, so a larger demo map does not push the download towards the
    // 20 second timeout of Fetch.
    m_service.SetRateLimit(4 * file.size);
    EXPECT_EQ(Sha256(Fetch(file.url).body), file.sha256);
}

// Only the packs the language folder holds are offered, each with the hash of
// the file the service then serves.
TEST(DemoServiceLanguages, OffersThePacksTheFolderHolds)
{
    EnsureApplication();
    TempDir lang("service-lang");
    // Begins with the signature of a zip entry. The space after \x04 is needed, as a hex digit
    // there would be read as part of the escape.
    const QByteArray pack = "PK\x03\x04 a language pack";
    {
        // The inner block closes the file, so the bytes are on disk before the service reads them.
        QFile file(QString::fromStdString((lang / "english.zip").string()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(pack);
    }
    std::ofstream(lang / "unlisted.zip") << "not on offer";

    DemoService service;
    service.SetLanguageDir(QString::fromStdString(lang.String()));
    QUrl base = service.Start(DemoService::DefaultDataDir());
    ASSERT_FALSE(base.isEmpty());
    const QJsonArray packs = Fetch(base.resolved(QUrl("languages.json"))).Json()["packs"].toArray();
    // The folder holds two zip files, but only the one that languages.json names is on offer.
    ASSERT_EQ(packs.size(), 1);
    EXPECT_EQ(packs[0]["key"].toString(), "ENG");
    EXPECT_EQ(packs[0]["size"].toInteger(), pack.size());
    const Reply download = Fetch(base.resolved(QUrl(packs[0]["url"].toString())));
    EXPECT_EQ(download.status, 200);
    EXPECT_EQ(Sha256(download.body), packs[0]["sha256"].toString().toLatin1());
    // Being in the folder is not enough; a file that is not on offer is not served either.
    EXPECT_EQ(Fetch(base.resolved(QUrl("lang/unlisted.zip"))).status, 404);

    TempDir empty("service-nolang");
    service.SetLanguageDir(QString::fromStdString(empty.String()));
    // The same object is started again to take up the new folder, and the base address is taken
    // from that call.
    base = service.Start(DemoService::DefaultDataDir());
    EXPECT_TRUE(Fetch(base.resolved(QUrl("languages.json"))).Json()["packs"].toArray().isEmpty());
}

// The offer names each pack by the content id and version its content.zev
// carries, or a client would fetch a pack it has, or miss a newer one.
TEST(DemoServiceLanguages, OfferMatchesThePacksDescriptions)
{
    QFile offer(SourceDir() + "/data/demo_service/languages.json");
    ASSERT_TRUE(offer.open(QIODevice::ReadOnly));
    const QJsonArray packs = QJsonDocument::fromJson(offer.readAll()).object()["packs"].toArray();
    ASSERT_FALSE(packs.isEmpty());
    for (const QJsonValue& pack : packs)
    {
        const QString folder = pack["file"].toString().chopped(4); // "english.zip" is made from "english/"
        QFile description(SourceDir() + "/data/lang/" + folder + "/content.zev");
        ASSERT_TRUE(description.open(QIODevice::ReadOnly)) << folder.toStdString();
        // Text that is not a number is stored as 0, which does no harm because only the two
        // numeric keys are read.
        std::map<QByteArray, int> values;
        for (const QByteArray& line : description.readAll().split('\n'))
            if (const qsizetype equals = line.indexOf('='); equals > 0)
                values[line.left(equals).trimmed()] = line.mid(equals + 1).trimmed().toInt();
        EXPECT_EQ(pack["content_id"].toInt(), values["content_id"]) << folder.toStdString();
        EXPECT_EQ(pack["version"].toInt(), values["version"]) << folder.toStdString();
    }
}

TEST(DemoServiceStart, RefusesWhatItCannotServeAndStopsCleanly)
{
    EnsureApplication();
    TempDir empty("service-empty");
    DemoService service;
    // An empty folder has no service.json. A failed Start returns an empty address and leaves the
    // reason in LastError().
    EXPECT_TRUE(service.Start(QString::fromStdString(empty.String())).isEmpty());
    EXPECT_FALSE(service.LastError().isEmpty());

    // Listening without a port number takes a free one, which is then in use when the service asks
    // for it.
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost));
    EXPECT_TRUE(service.Start(DemoService::DefaultDataDir(), taken.serverPort()).isEmpty());

    // Failed starts leave the object usable, so the same one now starts normally.
    const QUrl base = service.Start(DemoService::DefaultDataDir());
    ASSERT_FALSE(base.isEmpty());
    EXPECT_EQ(service.BaseUrl(), base);
    // A stop in the middle of a slow download drops that connection too.
    service.SetRateLimit(1000);
    QTcpSocket downloading;
    downloading.connectToHost("127.0.0.1", static_cast<uint16_t>(base.port()));
    ASSERT_TRUE(downloading.waitForConnected(5000));
    // There is no "Connection: close", and HTTP/1.1 keeps connections open by default, so the
    // disconnect seen below comes from Stop().
    downloading.write("GET /packages/map_western_europe/2026.Q2/maps/western_europe.map HTTP/1.1\r\n"
                      "Host: 127.0.0.1\r\n\r\n");
    // Waits for the first bytes, so the download is certainly running when Stop() is called.
    ASSERT_TRUE(downloading.waitForReadyRead(5000));
    service.Stop();
    // Bytes already on their way are read off first. The loop ends when the connection drops or
    // nothing comes for five seconds, and the state check below tells which.
    while (downloading.state() == QAbstractSocket::ConnectedState && downloading.waitForReadyRead(5000))
        downloading.readAll();
    EXPECT_NE(downloading.state(), QAbstractSocket::ConnectedState);
    EXPECT_TRUE(service.BaseUrl().isEmpty());
    // base still holds the old port. RawStatus gives -1 when it cannot connect or gets no HTTP
    // answer.
    EXPECT_EQ(RawStatus(static_cast<uint16_t>(base.port()), "GET", "/service.json"), -1);
}

// The build writes the same bytes, so the same hashes, every time; a template
// naming a file outside its package is refused.
TEST(DemoServiceData, MadeTheSameEveryTimeAndPathsStayInside)
{
    TempDir out("service-data");
    const QString templateDir = SourceDir() + "/data/demo_service";
    QString error;
    const QString a = QString::fromStdString((out / "a").string()),
                  b = QString::fromStdString((out / "b").string());
    ASSERT_TRUE(MakeDemoServiceData(templateDir, a, error)) << error.toStdString();
    ASSERT_TRUE(MakeDemoServiceData(templateDir, b, error)) << error.toStdString();
    // The catalogue carries the hash of each package file, so equal catalogues also speak for
    // equal package contents.
    const QString catalogue = "/devices/" + ReadDemoDevice().swid + "/catalogue.json";
    QFile first(a + catalogue), second(b + catalogue);
    ASSERT_TRUE(first.open(QIODevice::ReadOnly) && second.open(QIODevice::ReadOnly));
    EXPECT_EQ(first.readAll(), second.readAll());

    // The flag says whether the build must succeed. The last path is unescaped twice: C++ turns it
    // into two backslashes and JSON then into one.
    const std::pair<const char*, bool> paths[] = {
        {"maps/inside.bin", true}, {"../escape.bin", false}, {"/abs.bin", false},
        {"maps/.hidden", false},   {"maps//x", false},       {"maps\\\\x", false},
    };
    for (const auto& [path, made] : paths)
    {
        // A fresh template for each path, so nothing left by one build can affect the next.
        TempDir bad("service-bad");
        std::filesystem::create_directories(bad / "devices" / "X");
        for (const char* name : {"service.json", "languages.json"})
            std::ofstream(bad / name) << "{}";
        std::ofstream(bad / "regions.json") << "{\"regions\": []}";
        std::ofstream(bad / "devices" / "X" / "catalogue.json")
            << "{\"packages\": [{\"id\": \"p\", \"versions\": [{\"version\": \"1\", \"released_text\": "
               "\"2026-01-01\", \"files\": [{\"path\": \""
            << path << "\", \"demo_bytes\": 4}]}]}]}";
        EXPECT_EQ(MakeDemoServiceData(QString::fromStdString(bad.String()),
                                      QString::fromStdString((bad / "out").string()), error),
                  made)
            << path << ": " << error.toStdString();
        EXPECT_FALSE(std::filesystem::exists(bad / "out" / "packages" / "escape.bin"));
        EXPECT_FALSE(std::filesystem::exists(bad / "escape.bin"));
    }
}

// quorvex-demo-service runs the service alone and says where.
TEST(DemoServiceProgram, StartsAndAnswers)
{
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
    // Qt starts programs with a clone the sanitizer's runtime (clang 14)
    // stops on; the other builds run this test.
    GTEST_SKIP() << "starting a program is not supported under ThreadSanitizer";
#endif
#endif
    EnsureApplication();
    QProcess program;
    // Port 0 lets the system choose a free port, which the test then learns from the printed line.
    program.start(QUORVEX_DEMO_SERVICE_EXE, {"--port", "0"});
    ASSERT_TRUE(program.waitForStarted(10000));
    // Output can arrive in pieces, so it is gathered until a line is complete.
    QByteArray line;
    while (!line.contains('\n') && program.waitForReadyRead(10000))
        line += program.readAllStandardOutput();
    ASSERT_TRUE(line.startsWith("Serving http://127.0.0.1:")) << line.data();
    // mid(8) drops "Serving " with its space, and trimmed() drops the line end, which leaves the
    // address.
    const QUrl base(QString::fromLatin1(line.mid(8).trimmed()));
    EXPECT_EQ(Fetch(base.resolved(QUrl("service.json"))).Json()["format"].toInt(), 1);
    // The program serves until it is stopped. Waiting afterwards lets it end before the QProcess
    // object is destroyed.
    program.kill();
    program.waitForFinished(10000);

    QProcess refused;
    refused.start(QUORVEX_DEMO_SERVICE_EXE, {"--data", QDir::currentPath() + "/no-such-folder"});
    // With a folder that does not exist the program must end by itself, with code 1.
    ASSERT_TRUE(refused.waitForFinished(10000));
    EXPECT_EQ(refused.exitCode(), 1);
}

} // namespace
