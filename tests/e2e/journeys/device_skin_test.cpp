// A device of a brand with a look of its own switches the program to that
// look while it is connected; pulled, it leaves the start-up look behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "backend/zevr_account.h"
#include "journey.h"
#include "skin/pellora_skin.h"

namespace
{

// The window title the loaded look gives (the demo brand's look names itself).
std::u16string SkinTitle()
{
    return g_Skin != nullptr ? std::u16string(g_Skin->GetText("title", u"")) : std::u16string();
}

bool HasDemoLook()
{
    return SkinTitle().find(u"(Demo)") != std::u16string::npos;
}

// The demo device as a device of the brand "demo", whose look the skin folder holds.
void MakeDemoBrand(const std::filesystem::path& device)
{
    const std::filesystem::path file = device / "quorvex_device.txt";
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    in.close();
    const std::string branded =
        std::regex_replace(text.str(), std::regex("(^|\n)brand =[^\n]*"), "$1brand = demo");
    ASSERT_NE(branded, text.str());
    std::ofstream(file, std::ios::trunc) << branded;
}

} // namespace

TEST(Journey, ADevicesOwnLookLastsWhileItIsConnected)
{
    e2e::Journey journey("device_skin");
    MakeDemoBrand(journey.DeviceDir());
    const std::filesystem::path device = journey.DeviceDir();
    const int code = journey.Run(
        [&](e2e::Journey& j)
        {
            j.AcceptLicence();
            j.WaitUntil("the device's look", [] { return HasDemoLook(); });
            j.AnswerDeviceQuestions();
            j.ScreenshotMainWindow("device_look");
            std::filesystem::rename(device, device.string() + "-away");
            j.WaitUntil("the device gone", [] { return ZEVR_GetDeviceConnectionCopy().pDevice == nullptr; });
            j.WaitUntil("the start-up look back", [] { return !HasDemoLook() && !SkinTitle().empty(); });
            j.ScreenshotMainWindow("start_up_look");
            std::filesystem::rename(device.string() + "-away", device);
            j.WaitUntil("the device's look again", [] { return HasDemoLook(); });
        });
    EXPECT_EQ(code, 0);
}
