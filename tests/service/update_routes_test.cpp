// The program update, the upload box and the partner download of the demo
// service, on a copy of its data folder (so uploads stay in the test's folder).
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QUrlQuery>

#include <filesystem>

#include "service/demo_service.h"
#include "service_test_support.h"
#include "temp_dir.h"

namespace
{

// Works like Fetch but sends a body. The reply's headers are not copied, so Header() finds nothing
// in the result, and a request that runs into the 20 second limit shows as status 0.
Reply Post(const QUrl& url, const QByteArray& body, const QByteArray& type,
           const std::vector<std::pair<QByteArray, QByteArray>>& headers = {})
{
    EnsureApplication();
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, type);
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    std::unique_ptr<QNetworkReply> reply(manager.post(request, body));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    Reply out;
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.body = reply->readAll();
    out.error = reply->error();
    return out;
}

// Makes a body of exactly the given size that starts like a zip archive: Zip(100) is the four
// signature bytes and 96 times 'z'. It cannot be unpacked, and the service accepts it all the
// same. The size must be at least 4.
QByteArray Zip(qsizetype size)
{
    QByteArray bytes("PK\x03\x04", 4);
    bytes += QByteArray(size - bytes.size(), 'z');
    return bytes;
}

// Values are percent-encoded before they go in, because a plain "+" would be read as a space in
// form data. "@" becomes %40, and the full encoding at the end leaves such codes as they are.
QByteArray Form(const QString& email, const QString& password, const QString& kind)
{
    QUrlQuery form;
    form.addQueryItem("email", QString::fromLatin1(QUrl::toPercentEncoding(email)));
    form.addQueryItem("password", QString::fromLatin1(QUrl::toPercentEncoding(password)));
    form.addQueryItem("kind", kind);
    return form.query(QUrl::FullyEncoded).toUtf8();
}

class UpdateRoutesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureApplication();
        // The copy must be complete before Start, which is given the copied folder. A failed copy
        // throws and fails the test.
        std::filesystem::copy(DemoService::DefaultDataDir().toStdString(), m_data / "data",
                              std::filesystem::copy_options::recursive);
        m_base = m_service.Start(QString::fromStdString((m_data / "data").string()));
        ASSERT_FALSE(m_base.isEmpty()) << m_service.LastError().toStdString();
    }
    QUrl At(const QString& path) const { return m_base.resolved(QUrl(path)); }

    // Declared before m_service, so the folder is removed only after the service object is gone.
    TempDir m_data{"service-update"};
    DemoService m_service;
    QUrl m_base;
};

TEST_F(UpdateRoutesTest, ManifestNamesAnInstallerWithItsHash)
{
    const Reply manifest = Fetch(At("selfupdate/manifest.json"));
    ASSERT_EQ(manifest.status, 200);
    const QJsonObject installer = manifest.Json().value("installer").toObject();
    EXPECT_GT(manifest.Json().value("version_number").toInteger(), 0);
    const Reply file = Fetch(At(installer.value("url").toString()));
    ASSERT_EQ(file.status, 200);
    // Size and hash come from the manifest and the bytes from the address it names, so a manifest
    // that no longer matches its installer fails here.
    EXPECT_EQ(file.body.size(), installer.value("size").toInteger());
    EXPECT_EQ(Sha256(file.body), installer.value("sha256").toString().toLatin1());
    EXPECT_TRUE(file.body.startsWith("#!/bin/sh\n"));

    // The package hooks reach the installer, never the manifest.
    m_service.SetCorruptPackages(true);
    EXPECT_NE(Sha256(Fetch(At(installer.value("url").toString())).body),
              installer.value("sha256").toString().toLatin1());
    EXPECT_EQ(Fetch(At("selfupdate/manifest.json")).body, manifest.body);
}

