/*
 * Takes the device's logs through a whole upload and reads them back from the demo service. The
 * two refusals come first, no device and then a device without logs, so the steps must stay in
 * this order. The service's listing names one archive, whose entries are then compared.
 */
#include "backend/zevr_extras.h"
#include "update_fixture.h"

namespace
{

class TracklogUpload : public UpdateFixture
{
};

TEST_F(TracklogUpload, DeviceLogsReachTheUploadBox)
{
    EXPECT_EQ(ZEVR_UploadLogs().code, ZEVSTATUS_DEVICE_ENOT_CONNECTED.code);
    ConnectDevice();
    EXPECT_EQ(ZEVR_UploadLogs().code, ZEVSTATUS_CONTENT_EEMPTY.code);

    WriteText(DeviceDir() / "tracklogs/20261201.log", "trip one");
    WriteText(DeviceDir() / "tracklogs/20261202.log", "trip two");
    fs::create_symlink("/etc/hostname", DeviceDir() / "tracklogs/link.log"); // never packed
    ASSERT_TRUE(ZEVR_UploadLogs().Succeeded());
    EXPECT_TRUE(ZEVR_WaitForLogUpload().Succeeded());

    const QJsonArray uploads =
        QJsonDocument::fromJson(Page("uploads.json")).object().value("uploads").toArray();
    ASSERT_EQ(uploads.size(), 1);
    const std::string name = uploads[0].toObject().value("name").toString().toStdString();
    // rfind from position 0 can match only at the start, so 0 means the prefix is there.
    EXPECT_EQ(name.rfind("log-", 0), 0u) << name;
    const std::map<std::string, std::string> stored = ReadZip(ServiceDir() / "uploads" / name);
    EXPECT_EQ(stored, (std::map<std::string, std::string>{{"tracklogs/20261201.log", "trip one"},
                                                          {"tracklogs/20261202.log", "trip two"}}));
}

} // namespace
