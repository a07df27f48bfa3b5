#include <set>

#include "backend_fixture.h"

namespace
{

using DemoDeviceTest = BackendFixture;

// The shipped configuration names the demo device the build makes: the program
// has a device with nothing attached, with content of every kind.
TEST_F(DemoDeviceTest, ShippedConfigurationFindsTheDemoDevice)
{
    ::setenv("QUORVEX_RUNTIME_DIR", (std::string(std::getenv("QUORVEX_SOURCE_DIR")) + "/data").c_str(), 1);
    Start();
    DEVICE_INFO device;
    ASSERT_TRUE(ZEVR_GetConnectedDevice(device).Succeeded());
    EXPECT_EQ(device.swid, u"DEMO-NAV-0001");
    EXPECT_EQ(device.connectionKind, DEVICE_CONNECTION_FOLDER);
    EXPECT_TRUE(device.brandTag.empty());

    std::list<_ZEVROBJECT> packages;
    ASSERT_TRUE(ZEVR_GetPackages(packages, u"DEVICE").Succeeded());
    std::set<std::u16string> mainTypes;
    for (const _ZEVROBJECT& object : packages)
    {
        std::u16string type = object.GetPropertyString(ZEV_PROP_CONTENT_TYPE, u"");
        mainTypes.insert(type.substr(0, type.find(u'/')));
        // The build wrote every listed file.
        EXPECT_GT(object.GetProperty(ZEV_PROP_SIZE).AsInt64(), 0) << std::string(type.begin(), type.end());
        EXPECT_LT(object.handle, 1000u);
    }
    EXPECT_EQ(mainTypes, (std::set<std::u16string>{u"x-map", u"x-poi", u"x-guidance-voice", u"x-landmark",
                                                   u"x-speedcam", u"x-skin", u"x-software"}));
}

} // namespace
