// Error reports against the demo service's upload box.
#include <condition_variable>

#include "baselib/lumcore/ierror_report.h"
#include "update_fixture.h"

namespace
{

// Carries the result of an upload out to a waiting test. It holds references only, so the lock,
// the condition and the result must outlive it; the test creates it with new and hands it over
// without deleting it.
class DONE_RECORDER final : public ZEV_COMPLETION_FUNCTOR
{
public:
    DONE_RECORDER(std::mutex& lock, std::condition_variable& changed, int& result)
        : mLock(lock), mChanged(changed), mResult(result)
    {
    }
    ZEVSTATUS Invoke(const ZEVSTATUS&, intptr_t stored, uintptr_t) override
    {
        // The result is written and announced under the lock, so a waiter cannot miss it between
        // testing its condition and going to sleep.
        std::lock_guard<std::mutex> hold(mLock);
        mResult = int(stored);
        mChanged.notify_all();
        return ZEVSTATUS_SYSTEM_SUCCESS;
    }
    bool IsBoundTo(const void*) const override { return false; }

private:
    std::mutex& mLock;
    std::condition_variable& mChanged;
    int& mResult;
};

class ReportTest : public UpdateFixture
{
protected:
    // The caller's record for an upload. The login name is expected to reach info.json, while the
    // token in the device text must not reach any stored file.
    ERROR_REPORT_INFO Info()
    {
        ERROR_REPORT_INFO info;
        info.deviceText = WSTRING(u"Demo navigator, token=devicesecret");
        info.loginName = WSTRING(u"demo-user");
        info.number1 = 7;
        info.number2 = 9;
        info.statusCode = WSTRING(u"8004A00F");
        return info;
    }
};

TEST_F(ReportTest, ReportWithLogsLandsInTheBoxWithoutSecrets)
{
    // Two files named like session logs and one that is not: the first two belong in the report,
    // notes.txt does not.
    WriteText(mDir / "logs/rk_0101_100000.zvl", "older log");
    WriteText(mDir / "logs/rk_0102_100000.zvl", "newer log");
    WriteText(mDir / "logs/notes.txt", "not a session log");
    // Has to be set before BuildReport for the logs to be found, and is emptied again after the
    // upload.
    ZEVR_SetErrorReportLogDirectory((mDir / "logs").string());
    IERROR_REPORT* report = Component<IERROR_REPORT>();
    ASSERT_NE(report, nullptr);

    // The same code as in Info(), 8004A00F. The three secrets come in by different ways: the
    // password in this message, the cookie in the user's text, the token in the device text.
    ZEVSTATUS status(0x8004A00Fu);
    status.message = WSTRING(u"login failed for password=hunter2");
    WSTRING name;
    // BuildReport fills in name, and that name is all UploadReport is given to find the report
    // again.
    ASSERT_TRUE(report->BuildReport(name, WSTRING(WorkingDir().u16string().c_str()), status,
                                    WSTRING(u"It broke; Cookie: JSESSIONID=ABC123 and more"), false));
    ASSERT_GT(name.length(), 0);
    ASSERT_TRUE(report->UploadReport(name, WSTRING(mBase.toString().toStdU16String().c_str()), Info(),
                                     WSTRING(u"2.0.0")));
    ZEVR_SetErrorReportLogDirectory("");

    // The box's page lists it with its status and version.
    const QByteArray listing = Page("uploads.json");
    const QJsonArray uploads = QJsonDocument::fromJson(listing).object().value("uploads").toArray();
    // Stops the test here if it fails, since the next line reads the first entry. The listing is
    // printed to show what the box held instead.
    ASSERT_EQ(uploads.size(), 1) << listing.toStdString();
    const QJsonObject entry = uploads[0].toObject();
    EXPECT_EQ(entry.value("status").toString(), "8004A00F");
    EXPECT_EQ(entry.value("product_version").toString(), "2.0.0");
    EXPECT_TRUE(Page("uploads").contains(entry.value("name").toString().toUtf8()));

    // What the service stored: the report, the session logs and the caller's record.
    const std::map<std::string, std::string> stored =
        ReadZip(ServiceDir() / "uploads" / entry.value("name").toString().toStdString());
    // Checked before at(), which throws for a file that is not in the map.
    ASSERT_TRUE(stored.count("report.txt"));
    EXPECT_NE(stored.at("report.txt").find("8004A00F"), std::string::npos);
    // The words before the cookie survive, so the secret is taken out without dropping the whole
    // text.
    EXPECT_NE(stored.at("report.txt").find("It broke"), std::string::npos);
    // Each count is 0 or 1, so a sum of 2 means that both logs are there.
    EXPECT_EQ(stored.count("logs/rk_0101_100000.zvl") + stored.count("logs/rk_0102_100000.zvl"), 2u);
    EXPECT_EQ(stored.count("logs/notes.txt"), 0u);
    ASSERT_TRUE(stored.count("info.json"));
    EXPECT_NE(stored.at("info.json").find("demo-user"), std::string::npos);
    // Searches every stored file, the logs included, not just the ones where a secret was put in.
    for (const auto& [file, bytes] : stored)
        for (const char* secret : {"hunter2", "ABC123", "devicesecret"})
            EXPECT_EQ(bytes.find(secret), std::string::npos) << secret << " in " << file;
}

TEST_F(ReportTest, UploadOnTheComponentsThreadCallsBackOnce)
{
    IERROR_REPORT* report = Component<IERROR_REPORT>();
    WSTRING name;
    ASSERT_TRUE(report->BuildReport(name, WSTRING(WorkingDir().u16string().c_str()),
                                    ZEVSTATUS(ZEVSTATUS_SYSTEM_ERROR), WSTRING(), false));
    std::mutex lock;
    std::condition_variable changed;
    // -1 means no answer yet; the recorder overwrites it with the stored value, 1 for a report
    // that arrived.
    int result = -1;
    ASSERT_TRUE(report
                    ->StartUploadReport(name, WSTRING(mBase.toString().toStdU16String().c_str()), Info(),
                                        WSTRING(u"2.0.0"), new DONE_RECORDER(lock, changed, result))
                    .Succeeded());
    // The callback may come before this line. wait_for tests the condition before it sleeps, so an
    // early result is still seen, and it gives the lock up while sleeping so that Invoke can get
    // in.
    std::unique_lock<std::mutex> hold(lock);
    ASSERT_TRUE(changed.wait_for(hold, std::chrono::seconds(20), [&] { return result != -1; }));
    EXPECT_EQ(result, 1);
}

// The report built here is real, so each call below has just one unusable argument: an empty
// address, a file address, a name that climbs out of the folder, a name with no report behind it.
TEST_F(ReportTest, UnusableAddressesAndNamesFail)
{
    IERROR_REPORT* report = Component<IERROR_REPORT>();
    WSTRING name;
    ASSERT_TRUE(report->BuildReport(name, WSTRING(WorkingDir().u16string().c_str()),
                                    ZEVSTATUS(ZEVSTATUS_SYSTEM_ERROR), WSTRING(), false));
    const WSTRING base(mBase.toString().toStdU16String().c_str());
    EXPECT_FALSE(report->UploadReport(name, WSTRING(), Info(), WSTRING(u"2.0.0")));
    EXPECT_FALSE(report->UploadReport(name, WSTRING(u"file:///etc"), Info(), WSTRING(u"2.0.0")));
    EXPECT_FALSE(report->UploadReport(WSTRING(u"../../etc/passwd"), base, Info(), WSTRING(u"2.0.0")));
    EXPECT_FALSE(report->UploadReport(WSTRING(u"missing.zip"), base, Info(), WSTRING(u"2.0.0")));
}

} // namespace
