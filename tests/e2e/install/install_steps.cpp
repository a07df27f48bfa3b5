#include "install_steps.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "backend/zevr_events.h"
#include "install_model/background_jobs.h"
#include "install_model/install_data.h"
#include "pages/install_progress/install_progress_view.h"
#include "shell/main_frame.h"
#include "ui/qt_interop.h"

namespace fs = std::filesystem;

namespace e2e_install
{
namespace
{

constexpr int kSideBarDevice = 1132, kNoBackup = 1135, kLicenceAccept = 1240;

// The region table the back end sends with ZEV_EVENT_ITEMS_CHANGED (kept for the process's life).
class TABLE_CATCHER final : public ZEV_EVENT_FUNCTOR
{
public:
    ZEVSTATUS Invoke(ZEVEventType, intptr_t p1, uintptr_t) override
    {
        table.store(reinterpret_cast<const REGION_TABLE*>(p1));
        return ZEVSTATUS_SYSTEM_SUCCESS;
    }
    bool IsBoundTo(const void*) const override { return false; }
    std::atomic<const REGION_TABLE*> table{nullptr};
};

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

std::u16string ProgressMessage()
{
    CWnd* message = FindIn(kProgress, CInstallProgressView::IDC_MESSAGE);
    return message != nullptr ? e2e::Journey::TextOf(message) : std::u16string();
}

CWnd* FindIn(UINT templateId, int id)
{
    QWidget* root = nullptr;
    if (templateId == 0)
        root = ui_qt::WidgetOf(g_pMainFrame);
    for (QWidget* top : QApplication::topLevelWidgets())
    {
        auto* dialog = dynamic_cast<CDialog*>(ui_qt::WindowOf(top));
        if (templateId != 0 && top->isVisible() && dialog != nullptr && dialog->GetTemplateId() == templateId)
            root = top;
    }
    if (root == nullptr)
        return nullptr;
    for (QWidget* child : root->findChildren<QWidget*>())
    {
        CWnd* wnd = ui_qt::WindowOf(child);
        if (wnd != nullptr && wnd->GetDlgCtrlID() == id && child->isVisible())
            return wnd;
    }
    return nullptr;
}

bool Enabled(UINT templateId, int id)
{
    CWnd* w = FindIn(templateId, id);
    return w != nullptr && w->IsWindowEnabled();
}

bool Shown(UINT templateId)
{
    for (QWidget* top : QApplication::topLevelWidgets())
    {
        auto* dialog = dynamic_cast<CDialog*>(ui_qt::WindowOf(top));
        if (top->isVisible() && dialog != nullptr && dialog->GetTemplateId() == templateId)
            return true;
    }
    return false;
}

bool DeviceConnected()
{
    return Enabled(0, kSideBarDevice);
}

void ClickIn(e2e::Journey& j, UINT templateId, int id)
{
    // The popup may disable the control again, or be made anew, between the
    // wait and the click (the device's return revalidates it): a user clicks
    // once it is enabled again.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;)
    {
        j.WaitUntil("control " + std::to_string(id) + " of popup " + std::to_string(templateId),
                    [&] { return Enabled(templateId, id); });
        const auto [window, centre] = j.OnUi(
            [&]
            {
                CWnd* w = FindIn(templateId, id);
                if (w == nullptr)
                    return std::pair{HWND(nullptr), POINT{0, 0}};
                CRect r;
                w->GetClientRect(&r);
                return std::pair{w->GetSafeHwnd(), POINT{r.Width() / 2, r.Height() / 2}};
            });
        if (window != nullptr && j.TryClickAt(window, centre))
            return;
        if (std::chrono::steady_clock::now() >= deadline)
        {
            j.ClickAt(window, centre); // fails the journey, naming the click
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

void ConnectDevice(e2e::Journey& j)
{
    j.WaitForPopup(kLicence);
    j.Click(kLicenceAccept);
    j.WaitForPopupGone(kLicence);
    j.WaitForMainFrame();
    j.WaitUntil("the device connected", [] { return DeviceConnected(); });
}

void OpenWizard(e2e::Journey& j, bool deviceQuestions)
{
    // Subscribed and unsubscribed here; it outlives a step that fails in between.
    static TABLE_CATCHER regions;
    regions.table = nullptr;
    // What the update page does: the model, the back end's regions, the device's items.
    j.OnUi(
        []
        {
            ZEVR_SubscribeEvent(nullptr, ZEV_EVENT_ITEMS_CHANGED, &regions, false);
            if (g_InstallData == nullptr)
                new CInstallData(); // the program keeps it
            // The back end's preparation sends the region table (PrepareRegions only the outlines).
            CBackgroundJobs::GetInstance().StartJob3();
        });
    j.WaitUntil("the region table", [] { return regions.table.load() != nullptr; });
    j.OnUi(
        []
        {
            ZEVR_UnsubscribeEvent(nullptr, ZEV_EVENT_ITEMS_CHANGED, &regions, false);
            g_InstallData->SetRegionTable(*regions.table.load());
            g_InstallData->StartCollectingItems(false);
        });
    j.WaitUntil(
        "the device's items", [] { return g_InstallData->GetItemsReady(); }, 60000);
    // The demo's updates go in one round, so the wizard comes without the system update page.
    ASSERT_FALSE(j.OnUi([] { return g_InstallData->IsMultiRoundInstall(); }));
    // The demo device holds an expired trial: its clean-up is offered first.
    if (deviceQuestions)
        j.AnswerDeviceQuestions(60000);
    // As the update page's More... does: the wizard in install mode, through the popup queue.
    j.OnUi([] { ZEVR_FireEvent(nullptr, ZEV_EVENT_SHOW_INSTALL_WIZARD, 1, nullptr); });
    j.WaitForPopup(kWizard);
    j.WaitUntil(
        "the regions and the space", [] { return Enabled(kWizard, kApplyChanges); }, 60000);
}

void StartUpdateInstall(e2e::Journey& j, bool deviceQuestions)
{
    OpenWizard(j, deviceQuestions);
    j.Screenshot("wizard");
    ClickIn(j, kWizard, kApplyChanges);
    PassBackupQuestion(j);
}

void PassBackupQuestion(e2e::Journey& j)
{
    j.WaitUntil("the backup question or the progress page",
                [] { return Shown(kMakeBackup) || Shown(kProgress); });
    if (j.OnUi([] { return Shown(kMakeBackup); }))
    {
        j.Screenshot("backup_question");
        ClickIn(j, kMakeBackup, kNoBackup);
    }
    j.WaitForPopup(kProgress);
    j.Screenshot("progress");
}

std::string ObjectVersion(const fs::path& device, const std::string& id)
{
    std::istringstream lines(ReadText(device / "content" / (id + ".object")));
    std::string line;
    while (std::getline(lines, line))
    {
        if (line.rfind("version = ", 0) == 0)
            return line.substr(10);
    }
    return {};
}

OFFER LatestOffer(const std::string& id)
{
    OFFER offer;
    QFile file(QStringLiteral("demo_service/devices/DEMO-NAV-0001/catalogue.json")); // in the runtime folder
    if (!file.open(QIODevice::ReadOnly))
        return offer;
    for (const QJsonValue& package :
         QJsonDocument::fromJson(file.readAll()).object().value("packages").toArray())
    {
        if (package["id"].toString().toStdString() != id)
            continue;
        const QJsonArray versions = package["versions"].toArray();
        const QJsonValue latest = versions.last();
        offer.version = latest["version"].toString().toStdString();
        for (const QJsonValue& f : latest["files"].toArray())
            offer.files.push_back({f["path"].toString().toStdString(), f["demo_bytes"].toInteger()});
    }
    return offer;
}

std::vector<std::string> PartFiles(const fs::path& root)
{
    std::vector<std::string> parts;
    for (const auto& entry : fs::recursive_directory_iterator(root))
    {
        if (entry.path().extension() == ".filepart")
            parts.push_back(entry.path().string());
    }
    return parts;
}

} // namespace e2e_install
