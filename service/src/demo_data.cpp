/*
 * Builds the folder of made-up data for the demo service from a folder of JSON templates. The
 * output is cleared, plain documents pass through the JSON parser, regions gain bounds, and device
 * catalogues are completed with package files generated here. A package file is written first and
 * its size, SHA-256 and URL are recorded afterwards, so the entry describes what was generated.
 * Errors travel as a false result plus a text in error; the first one ends the build and leaves
 * the output incomplete.
 */
#include "service/demo_data.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTimeZone>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "service_paths.h"
#include "update_data.h"

namespace
{

bool Fail(QString& error, const QString& text)
{
    error = text;
    return false;
}

// Leaves out untouched on failure, since it is assigned only after the document proved to be an
// object.
bool ReadJson(const QString& path, QJsonObject& out, QString& error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Fail(error, "cannot read " + path);
    QJsonParseError parse;
    QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parse);
    if (!document.isObject())
        return Fail(error, path + ": " +
                               (parse.error != QJsonParseError::NoError ? parse.errorString()
                                                                        : QString("not an object")));
    out = document.object();
    return true;
}

bool WriteJson(const QString& path, const QJsonObject& object, QString& error)
{
    QDir().mkpath(QFileInfo(path).path());
    // QSaveFile collects the data in a temporary file and replaces the target only on commit. The
    // commit also fails if an earlier write did, so the result of write is not checked separately.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return Fail(error, "cannot write " + path);
    file.write(QJsonDocument(object).toJson(QJsonDocument::Indented));
    return file.commit() || Fail(error, "cannot write " + path);
}

// FNV-1a: a seed that stays the same across compilers and runs.
uint64_t Seed(const QByteArray& name)
{
    uint64_t hash = 1469598103934665603ull;
    for (char c : name)
    {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    // The generator in WriteDemoFile only shifts and xors, so a state of 0 would stay 0 and give a
    // file of zeros. Setting the lowest bit rules that out.
    return hash | 1;
}

// Writes bytes of made-up data seeded by name; the SHA-256 of what was written.
bool WriteDemoFile(const QString& path, const QByteArray& name, int64_t bytes, QByteArray& sha256,
                   QString& error)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return Fail(error, "cannot write " + path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    uint64_t state = Seed(name);
    std::vector<char> block(64 * 1024);
    // Each round fills a whole block but writes only what is still owed: 100000 bytes become one
    // piece of 65536 and one of 34464. With bytes at 0 the file stays empty and the hash is that
    // of no data.
    for (int64_t written = 0; written < bytes;)
    {
        for (char& c : block)
        {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            c = static_cast<char>(state >> 24);
        }
        int64_t count = std::min<int64_t>(static_cast<int64_t>(block.size()), bytes - written);
        if (file.write(block.data(), count) != count)
            return Fail(error, "cannot write " + path);
        hash.addData(QByteArrayView(block.data(), count));
        written += count;
    }
    sha256 = hash.result().toHex();
    return true;
}

// "YYYY-MM-DD" as Unix seconds at the start (or the last second) of that day, UTC.
bool DayToUnix(const QString& text, bool endOfDay, int64_t& out)
{
    QDate date = QDate::fromString(text, Qt::ISODate);
    if (!date.isValid())
        return false;
    // 86399 is one second less than a day: for 1970-01-02 the start is 86400 and the last second
    // 172799.
    out = QDateTime(date, QTime(0, 0), QTimeZone::utc()).toSecsSinceEpoch() + (endOfDay ? 86399 : 0);
    return true;
}

// Completes one version object in place. toArray and toObject hand out copies, so each changed
// object has to be stored back into its array, and each array into the version, or the edits would
// be lost.
bool MakeVersion(const QString& outDir, const QString& where, const QString& id, QJsonObject& version,
                 QString& error)
{
    const QString name = version.value("version").toString();
    if (!IsPlainSegment(name))
        return Fail(error, where + ": version \"" + name + "\" is not a plain name");
    int64_t released = 0;
    if (!DayToUnix(version.value("released_text").toString(), false, released))
        return Fail(error, where + " " + name + ": released_text is not a date");
    version["released"] = static_cast<double>(released);

    QJsonArray rights = version.value("rights").toArray();
    for (QJsonValueRef value : rights)
    {
        QJsonObject right = value.toObject();
        const QString text = right.value("expiry_text").toString();
        int64_t expiry = 0;
        // A right without expiry_text gets expiry 0. A given date is turned into its last second,
        // so the named day itself is still included.
        if (!text.isEmpty() && !DayToUnix(text, true, expiry))
            return Fail(error, where + " " + name + ": expiry_text \"" + text + "\" is not a date");
        right["expiry"] = static_cast<double>(expiry);
        value = right;
    }
    version["rights"] = rights;

    QJsonArray files = version.value("files").toArray();
    if (files.isEmpty())
        return Fail(error, where + " " + name + ": no files");
    int64_t total = 0;
    for (QJsonValueRef value : files)
    {
        QJsonObject file = value.toObject();
        const QString path = file.value("path").toString();
        const double bytes = file.value("demo_bytes").toDouble(-1);
        if (!IsPlainRelativePath(path))
            return Fail(error, where + " " + name + ": file path \"" + path + "\" is not plain");
        // A missing or non-numeric demo_bytes was read as -1 and is refused here. The upper bound
        // is 2147483647 * 64 = 137438953408 bytes, tested while the value is still a double,
        // because converting one that does not fit into int64_t is undefined.
        if (bytes < 0 || bytes > static_cast<double>(std::numeric_limits<int32_t>::max()) * 64)
            return Fail(error, where + " " + name + " " + path + ": demo_bytes missing or out of range");
        // The device is not part of this path, so catalogues that list the same package version
        // share its files and must agree on demo_bytes.
        const QString relative = "packages/" + id + "/" + name + "/" + path;
        QByteArray sha256;
        // The seed is made from id, version and path, so a rebuild produces the same bytes, while
        // the same path in another version gets a stream of its own.
        if (!WriteDemoFile(outDir + "/" + relative, (id + "/" + name + "/" + path).toUtf8(),
                           static_cast<int64_t>(bytes), sha256, error))
            return false;
        file.remove("demo_bytes");
        file["size"] = bytes;
        file["sha256"] = QString::fromLatin1(sha256);
        file["url"] = "/" + relative;
        value = file;
        total += static_cast<int64_t>(bytes);
    }
    version["files"] = files;
    version["size"] = static_cast<double>(total);
    return true;
}

bool MakeCatalogue(const QString& templatePath, const QString& outPath, const QString& outDir, QString& error)
{
    QJsonObject catalogue;
    if (!ReadJson(templatePath, catalogue, error))
        return false;
    QJsonArray packages = catalogue.value("packages").toArray();
    for (QJsonValueRef value : packages)
    {
        QJsonObject package = value.toObject();
        const QString id = package.value("id").toString();
        if (!IsPlainSegment(id))
            return Fail(error, templatePath + ": package id \"" + id + "\" is not a plain name");
        QJsonArray versions = package.value("versions").toArray();
        if (versions.isEmpty())
            return Fail(error, templatePath + ": package " + id + " has no versions");
        for (qsizetype i = 0; i < versions.size(); ++i)
        {
            QJsonObject version = versions[i].toObject();
            if (!MakeVersion(outDir, templatePath + ": " + id, id, version, error))
                return false;
            // The template's order decides, not the release dates: of three versions the one at
            // index 2 becomes Latest. A label given in the template is overwritten.
            version["label"] = i + 1 == versions.size() ? "Latest" : "";
            versions[i] = version;
        }
        package["versions"] = versions;
        value = package;
    }
    catalogue["packages"] = packages;
    return WriteJson(outPath, catalogue, error);
}

// Adds each region's bounds [west, south, east, north] from its outline.
bool MakeRegions(const QString& templatePath, const QString& outPath, QString& error)
{
    QJsonObject document;
    if (!ReadJson(templatePath, document, error))
        return false;
    QJsonArray regions = document.value("regions").toArray();
    for (QJsonValueRef value : regions)
    {
        QJsonObject region = value.toObject();
        // Each bound starts at the opposite end of its range, so the first point replaces all
        // four. Points (5,47), (15,47) and (10,55) end as west 5, south 47, east 15, north 55.
        double west = 180, south = 90, east = -180, north = -90;
        int points = 0;
        for (const QJsonValue& polygon : region.value("outline").toArray())
            for (const QJsonValue& point : polygon.toArray())
            {
                const QJsonArray pair = point.toArray();
                if (pair.size() != 2)
                    return Fail(error, templatePath + ": a point of " + region.value("key").toString() +
                                           " is not [longitude, latitude]");
                west = std::min(west, pair[0].toDouble());
                east = std::max(east, pair[0].toDouble());
                south = std::min(south, pair[1].toDouble());
                north = std::max(north, pair[1].toDouble());
                ++points;
            }
        // The points of all polygons are counted together, and fewer than three cannot enclose an
        // area. A region without an outline is refused here, before its starting bounds could be
        // stored.
        if (!IsPlainSegment(region.value("key").toString()) || points < 3)
            return Fail(error, templatePath + ": region \"" + region.value("key").toString() +
                                   "\" needs a plain key and an outline");
        region["bounds"] = QJsonArray{west, south, east, north};
        value = region;
    }
    document["regions"] = regions;
    return WriteJson(outPath, document, error);
}

bool CopyJson(const QString& from, const QString& to, QString& error)
{
    QJsonObject document;
    return ReadJson(from, document, error) && WriteJson(to, document, error);
}

} // namespace

