// The advanced install page, reached as a user reaches it: the device-contents
// page's More... opens the basic install wizard, whose Advanced button opens
// the page. Its list shows the device's contents in groups with their group
// buttons, in each of the three groupings. The user then picks an older
// version of the Western Europe map in the map's drop-down, sees the row
// follow, applies the changes and lets the install run: the device then holds
// that version. On a display of its own (Xvfb, xdotool), the same choice made
// with a real pointer is applied with one click.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "install_model/install_data.h"
#include "journey.h"
#include "pages/device/device_contents_view.h"
#include "pages/install/install_advanced_view.h"
#include "pages/sidebar/sidebar_view.h"
#include "shell/main_app_control.h"
#include "shell/main_doc.h"
#include "shell/main_frame.h"
#include "shell/popup_launcher.h"
#include "shell/view_manager.h"
#include "ui/qt_interop.h"

namespace fs = std::filesystem;

namespace
{

constexpr UINT kAdvancedPage = CInstallAdvancedView::IDD;
constexpr UINT kMakeBackup = 204, kProgress = 245;
constexpr int kApply = 1, kExpand = 1052, kNoBackup = 1135;
// The list's columns the journey reads: before, after (the version drop-down), size, change.
constexpr int kBefore = 2, kAfter = 4, kSize = 5, kChange = 6;
// The package whose version the user chooses.
constexpr char kMap[] = "map_western_europe";

// The grouping buttons and the grouping each shows (0 by country, 1 by type, 2 by region).
struct GROUPING
{
    int button;
    int grouping;
    const char* picture;
};
constexpr GROUPING kGroupings[] = {
    {1282, 2, "by_region"},
    {1232, 0, "by_country"},
    {1114, 1, "by_type"},
};

CInstallAdvancedView* AdvancedPage()
{
    return dynamic_cast<CInstallAdvancedView*>(e2e::Journey::TopPopup());
}

// The list's groups, with the group buttons of those that offer something.
bool GroupsWithButtons()
{
    CInstallAdvancedView* page = AdvancedPage();
    if (page == nullptr)
        return false;
    CInstallAdvancedGrid& grid = page->GetInstallGrid();
    int buttons = 0;
    for (int i = 0; i < grid.GetGroupRowCount(); ++i)
        buttons += grid.GetGroupRow(i)->HasGroupButton() ? 1 : 0;
    return grid.GetGroupRowCount() > 1 && buttons > 0;
}

// The map's row of the list (its data is the item's handle); null when not listed.
CBCGPGridRow* MapRow()
{
    CInstallAdvancedView* page = AdvancedPage();
    if (page == nullptr || g_InstallData == nullptr)
        return nullptr;
    const QString id = QString::fromLatin1(kMap);
    for (INSTALL_ITEM* item : g_InstallData->GetItems())
    {
        if (QString::fromStdU16String(item->removal_key) == id)
            return page->GetInstallGrid().FindRowByData(item->handle, FALSE);
    }
    return nullptr;
}

std::u16string CellText(CBCGPGridRow* row, int column)
{
    CBCGPGridItem* cell = row != nullptr ? row->GetItem(column) : nullptr;
    return cell != nullptr ? std::u16string(cell->GetLabel().c_str()) : std::u16string();
}

// The open drop-down of the list's in-place editor; null when none is open.
QComboBox* OpenDropDown()
{
    CInstallAdvancedView* page = AdvancedPage();
    CWnd* editor = page != nullptr ? page->GetInstallGrid().GetInPlaceWnd() : nullptr;
    auto* combo = editor != nullptr ? qobject_cast<QComboBox*>(ui_qt::WidgetOf(editor)) : nullptr;
    return combo != nullptr && combo->view() != nullptr && combo->view()->isVisible() ? combo : nullptr;
}

std::u16string SizeText(qint64 bytes, int flags)
{
    std::u16string text;
    return CMainAppControl::FormatSize(text, bytes, flags);
}

// The version in the map's object file on the device ("" without the object).
std::string ObjectVersion(const fs::path& device)
{
    std::ifstream in(device / "content" / (std::string(kMap) + ".object"));
    std::string line;
    while (std::getline(in, line))
    {
        if (line.rfind("version = ", 0) == 0)
            return line.substr(10);
    }
    return {};
}

bool Shown(UINT templateId)
{
    CDialog* popup = e2e::Journey::TopPopup();
    return popup != nullptr && popup->GetTemplateId() == templateId;
}

bool Enabled(int id)
{
    CWnd* control = e2e::Journey::FindControl(id);
    return control != nullptr && control->IsWindowEnabled();
}

// The page's picture with the open drop-down drawn over it where it stands.
void ScreenshotWithDropDown(e2e::Journey& j, const std::string& name)
{
    const std::string picture = j.Screenshot(name);
    j.OnUi(
        [&picture]
        {
            QComboBox* combo = OpenDropDown();
            QWidget* page = AdvancedPage() != nullptr ? ui_qt::WidgetOf(AdvancedPage()) : nullptr;
            ASSERT_TRUE(combo != nullptr && page != nullptr);
            QWidget* list = combo->view()->window();
            QImage screen(QString::fromStdString(picture));
            QPainter painter(&screen);
            painter.drawImage(list->mapToGlobal(QPoint(0, 0)) - page->mapToGlobal(QPoint(0, 0)),
                              list->grab().toImage());
            painter.end();
            EXPECT_TRUE(screen.save(QString::fromStdString(picture), "PNG"));
        });
}

// What the map's row shows, and where its version cell is.
struct MAP_ROW
{
    HWND grid = nullptr;
    POINT cell{0, 0};
    std::u16string before;
    std::u16string after;
    std::vector<std::u16string> options;
};

MAP_ROW ReadMapRow()
{
    MAP_ROW look;
    CBCGPGridRow* row = MapRow();
    CBCGPGridItem* cell = row != nullptr ? row->GetItem(kAfter) : nullptr;
    if (cell == nullptr)
        return look;
    look.grid = AdvancedPage()->GetInstallGrid().GetSafeHwnd();
    look.cell = cell->GetRect().CenterPoint();
    look.before = CellText(row, kBefore);
    look.after = CellText(row, kAfter);
    for (int i = 0; i < cell->GetOptionCount(); ++i)
        look.options.emplace_back(cell->GetOption(i).c_str());
    return look;
}

// The map's files in a version, with their bytes, as the runtime folder's catalogue lists them.
std::vector<std::pair<std::string, qint64>> VersionFiles(const std::u16string& version)
{
    std::vector<std::pair<std::string, qint64>> files;
    QFile file(QStringLiteral("demo_service/devices/DEMO-NAV-0001/catalogue.json"));
    if (!file.open(QIODevice::ReadOnly))
        return files;
    for (const QJsonValue& package :
         QJsonDocument::fromJson(file.readAll()).object().value("packages").toArray())
    {
        if (package["id"].toString() != QString::fromLatin1(kMap))
            continue;
        for (const QJsonValue& entry : package["versions"].toArray())
        {
            if (entry["version"].toString() != QString::fromStdU16String(version))
                continue;
            for (const QJsonValue& f : entry["files"].toArray())
                files.emplace_back(f["path"].toString().toStdString(), f["demo_bytes"].toInteger());
        }
    }
    return files;
}

qint64 VersionBytes(const std::u16string& version)
{
    qint64 bytes = 0;
    for (const auto& [path, size] : VersionFiles(version))
        bytes += size;
    return bytes;
}

} // namespace

