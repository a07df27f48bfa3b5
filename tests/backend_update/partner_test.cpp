// The partner download and its device write, and every call of these
// components with the service stopped.
#include "baselib/lumcore/icarvio_dl.h"
#include "baselib/lumcore/idownload_manager.h"
#include "baselib/lumcore/ierror_report.h"
#include "baselib/lumcore/iself_update.h"
#include "update_fixture.h"

namespace
{

// Keeps the latest values and the number of calls. The test creates it on its own stack and passes
// a pointer, so whoever receives it must not delete it.
class PROGRESS_COUNTER final : public ZEV_COMPLETION_FUNCTOR
{
public:
    ZEVSTATUS Invoke(const ZEVSTATUS&, intptr_t percent, uintptr_t count) override
    {
        last = percent;
        total = count;
        ++calls;
        return ZEVSTATUS_SYSTEM_SUCCESS;
    }
    bool IsBoundTo(const void*) const override { return false; }
    int calls = 0;
    // No percentage is negative, so -1 tells "never called" from a report of 0 percent.
    intptr_t last = -1;
    uintptr_t total = 0;
};

using PartnerTest = UpdateFixture;

// Follows the address book the whole way: from the service into a buffer, from the buffer to the
// device, with a comparison against the service's own file after each step.
TEST_F(PartnerTest, AddressBookReachesTheDevice)
{
    ConnectDevice();
    ICARVIO_DL* partner = Component<ICARVIO_DL>();
    ASSERT_NE(partner, nullptr);
    void* data = nullptr;
    uint32_t size = 0;
    PROGRESS_COUNTER progress;
    ASSERT_TRUE(partner
                    ->Download("demo@partner.example", "partner-demo-2026", CARVIO_DL_ADDRESS_BOOK, &data,
                               &size, &progress)
                    .Succeeded());
    ASSERT_NE(data, nullptr);
    const std::string kml = ReadText(ServiceDir() / "partner/carviome.kml");
    EXPECT_EQ(std::string(static_cast<const char*>(data), size), kml);
    EXPECT_GE(progress.calls, 1);
    EXPECT_EQ(progress.last, 100);
    EXPECT_EQ(progress.total, 100u);

    // Works only because ConnectDevice ran above; without a device the same call answers
    // ZEVSTATUS_DEVICE_ENOT_CONNECTED.
    ASSERT_TRUE(ZEVR_SaveObject(data, size, WSTRING(u"userdata/poi/carviome.kml")).Succeeded());
    // The buffer belongs to the caller, who releases it as an array of bytes, and only after the
    // write has read from it.
    delete[] static_cast<uint8_t*>(data);
    EXPECT_EQ(ReadText(DeviceDir() / "userdata/poi/carviome.kml"), kml);
    // No partial file may stay beside the finished one.
    EXPECT_FALSE(fs::exists(DeviceDir() / "userdata/poi/carviome.kml.filepart"));
}

TEST_F(PartnerTest, RefusedDownloadsLeaveNoData)
{
    ICARVIO_DL* partner = Component<ICARVIO_DL>();
    // A wrong password is refused as a failed login, and a right login asking for the speed
    // cameras gets "source not found". An empty password and the kind 3 both count as misuse.
    const struct
    {
        const char* email;
        const char* password;
        int32_t kind;
        uint32_t code;
    } cases[] = {
        {"demo@partner.example", "wrong", CARVIO_DL_ADDRESS_BOOK, ZEVSTATUS_SERVER_EAUTH_FAILED.code},
        {"demo@partner.example", "partner-demo-2026", CARVIO_DL_SPEED_CAMERAS,
         ZEVSTATUS_TRANSFER_ESOURCE_NOT_FOUND.code},
        {"demo@partner.example", "", CARVIO_DL_ADDRESS_BOOK, ZEVSTATUS_SYSTEM_EMISUSAGE.code},
        {"demo@partner.example", "partner-demo-2026", 3, ZEVSTATUS_SYSTEM_EMISUSAGE.code},
    };
    for (const auto& c : cases)
    {
        // Filled with values that are neither null nor zero, so the checks below prove that
        // Download itself resets both outputs when it fails.
        void* data = reinterpret_cast<void*>(1);
        uint32_t size = 99;
        EXPECT_EQ(partner->Download(c.email, c.password, c.kind, &data, &size, nullptr).code, c.code)
            << c.password << " " << c.kind;
        EXPECT_EQ(data, nullptr);
        EXPECT_EQ(size, 0u);
    }
    // Two of the cases above carry the right password, and it must not show up in a logged request
    // line.
    for (const QString& line : mService.RequestLog())
        EXPECT_FALSE(line.contains("partner-demo-2026"));
}

TEST_F(PartnerTest, DeviceWriteStaysBelowTheDeviceRoot)
{
    const char bytes[] = "x";
    // The path is a good one, so the missing device alone causes this answer.
    EXPECT_EQ(ZEVR_SaveObject(bytes, 1, WSTRING(u"userdata/poi/a.kml")),
              ZEVSTATUS(ZEVSTATUS_DEVICE_ENOT_CONNECTED));
    ConnectDevice();
    fs::create_directories(mDir / "outside");
    // The link sits below the device root but leads out of it. A check that only looks for ".." in
    // the text would let leads_out/escape.kml through.
    fs::create_symlink(mDir / "outside", DeviceDir() / "leads_out");
    // Being below the root is not enough: content/map.object and quorvex_device.txt are inside it
    // and still refused.
    for (const char16_t* path : {u"../escape.kml", u"/etc/escape.kml", u"content/map.object",
                                 u"quorvex_device.txt", u"leads_out/escape.kml", u""})
        EXPECT_EQ(ZEVR_SaveObject(bytes, 1, WSTRING(path)), ZEVSTATUS(ZEVSTATUS_SYSTEM_EMISUSAGE))
            << fs::path(std::u16string(path)).string();
    // The status codes alone would not show that nothing was written through the link.
    EXPECT_TRUE(fs::is_empty(mDir / "outside"));
}

TEST_F(PartnerTest, EveryCallAnswersWithTheServiceStopped)
{
    // Stopped before the first call, while mBase still holds its address, so the calls run into a
    // refused connection.
    mService.Stop();
    WSTRING name;
    IERROR_REPORT* report = Component<IERROR_REPORT>();
    // Building a report works without the service. It comes before the clock starts and gives the
    // upload a real report to fail on.
    ASSERT_TRUE(report->BuildReport(name, WSTRING(WorkingDir().u16string().c_str()),
                                    ZEVSTATUS(ZEVSTATUS_SYSTEM_ERROR), WSTRING(), false));
    const auto started = std::chrono::steady_clock::now();

    EXPECT_FALSE(report->UploadReport(name, WSTRING(mBase.toString().toStdU16String().c_str()),
                                      ERROR_REPORT_INFO(), WSTRING(u"2.0.0")));
    void* data = nullptr;
    uint32_t size = 0;
    EXPECT_TRUE(Component<ICARVIO_DL>()
                    ->Download("demo@partner.example", "partner-demo-2026", CARVIO_DL_ADDRESS_BOOK, &data,
                               &size, nullptr)
                    .Failed());
    EXPECT_EQ(data, nullptr);
    ISELF_UPDATE* update = Component<ISELF_UPDATE>();
    EXPECT_FALSE(update->IsUpdateAvailable());
    // Without an offer the version number is 0.
    EXPECT_EQ(update->GetVersionNumber(), 0ul);
    // A download asked for anyway ends as a failure the popup shows.
    ASSERT_TRUE(update->StartUpdate().Succeeded());
    EXPECT_TRUE(DrainUntil([&] { return update->GetState() == SELF_UPDATE_FAILED; }));
    EXPECT_GT(update->GetStatusMessage().length(), 0);
    EXPECT_TRUE(DrainUntil([&] { return !Component<IDOWNLOAD_MANAGER>()->IsBusy(); }));
    // A refused connection is answered at once, not after the transfer timeout.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));
}

} // namespace
