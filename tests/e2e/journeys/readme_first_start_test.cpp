// The README's "First start" section, followed as a newcomer does: the order
// of what comes, the vehicle number and date it gives (typed into the popup),
// its demo account (logged in at the demo service) and the folders it names.
// Then the program is started again on the same profile, in a process of its
// own, on the demo device made from the template in the data folder: the
// vehicle number is not asked again.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTcpSocket>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "backend/zevr_account.h"
#include "backend/zevr_config.h"
#include "journey.h"
#include "pages/framework/message_dialog.h"
#include "pages/install_progress/rootsw_progress_view.h"
#include "pages/popups/popup_views.h"
#include "service/demo_service.h"
#include "shell/main_frame.h"
#include "shell/vellicor_app.h"
#include "shell/view_manager.h"

extern char** environ;

namespace fs = std::filesystem;

namespace
{

constexpr UINT kLicencePopup = 236;
constexpr int kAccept = 1240;
constexpr const char* kSecondStart = "QUORVEX_E2E_SECOND_START";

// What the README's first-start section gives.
struct README_VALUES
{
    std::string vin, date, user, password;
    std::map<std::string, std::string> folders; // last part -> path with $XDG_DATA_HOME
};

README_VALUES ReadReadme()
{
    std::ifstream in(fs::path(std::getenv("QUORVEX_SOURCE_DIR")) / "README.md");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t start = text.find("\n## First start\n");
    const size_t end = text.find("\n## ", start + 1);
    const std::string section = start == std::string::npos ? "" : text.substr(start, end - start);
    auto value = [&section](const std::string& label)
    {
        std::smatch match;
        return std::regex_search(section, match, std::regex(label + "\\s+`([^`]+)`")) ? match[1].str()
                                                                                   : std::string();
    };
    README_VALUES values{value("vehicle\\s+number"), value("first\\s+registration"), value("user"),
                         value("password"), {}};
    const std::regex folder(R"(`\$XDG_DATA_HOME/(quorvex/[^`]*?([a-z_]+))`)");
    for (auto it = std::sregex_iterator(section.begin(), section.end(), folder); it != std::sregex_iterator();
         ++it)
        values.folders[(*it)[2].str()] = (*it)[1].str();
    return values;
}

std::u16string Wide(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// The status of a login at a demo service of the test's own, on the demo data.
int LoginStatus(const std::string& user, const std::string& password)
{
    DemoService service;
    const QUrl base = service.Start(DemoService::DefaultDataDir());
    if (base.isEmpty())
        return 0;
    QTcpSocket socket;
    socket.connectToHost("127.0.0.1", quint16(base.port()));
    if (!socket.waitForConnected(5000))
        return 0;
    const QByteArray body = QByteArray("user=") + QByteArray::fromStdString(user).toPercentEncoding() +
                            "&password=" + QByteArray::fromStdString(password).toPercentEncoding();
    socket.write("POST /shop/login HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                 "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                 QByteArray::number(body.size()) + "\r\n\r\n" + body);
    QByteArray answer;
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(10000))
        answer += socket.readAll();
    answer += socket.readAll();
    return answer.startsWith("HTTP/1.1 ") ? answer.mid(9, 3).toInt() : 0;
}

// This test again in a process of its own, told where the first run's profile is.
int RunSecondStart(const fs::path& profile)
{
    std::vector<std::string> env;
    for (char** line = environ; *line != nullptr; ++line)
        env.push_back(*line);
    env.push_back(std::string(kSecondStart) + "=" + profile.string());
    std::vector<char*> envp;
    for (std::string& line : env)
        envp.push_back(line.data());
    envp.push_back(nullptr);
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=Journey.ReadmeFirstStartAndASecondStartThatAsksNothing";
    std::vector<char*> argv{const_cast<char*>(self.c_str()), filter.data(), nullptr};
    pid_t child = 0;
    if (::posix_spawn(&child, self.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0)
        return -1;
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void FirstStart(const README_VALUES& readme)
{
    e2e::Journey journey("readme_first_start");
    std::u16string workingDir;
    const int code = journey.Run(
        [&](e2e::Journey& j)
        {
            j.WaitForPopup(kLicencePopup);
            EXPECT_FALSE(j.OnUi([] { return IsMainFrameReady(); })) << "the frame came before the licence";
            j.Click(kAccept);
            j.WaitForPopupGone(kLicencePopup);
            j.WaitForMainFrame();
            j.WaitForView(VIEW_HOME);
            bool vinAnswered = false, expiredAnswered = false, updateAnswered = false;
            while (!vinAnswered || !expiredAnswered || !updateAnswered)
            {
                UINT top = 0;
                j.WaitUntil("the vehicle-data, the expired-content or the system-files update popup",
                            [&]
                            {
                                CDialog* popup = e2e::Journey::TopPopup();
                                top = popup != nullptr ? popup->GetTemplateId() : 0;
                                return (!vinAnswered && top == CPopupVinDop::IDD) ||
                                       (!expiredAnswered && top == CPopupCleanExpired::IDD) ||
                                       (!updateAnswered && top == CRootSwUpdateProgressView::IDD);
                            });
                if (top == CPopupCleanExpired::IDD)
                {
                    j.DeleteExpiredContent();
                    expiredAnswered = true;
                    continue;
                }
                if (top == CRootSwUpdateProgressView::IDD)
                {
                    j.DeclineSystemUpdate();
                    updateAnswered = true;
                    continue;
                }
                // Taken as good: the confirmation of both, then the offer.
                j.AnswerVehicleNumber(Wide(readme.vin), Wide(readme.date));
                vinAnswered = true;
            }
            j.ScreenshotMainWindow("home");
            workingDir = j.OnUi(
                []
                {
                    std::u16string folder;
                    ZEVR_GetWorkingDir(folder);
                    return folder;
                });
            j.OnUi([] { g_pMainFrame->RequestClose(); });
            EXPECT_EQ(j.WaitForEnd(), 0);
        });
    ASSERT_EQ(code, 0);

    const fs::path data = journey.DataHome();
    EXPECT_EQ(fs::path(workingDir) / "downloads", data / readme.folders.at("downloads"));
    EXPECT_TRUE(fs::exists(data / readme.folders.at("demo_service") / "account_state.json"))
        << "the service keeps nothing where the README says";
    EXPECT_EQ(LoginStatus(readme.user, readme.password), 303) << readme.user << " / " << readme.password;

    // The same user again: the settings and the data folder as the first run left them.
    EXPECT_EQ(RunSecondStart(journey.HomeDir().parent_path()), 0) << "the second start";
}

void SecondStart(const README_VALUES& readme, const fs::path& profile)
{
    e2e::Journey journey("readme_second_start");
    for (const char* folder : {"config", "data"})
        fs::copy(profile / folder, journey.HomeDir().parent_path() / folder,
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    // The demo device as a newcomer's program has it: made from the template in the data folder.
    ::unsetenv("QUORVEX_DEMO_DEVICE_DIR");
    const int code = journey.Run(
        [&](e2e::Journey& j)
        {
            j.WaitForMainFrame();
            // The offer to delete the expired content comes again for the fresh copy, and the
            // declined system-files update is offered again, in an order of their own; the
            // vehicle number never comes.
            bool asked = false, expiredAnswered = false, updateAnswered = false;
            while (!expiredAnswered || !updateAnswered)
            {
                UINT top = 0;
                j.WaitUntil(
                    "the expired-content or the system-files update popup",
                    [&]
                    {
                        CDialog* popup = e2e::Journey::TopPopup();
                        top = popup != nullptr ? popup->GetTemplateId() : 0;
                        asked = asked || top == CPopupVinDop::IDD;
                        return (!expiredAnswered && top == CPopupCleanExpired::IDD) ||
                               (!updateAnswered && top == CRootSwUpdateProgressView::IDD);
                    },
                    60000);
                if (top == CRootSwUpdateProgressView::IDD)
                {
                    j.DeclineSystemUpdate();
                    updateAnswered = true;
                    continue;
                }
                j.Screenshot("expired");
                j.DeleteExpiredContent();
                expiredAnswered = true;
            }
            // The device's registration came with the number the first run gave.
            j.WaitUntil("the device registered with its vehicle number",
                        [&]
                        {
                            const UINT top = e2e::Journey::TopPopup() != nullptr
                                                 ? e2e::Journey::TopPopup()->GetTemplateId()
                                                 : 0;
                            asked = asked || top == CPopupVinDop::IDD;
                            const _DEVICECONNACTION_DATA connection = ZEVR_GetDeviceConnectionCopy();
                            return connection.pDeviceTO &&
                                   std::u16string(connection.pDeviceTO->vin.c_str()) == Wide(readme.vin);
                        });
            EXPECT_FALSE(asked) << "the vehicle number was asked again";
            j.OnUi([] { g_pMainFrame->RequestClose(); });
            EXPECT_EQ(j.WaitForEnd(), 0);
        });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(fs::exists(journey.DataHome() / readme.folders.at("demo_device") / "quorvex_device.txt"))
        << "no demo device where the README says";
}

} // namespace

TEST(Journey, ReadmeFirstStartAndASecondStartThatAsksNothing)
{
    const README_VALUES readme = ReadReadme();
    ASSERT_FALSE(readme.vin.empty() || readme.date.empty() || readme.user.empty() || readme.password.empty())
        << "the README's first-start section lost a value";
    for (const char* folder : {"demo_device", "downloads", "demo_service"})
        ASSERT_EQ(readme.folders.count(folder), 1u) << "the README names no folder " << folder;
    const char* second = std::getenv(kSecondStart);
    if (second != nullptr)
        SecondStart(readme, second);
    else
        FirstStart(readme);
}