TEST(Journey, AdvancedInstallPageInstallsAChosenVersion)
{
    e2e::Journey journey("advanced_install");
    // The device-contents page is view 3 when the simple-updates page is off.
    journey.SetConfig("design", "installer1_showpackages", "false");
    // Only a device of kind 2 offers the wizard's advanced mode: this copy of the demo device is one.
    {
        const fs::path descriptor = journey.DeviceDir() / "quorvex_device.txt";
        std::ifstream in(descriptor);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t kind = text.find("\nkind = 0\n");
        ASSERT_NE(kind, std::string::npos);
        text.replace(kind, 11, "\nkind = 2\n");
        in.close();
        std::ofstream(descriptor) << text;
    }
    const std::u16string deviceVersion =
        QString::fromStdString(ObjectVersion(journey.DeviceDir())).toStdU16String();
    bool wizardBuilt = true;
    std::u16string chosen;
    std::vector<std::pair<std::string, qint64>> chosenFiles;
    const int code = journey.Run(
        [&](e2e::Journey& j)
        {
            j.AcceptLicence();
            // The demo device holds an expired trial: its clean-up is offered first, with the vehicle
            // number, as soon as the device is read (the side bar waits under them).
            j.AnswerDeviceQuestions();
            j.Click(CSideBar::IDC_DEVICE);
            j.WaitForView(VIEW_DEVICE_CONTENTS);
            // The page lists the regions with something new once it has validated the device's contents.
            j.WaitUntil("the device page's regions",
                        []
                        {
                            CViewManager* views =
                                g_pMainDoc != nullptr ? g_pMainDoc->GetViewManager() : nullptr;
                            auto* page = views != nullptr
                                             ? dynamic_cast<CDeviceContentsView*>(views->GetCurrentView())
                                             : nullptr;
                            return page != nullptr && page->GetRegionList().GetRowCount() > 0;
                        });
            j.ScreenshotMainWindow("device_contents");
            j.Click(CDeviceContentsView::IDC_MORE);
            j.WaitUntil("the install wizard", [] { return e2e::Journey::TopPopup() != nullptr; });
            wizardBuilt = !j.OnUi(
                [] { return dynamic_cast<CNotAvailablePopup*>(e2e::Journey::TopPopup()) != nullptr; });
            if (!wizardBuilt)
            {
                j.Screenshot("install_wizard");
                return;
            }
            // Advanced comes alive once the wizard has its regions and the space.
            j.WaitUntil("the wizard's Advanced button enabled",
                        []
                        {
                            CWnd* button = e2e::Journey::FindButton(u"Advanced");
                            return button != nullptr && button->IsWindowEnabled();
                        });
            j.Screenshot("install_wizard");
            j.ClickButton(u"Advanced");
            j.WaitForPopup(kAdvancedPage);
            for (const GROUPING& grouping : kGroupings)
            {
                SCOPED_TRACE(grouping.picture);
                j.Click(grouping.button);
                j.WaitUntil(std::string("the groups ") + grouping.picture,
                            [&grouping]
                            {
                                CInstallAdvancedView* page = AdvancedPage();
                                return page != nullptr && page->GetGrouping() == grouping.grouping &&
                                       GroupsWithButtons();
                            });
                j.Screenshot(grouping.picture);
            }

            // The groups open with the expand button; the map's version cell offers its versions.
            j.Click(kExpand);
            j.WaitUntil("the map's row shown with its versions",
                        []
                        {
                            CBCGPGridRow* row = MapRow();
                            CBCGPGridItem* cell = row != nullptr ? row->GetItem(kAfter) : nullptr;
                            return cell != nullptr && !cell->GetRect().IsRectEmpty() &&
                                   cell->GetOptionCount() > 2;
                        });
            j.Screenshot("expanded");
            // Every Before cell shows its version whole ("2026.03(Expired)", "Unknown version").
            j.OnUi(
                []
                {
                    CInstallAdvancedGrid& grid = AdvancedPage()->GetInstallGrid();
                    for (int i = 0; i < grid.GetRowCount(); ++i)
                    {
                        CBCGPGridItem* cell = grid.GetRow(i) != nullptr ? grid.GetRow(i)->GetItem(kBefore) : nullptr;
                        if (cell != nullptr && !cell->GetRect().IsRectEmpty())
                        {
                            EXPECT_TRUE(cell->GetValueTooltip().IsEmpty())
                                << "cut: " << QString::fromStdU16String(cell->GetLabel().c_str()).toStdString();
                        }
                    }
                });
            const MAP_ROW start = j.OnUi([] { return ReadMapRow(); });
            // The device's version stands in Before and is offered beside the latest and older ones.
            EXPECT_EQ(start.before, deviceVersion);
            EXPECT_NE(std::find(start.options.begin(), start.options.end(), deviceVersion),
                      start.options.end());
            for (const std::u16string& option : start.options)
            {
                if (option != start.after && option != deviceVersion && option != u"Remove")
                {
                    chosen = option;
                    break;
                }
            }
            ASSERT_FALSE(chosen.empty()) << "the map offers no version but the device's and the latest";

            // A click on the cell opens its drop-down; the arrow keys walk to the version, Enter takes it.
            j.ClickAt(start.grid, start.cell);
            j.WaitUntil("the version drop-down open", [] { return OpenDropDown() != nullptr; });
            const int moves = j.OnUi(
                [&chosen]
                {
                    QComboBox* combo = OpenDropDown();
                    return combo == nullptr ? 0
                                            : combo->findText(QString::fromStdU16String(chosen)) -
                                                  combo->view()->currentIndex().row();
                });
            for (int i = 0; i < std::abs(moves); ++i)
                j.Key(moves < 0 ? Qt::Key_Up : Qt::Key_Down);
            j.WaitUntil("the version marked in the drop-down",
                        [&chosen]
                        {
                            QComboBox* combo = OpenDropDown();
                            return combo != nullptr && combo->view()->currentIndex().data().toString() ==
                                                           QString::fromStdU16String(chosen);
                        });
            ScreenshotWithDropDown(j, "version_list");
            j.Key(Qt::Key_Return);

            // The row follows: the chosen version, its size and its change against the device's.
            j.WaitUntil("the chosen version in the map's row",
                        [&chosen] { return OpenDropDown() == nullptr && ReadMapRow().after == chosen; });
            j.OnUi(
                [&]
                {
                    chosenFiles = VersionFiles(chosen);
                    const qint64 size = VersionBytes(chosen);
                    ASSERT_GT(size, 0);
                    CBCGPGridRow* row = MapRow();
                    EXPECT_EQ(CellText(row, kSize), SizeText(size, 0));
                    EXPECT_EQ(CellText(row, kChange), SizeText(size - VersionBytes(deviceVersion),
                                                               CMainAppControl::SIZE_NEGATIVE_ALLOWED));
                });
            j.Screenshot("version_chosen");

            // Apply comes alive once the space is calculated; the install runs to its result.
            j.Click(kApply);
            j.WaitUntil("the backup question or the progress page",
                        [] { return Shown(kMakeBackup) || Shown(kProgress); });
            if (j.OnUi([] { return Shown(kMakeBackup); }))
            {
                j.Screenshot("backup_question");
                j.Click(kNoBackup);
            }
            j.WaitForPopup(kProgress);
            j.Screenshot("progress");
            j.WaitUntil(
                "the install's end", [] { return Shown(kProgress) && Enabled(IDOK); }, 120000);
            j.Screenshot("result");
            j.Click(IDOK);
            j.WaitForPopupGone(kProgress);
            j.ScreenshotMainWindow("after");
        });
    EXPECT_EQ(code, 0);
    if (!wizardBuilt)
        GTEST_SKIP() << "the basic install wizard is not in this build";

    // The device holds the chosen version of the map, whole.
    const fs::path device = journey.DeviceDir();
    EXPECT_EQ(QString::fromStdString(ObjectVersion(device)).toStdU16String(), chosen);
    ASSERT_FALSE(chosenFiles.empty());
    for (const auto& [path, size] : chosenFiles)
    {
        ASSERT_TRUE(fs::exists(device / path)) << path;
        EXPECT_EQ(qint64(fs::file_size(device / path)), size) << path;
    }
}

