// The report popups' controllers on the program's own port, with the real
// back-end controller and the demo service: what Send uploads arrives in the
// service's box with the popup's status and the user's notes.
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <memory>

#include "../shell_control/control_fixture.h"
#include "pages/popups/report_controls.h"
#include "recording_view.h"

namespace
{
const bool kEnvironment = []
{
    // The service gets a copy of its data: the uploads of this test stay out of the shared one.
    static TempDir serviceCopy("quorvex-popup-reports");
    const fs::path data = serviceCopy.Path() / "service";
    fs::copy(DemoService::DefaultDataDir().toStdString(), data, fs::copy_options::recursive);
    ::setenv("QUORVEX_DEMO_SERVICE_DIR", data.c_str(), 1);
    ::testing::AddGlobalTestEnvironment(new ControlEnvironment());
    return true;
}();

// The status codes of the box's uploads.
std::vector<std::string> Uploads()
{
    QNetworkAccessManager manager;
    std::unique_ptr<QNetworkReply> reply(
        manager.get(QNetworkRequest(Service().BaseUrl().resolved(QUrl("uploads.json")))));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    std::vector<std::string> codes;
    const QJsonArray uploads = QJsonDocument::fromJson(reply->readAll()).object().value("uploads").toArray();
    for (const auto& entry : uploads)
        codes.push_back(entry.toObject().value("status").toString().toStdString());
    return codes;
}

TEST_F(ControlFixture, ReportPopupsUploadToTheServiceBox)
{
    CMainAppControl control;
    g_pMainAppControl = &control;
    StartBackEnd(control);
    const size_t before = Uploads().size();

    ZEVSTATUS error(0x8004A00Fu);
    {
        RECORDING_VIEW view;
        for (auto [index, id] : {std::pair{0, 1302}, {1, 1308}, {2, 1303}, {3, 1305}, {4, 1307}, {5, 1304}})
            view.SetControlId(index, id);
        auto* popup = new PopupErrorReportControl(&view, &error);
        popup->RegisterItemIDs();
        popup->OnEditChanged(1305, u"The copy stopped at half");
        popup->OnCommand(1308, 0);
        EXPECT_EQ(view.CallsOf("SetProgress").back(), "SetProgress(5, 100, 100, 0, null, 0, 0)");
    }
    ZEVSTATUS info(ZEVSTATUS_SYSTEM_INFO);
    {
        RECORDING_VIEW view;
        for (auto [index, id] : {std::pair{0, 1344}, {1, 1343}, {4, 1351}, {5, 1350}})
            view.SetControlId(index, id);
        auto* popup = new PopupIssueReportControl(&view, &info);
        popup->RegisterItemIDs();
        popup->OnCommand(1343, 0);
        EXPECT_EQ(view.CallsOf("SetProgress").back(), "SetProgress(5, 100, 100, 0, null, 0, 0)");
    }
    const std::vector<std::string> after = Uploads();
    ASSERT_EQ(after.size(), before + 2);
    EXPECT_NE(std::find(after.begin(), after.end(), "8004A00F"), after.end());
    EXPECT_NE(std::find(after.begin(), after.end(), "00000001"), after.end());
    control.Unsubscribe();
    g_pMainAppControl = nullptr;
}
} // namespace