bool MakeDemoServiceData(const QString& templateDir, const QString& outDir, QString& error)
{
    QDir out(outDir);
    // Everything in outDir is deleted, so files of an earlier build do not linger. It must not
    // contain templateDir, which is read only afterwards.
    if (out.exists() && !out.removeRecursively())
        return Fail(error, "cannot clear " + outDir);
    if (!QDir().mkpath(outDir))
        return Fail(error, "cannot make " + outDir);
    if (!CopyJson(templateDir + "/service.json", outDir + "/service.json", error) ||
        !CopyJson(templateDir + "/languages.json", outDir + "/languages.json", error) ||
        !MakeRegions(templateDir + "/regions.json", outDir + "/regions.json", error))
        return false;
    // The account document is optional: if the templates have none, the build goes on without it.
    if (QFileInfo::exists(templateDir + "/account/account.json") &&
        (!QDir().mkpath(outDir + "/account") ||
         !CopyJson(templateDir + "/account/account.json", outDir + "/account/account.json", error)))
        return false;
    const QDir devices(templateDir + "/devices");
    // A missing devices folder gives an empty list and so no catalogues. Sorting by name keeps the
    // order, and with it the first error reported, the same on each run.
    for (const QString& swid : devices.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
    {
        if (!IsPlainSegment(swid))
            return Fail(error, "device folder \"" + swid + "\" is not a plain name");
        const QString catalogue = devices.filePath(swid + "/catalogue.json");
        if (QFileInfo::exists(catalogue) &&
            !MakeCatalogue(catalogue, outDir + "/devices/" + swid + "/catalogue.json", outDir, error))
            return false;
    }
    return MakeUpdateData(templateDir, outDir, error);
}