namespace
{

// A display of its own for a user's real pointer: Xvfb on a number it picks
// itself, and xdotool to move the pointer and press its button, so that each
// press reaches the program through the window system as a hand's does (an
// open drop-down's grab included). Not ready when either program is missing.
class REAL_DISPLAY
{
public:
    REAL_DISPLAY()
    {
        if (std::system("command -v Xvfb >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1") != 0)
            return;
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        mServer = ::fork();
        if (mServer == 0)
        {
            ::close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            // The screen grows with the scale factor, so the frame fits at 200 % as at 100 %.
            const std::string size =
                std::to_string(int(1280 * Scale())) + "x" + std::to_string(int(1024 * Scale())) + "x24";
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", size.c_str(), "-nolisten", "tcp",
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        std::string number;
        pollfd wait{fds[0], POLLIN, 0};
        char c = 0;
        while (::poll(&wait, 1, 10000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
        if (!number.empty())
            mName = ":" + number;
    }
    ~REAL_DISPLAY()
    {
        if (mServer > 0)
        {
            ::kill(mServer, SIGTERM);
            ::waitpid(mServer, nullptr, 0);
        }
    }
    REAL_DISPLAY(const REAL_DISPLAY&) = delete;
    REAL_DISPLAY& operator=(const REAL_DISPLAY&) = delete;

    bool Ready() const { return !mName.empty(); }
    const std::string& Name() const { return mName; }
    // The pointer moved to the screen point, then one press and release of the left button.
    bool Click(QPoint at) const
    {
        // Qt's points are device-independent; xdotool moves in the screen's own pixels.
        const std::string command = "DISPLAY=" + mName + " xdotool mousemove " +
                                    std::to_string(int(at.x() * Scale())) + " " +
                                    std::to_string(int(at.y() * Scale())) + " sleep 0.2 click 1";
        return std::system(command.c_str()) == 0;
    }

private:
    // The factor the program's Qt scales by (scripts/screens.sh takes the journeys at 2).
    static double Scale()
    {
        const char* factor = std::getenv("QT_SCALE_FACTOR");
        const double value = factor != nullptr ? std::atof(factor) : 0.0;
        return value > 0.0 ? value : 1.0;
    }

    pid_t mServer = -1;
    std::string mName;
};

// The screen point of a point in a window's client area.
QPoint OnScreen(HWND window, POINT point)
{
    QWidget* widget = ui_qt::WidgetOf(CWnd::FromHandle(window));
    return widget != nullptr ? widget->mapToGlobal(QPoint(point.x, point.y)) : QPoint();
}

} // namespace

// A user on a real display picks an older map version with the pointer in the
// row's drop-down and clicks "Apply changes..." once, when it is enabled: that
// one click starts the install (the backup question or the progress page).
TEST(Journey, OneClickOnApplyAfterAVersionChosenWithThePointer)
{
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
    // Seen here: the journey passes, then LeakSanitizer's own tracer crashes at the exit of a process
    // that talked to a real X server. The same pages run under the sanitizers offscreen.
    GTEST_SKIP() << "the leak check's tracer crashes after an X client; this journey runs in the g++ pass";
#endif
#endif
    REAL_DISPLAY display;
    if (!display.Ready())
        GTEST_SKIP() << "Xvfb and xdotool are needed for a real pointer";
    e2e::Journey journey("advanced_apply_pointer");
    journey.SetConfig("design", "installer1_showpackages", "false");
    {
        const fs::path descriptor = journey.DeviceDir() / "quorvex_device.txt";
        std::ifstream in(descriptor);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        in.close();
        const size_t kind = text.find("\nkind = 0\n");
        ASSERT_NE(kind, std::string::npos);
        text.replace(kind, 11, "\nkind = 2\n");
        std::ofstream(descriptor) << text;
    }
    // The window system's platform instead of the offscreen one, on this display.
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::setenv("DISPLAY", display.Name().c_str(), 1);
    bool started = false;
    const int code = journey.Run(
        [&](e2e::Journey& j)
        {
            j.AcceptLicence();
            j.AnswerDeviceQuestions();
            j.Click(CSideBar::IDC_DEVICE);
            j.WaitForView(VIEW_DEVICE_CONTENTS);
            j.WaitUntil("the device page's More... enabled",
                        []
                        {
                            CWnd* more = e2e::Journey::FindControl(CDeviceContentsView::IDC_MORE);
                            return more != nullptr && more->IsWindowEnabled();
                        });
            j.Click(CDeviceContentsView::IDC_MORE);
            j.WaitUntil("the wizard's Advanced button enabled",
                        []
                        {
                            CWnd* button = e2e::Journey::FindButton(u"Advanced");
                            return button != nullptr && button->IsWindowEnabled();
                        });
            j.ClickButton(u"Advanced");
            j.WaitForPopup(kAdvancedPage);
            j.Click(kExpand);
            j.WaitUntil("the map's row shown with its versions",
                        []
                        {
                            CBCGPGridRow* row = MapRow();
                            CBCGPGridItem* cell = row != nullptr ? row->GetItem(kAfter) : nullptr;
                            return cell != nullptr && !cell->GetRect().IsRectEmpty() && cell->GetOptionCount() > 2;
                        });
            j.WaitUntil("Apply enabled", [] { return Enabled(kApply); });
            const MAP_ROW start = j.OnUi([] { return ReadMapRow(); });
            std::u16string chosen;
            for (const std::u16string& option : start.options)
                if (option != start.after && option != start.before && option != u"Remove")
                    chosen = option;
            ASSERT_FALSE(chosen.empty());

            // The pointer opens the drop-down and picks the version in its list.
            ASSERT_TRUE(display.Click(j.OnUi([&] { return OnScreen(start.grid, start.cell); })));
            j.WaitUntil("the version drop-down open", [] { return OpenDropDown() != nullptr; });
            const QPoint item = j.OnUi(
                [&chosen]
                {
                    QComboBox* combo = OpenDropDown();
                    const int index = combo->findText(QString::fromStdU16String(chosen));
                    QAbstractItemView* list = combo->view();
                    const QRect rect = list->visualRect(list->model()->index(index, 0));
                    return list->viewport()->mapToGlobal(rect.center());
                });
            ScreenshotWithDropDown(j, "pointer_version_list");
            ASSERT_TRUE(display.Click(item));
            j.WaitUntil("the chosen version in the map's row",
                        [&chosen] { return OpenDropDown() == nullptr && ReadMapRow().after == chosen; });
            j.WaitUntil("Apply enabled again once the space is calculated", [] { return Enabled(kApply); });
            j.Screenshot("pointer_version_chosen");

            // One click on Apply, where the user sees it.
            const QPoint apply = j.OnUi(
                []
                {
                    CWnd* button = e2e::Journey::FindControl(kApply);
                    CRect client;
                    button->GetClientRect(&client);
                    return OnScreen(button->GetSafeHwnd(), client.CenterPoint());
                });
            ASSERT_TRUE(display.Click(apply));
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!started && std::chrono::steady_clock::now() < until)
            {
                started = j.OnUi([] { return Shown(kMakeBackup) || Shown(kProgress); });
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            j.Screenshot("pointer_after_one_click");
        });
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    EXPECT_TRUE(started) << "one click on Apply did not start the install";
    (void)code; // the journey ends the program it left running
}
