// Installing an update as a user does it: the demo service's content for the
// temporary copy of the demo device, chosen on the install pages and written
// through the install progress page; the files on the device checked, a
// picture of each step under build/screenshots/e2e/install_update/.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "baselib/debugtools/debug_logger.h"
#include "install_steps.h"
#include "shell/main_frame.h"

namespace fs = std::filesystem;
using namespace e2e_install;

namespace
{

// The warnings and errors the program logs (failed checks among them, which come as errors, naming
// their file).
class WarningLines : public DEBUG_LOG_SINK
{
public:
    bool Accept(int level, const char*) override { return level >= 1 && level <= 2; }
    void Write(const LOG_RECORD& record) override
    {
        std::lock_guard<std::mutex> hold(Lock());
        Lines().push_back(std::string(record.channel) + ": " + record.text);
    }
    const char* GetName() const override { return "install_update_warnings"; }
    static std::mutex& Lock()
    {
        static std::mutex lock;
        return lock;
    }
    static std::vector<std::string>& Lines()
    {
        static std::vector<std::string> lines;
        return lines;
    }
};

} // namespace

TEST(Journey, InstallsAnUpdateThroughTheWizardAndTheProgressPage)
{
    e2e::Journey journey("install_update");
    DEBUG_LOGGER::GetInstance()->AddSink(new WarningLines);
    OFFER western;
    const int code = journey.Run(
        [&](e2e::Journey& j)
        {
            ConnectDevice(j);
            western = j.OnUi([] { return LatestOffer("map_western_europe"); });
            ASSERT_FALSE(western.version.empty());
            ASSERT_NE(ObjectVersion(j.DeviceDir(), "map_western_europe"), western.version)
                << "the demo device holds the latest map already";
            StartUpdateInstall(j);
            j.WaitUntil(
                "the install's end", [] { return Enabled(kProgress, IDOK); }, 180000);
            j.Screenshot("result");
            ClickIn(j, kProgress, IDOK);
            j.WaitForPopupGone(kProgress);
            j.ScreenshotMainWindow("after");
            j.OnUi([] { g_pMainFrame->RequestClose(); });
            EXPECT_EQ(j.WaitForEnd(), 0);
        });
    EXPECT_EQ(code, 0);

    // The chosen update is on the device, whole.
    const fs::path device = journey.DeviceDir();
    EXPECT_EQ(ObjectVersion(device, "map_western_europe"), western.version);
    for (const auto& [path, size] : western.files)
    {
        ASSERT_TRUE(fs::exists(device / path)) << path;
        EXPECT_EQ(qint64(fs::file_size(device / path)), size) << path;
    }
    EXPECT_TRUE(PartFiles(device).empty());
    // The install itself has nothing to warn of: no recovery of an install
    // that was never interrupted, no failed check of the install model.
    std::lock_guard<std::mutex> hold(WarningLines::Lock());
    for (const std::string& line : WarningLines::Lines())
    {
        EXPECT_TRUE(line.rfind("backend: ", 0) != 0 && line.find("install_model/") == std::string::npos)
            << "logged: " << line;
    }
}
