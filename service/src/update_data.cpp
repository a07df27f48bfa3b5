/*
 * Builds two parts of a demo data folder from a template: selfupdate, whose manifest is completed
 * with details of an installer generated here, and partner, whose account list is copied with the
 * files it names. Each part starts from its own JSON file and counts as done when that file is
 * absent. The self-update part runs first. The first failure stops the work and sets error,
 * leaving what was already written in place.
 */
#include "update_data.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cstdint>

#include "service_paths.h"

namespace
{

bool Fail(QString& error, const QString& text)
{
    error = text;
    return false;
}

bool ReadObject(const QString& path, QJsonObject& out, QString& error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Fail(error, "cannot read " + path);
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parse);
    // Text that does not parse gives a null document, so this one test covers broken JSON as well
    // as an array at the top.
    if (!document.isObject())
        return Fail(error, path + ": not a JSON object");
    out = document.object();
    return true;
}

bool WriteBytes(const QString& path, const QByteArray& bytes, QString& error)
{
    QDir().mkpath(QFileInfo(path).path());
    // QSaveFile writes to a temporary file and puts it in place at commit, so a failed write
    // leaves an earlier file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return Fail(error, "cannot write " + path);
    return true;
}

// A runnable demo installer of exactly size bytes: a script that installs
// nothing, then comment lines of made-up text (the same at every build) that
// give the download a size worth a progress bar.
QByteArray DemoInstaller(const QString& version, int64_t size)
{
    QByteArray script = "#!/bin/sh\n"
                        "# Demo installer of the demo service for version " +
                        version.toUtf8() +
                        ": it installs nothing.\n"
                        "exit 0\n";
    // The start must not be 0: the shifts and xors below would then yield 0 for good, and every
    // letter would be the same.
    uint64_t state = 0x9E3779B97F4A7C15ull;
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    while (script.size() < size)
    {
        QByteArray line = "# ";
        // Each line is 64 bytes: two for the comment mark, 61 letters and the line break.
        for (int i = 0; i < 61; ++i)
        {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            line += letters[state % 36];
        }
        line += '\n';
        script += line;
    }
    // The last line may run past size, so the cut can fall inside it; the final byte is then made
    // a line break again.
    script.truncate(size);
    if (!script.isEmpty())
        script[script.size() - 1] = '\n';
    return script;
}

bool MakeSelfUpdate(const QString& templateDir, const QString& outDir, QString& error)
{
    const QString manifestPath = templateDir + "/selfupdate/manifest.json";
    if (!QFileInfo::exists(manifestPath))
        return true;
    QJsonObject manifest;
    if (!ReadObject(manifestPath, manifest, error))
        return false;
    const QString version = manifest.value("version").toString();
    const double number = manifest.value("version_number").toDouble(-1);
    // A missing or non-numeric version_number reads as -1 and fails the range. The plain version
    // matters to the script too: a line break in it would end the comment line that holds it.
    if (!IsPlainSegment(version) || number < 1 || number > 4294967295.0)
        return Fail(error, manifestPath + ": needs a plain version and a version_number of 1 .. 4294967295");
    QJsonObject installer = manifest.value("installer").toObject();
    const QString file = installer.value("file").toString();
    const double bytes = installer.value("demo_bytes").toDouble(-1);
    // A ".json" name could replace the manifest beside it, and IsUpdateDownload does not count one
    // as a download. With the longest version, 128 characters, the script proper takes 217 bytes,
    // so the minimum of 256 keeps its exit line whole.
    if (!IsPlainSegment(file) || file.endsWith(".json") || bytes < 256 || bytes > 64.0 * 1024 * 1024)
        return Fail(error,
                    manifestPath + ": the installer needs a plain file name and demo_bytes of 256 .. 64 MiB");
    const QByteArray content = DemoInstaller(version, static_cast<int64_t>(bytes));
    if (!WriteBytes(outDir + "/selfupdate/" + file, content, error))
        return false;
    // demo_bytes is an instruction to this step and is not published; members not touched here
    // pass through from the template.
    installer.remove("demo_bytes");
    installer["size"] = bytes;
    installer["sha256"] =
        QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
    installer["url"] = "/selfupdate/" + file;
    manifest["installer"] = installer;
    return WriteBytes(outDir + "/selfupdate/manifest.json", QJsonDocument(manifest).toJson(), error);
}

bool CopyPartner(const QString& templateDir, const QString& outDir, QString& error)
{
    const QString accountsPath = templateDir + "/partner/accounts.json";
    if (!QFileInfo::exists(accountsPath))
        return true;
    QJsonObject accounts;
    if (!ReadObject(accountsPath, accounts, error))
        return false;
    for (const QJsonValue& value : accounts.value("accounts").toArray())
    {
        const QJsonObject account = value.toObject();
        if (account.value("email").toString().isEmpty() || account.value("salt").toString().isEmpty() ||
            account.value("password_sha256").toString().size() != 64)
            return Fail(error, accountsPath + ": an account needs email, salt and password_sha256");
        const QJsonObject files = account.value("files").toObject();
        for (auto it = files.begin(); it != files.end(); ++it)
        {
            const QString name = it.value().toString();
            QFile source(templateDir + "/partner/" + name);
            // The name is tested before the file is opened. accounts.json is refused because it
            // would make the account list itself a partner's download.
            if (!IsPlainSegment(name) || name == "accounts.json" || !source.open(QIODevice::ReadOnly))
                return Fail(error, accountsPath + ": no partner file \"" + name + "\"");
            if (!WriteBytes(outDir + "/partner/" + name, source.readAll(), error))
                return false;
        }
    }
    // Written after the files it names, so a failed copy does not leave a new list pointing at a
    // missing file.
    return WriteBytes(outDir + "/partner/accounts.json", QJsonDocument(accounts).toJson(), error);
}

} // namespace

bool MakeUpdateData(const QString& templateDir, const QString& outDir, QString& error)
{
    return MakeSelfUpdate(templateDir, outDir, error) && CopyPartner(templateDir, outDir, error);
}