TEST_F(UpdateRoutesTest, UploadsAreStoredUnderNamesOfTheServiceAndListed)
{
    // The client sends no file name, only the kind in the path and two headers. The checks below
    // look for the first header's value on the uploads page.
    const Reply stored = Post(At("upload/report"), Zip(1000), "application/zip",
                              {{"X-Report-Status", "8004A00F"}, {"X-Product-Version", "2.0.0"}});
    ASSERT_EQ(stored.status, 201) << stored.body.toStdString();
    const QString name = stored.Json().value("name").toString();
    // The service builds the name itself from the kind, here "report-", and the ending ".zip".
    EXPECT_TRUE(name.startsWith("report-") && name.endsWith(".zip")) << name.toStdString();
    EXPECT_EQ(QFileInfo(QString::fromStdString((m_data / "data/uploads").string()) + "/" + name).size(),
              1000);

    const Reply page = Fetch(At("uploads"));
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.body.contains(name.toUtf8()));
    EXPECT_TRUE(page.body.contains("8004A00F"));
    const QJsonArray listed = Fetch(At("uploads.json")).Json().value("uploads").toArray();
    // Stops the test if the list is empty, before its first entry is read.
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0].toObject().value("name").toString(), name);
    EXPECT_EQ(listed[0].toObject().value("kind").toString(), "report");

    // Stored uploads are never served back.
    EXPECT_EQ(Fetch(At("uploads/" + name)).status, 404);
}

TEST_F(UpdateRoutesTest, UploadsThatDoNotFitAreRefused)
{
    struct CASE
    {
        const char* path;
        QByteArray body;
        int status;
    };
    // The third body is 8388609 bytes, one more than 8 MiB. Uploads of exactly 8 MiB are accepted
    // further down, so the cap includes its limit.
    const CASE cases[] = {
        {"upload/report", QByteArray(), 400},             // nothing sent
        {"upload/report", QByteArray("plain text"), 415}, // not an archive
        {"upload/report", Zip(8 * 1024 * 1024 + 1), 413}, // above the per-upload cap
        {"upload/secrets", Zip(100), 404},                // no such kind
        {"upload", Zip(100), 404},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(Post(At(c.path), c.body, "application/zip").status, c.status) << c.path << " " << c.status;
    // The address exists but takes uploads only, so a GET gives 405 and not 404.
    EXPECT_EQ(Fetch(At("upload/report")).status, 405);
    // A refused upload must leave nothing behind. This also makes sure the count of eight below
    // starts from an empty box.
    EXPECT_TRUE(Fetch(At("uploads.json")).Json().value("uploads").toArray().isEmpty());

    // The box as a whole is capped too: eight full uploads fill it.
    for (int i = 0; i < 8; ++i)
        ASSERT_EQ(Post(At("upload/log"), Zip(8 * 1024 * 1024), "application/zip").status, 201);
    // Eight uploads of 8 MiB make 64 MiB, so even 100 more bytes no longer fit and get 507.
    EXPECT_EQ(Post(At("upload/log"), Zip(100), "application/zip").status, 507);
}

TEST_F(UpdateRoutesTest, PartnerDownloadNeedsTheAccount)
{
    QFile kml(DemoService::DefaultDataDir() + "/partner/carviome.kml");
    ASSERT_TRUE(kml.open(QIODevice::ReadOnly));
    // The address is written here with capitals and in the cases below without, and both must
    // reach the same account.
    const Reply good = Post(At("partner/download"), Form("Demo@Partner.example", "partner-demo-2026", "0"),
                            "application/x-www-form-urlencoded");
    EXPECT_EQ(good.status, 200);
    EXPECT_EQ(good.body, kml.readAll());

    // A wrong password and an unknown account both give 401, so the answer does not show which of
    // the two was wrong. Kind 1 is valid but has no file for this account, while kind 7 is not a
    // kind at all, hence 404 against 400.
    const struct
    {
        QByteArray form;
        int status;
    } cases[] = {
        {Form("demo@partner.example", "wrong", "0"), 401},
        {Form("nobody@partner.example", "partner-demo-2026", "0"), 401},
        {Form("demo@partner.example", "partner-demo-2026", "1"), 404}, // nothing of that kind
        {Form("demo@partner.example", "partner-demo-2026", "7"), 400},
        {Form("", "", "0"), 400},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Post(At("partner/download"), c.form, "application/x-www-form-urlencoded").status, c.status)
            << c.form.toStdString();
    // The accounts and files are never served as files, and credentials never go in a URL.
    EXPECT_EQ(Fetch(At("partner/accounts.json")).status, 404);
    EXPECT_EQ(Fetch(At("partner/carviome.kml")).status, 404);
    // By now the log covers the accepted request and the refused ones, so the password must be
    // missing from both sorts of entry.
    for (const QString& line : m_service.RequestLog())
        EXPECT_FALSE(line.contains("partner-demo-2026"));
}

} // namespace
