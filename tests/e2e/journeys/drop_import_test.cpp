// Files dropped on a page: the user drags a POI file from the desktop onto the
// device's page; the import popup lists it, the import runs in its progress
// popup, and the file lands on the device.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <filesystem>
#include <fstream>

#include "journey.h"
#include "pages/framework/progress_dialog.h"
#include "pages/import/popup_import_view.h"
#include "pages/sidebar/sidebar_view.h"
#include "shell/main_doc.h"
#include "shell/view_manager.h"
#include "ui/qt_interop.h"

namespace fs = std::filesystem;

namespace
{

// A drag from outside entering the widget, then the drop, as the window system delivers them.
void DropFile(QWidget* target, const fs::path& file)
{
    // The data lives on this stack frame. That is long enough, because sendEvent delivers both
    // events before it returns.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(file.string()))});
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    // The enter event has to go first: Qt hands a drop to the widget that accepted the drag enter,
    // so a drop sent alone would reach nobody.
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
}

// Compares the bare file name at any depth, so the test need not know which folder the import
// chooses.
bool OnDevice(const fs::path& device, const std::string& name)
{
    // With the error code a folder that is missing or cannot be read ends the walk and gives
    // false, where the throwing overloads would abort the test.
    std::error_code error;
    for (fs::recursive_directory_iterator it(device, error), end; !error && it != end; it.increment(error))
        if (it->path().filename() == name)
            return true;
    return false;
}

} // namespace

TEST(Journey, DroppedFileIsImported)
{
    e2e::Journey journey("drop_import");
    const fs::path file = journey.HomeDir() / "Points" / "fuel_stations.kml";
    // The stream below creates the file but not its folder.
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "<?xml version=\"1.0\"?><kml><Document><name>Fuel</name></Document></kml>\n";
    const int code = journey.Run(
        [&](e2e::Journey& j)
        {
            j.AcceptLicence();
            j.AnswerDeviceQuestions(60000);
            j.Click(CSideBar::IDC_DEVICE);
            j.WaitForView(VIEW_DEVICE_CONTENTS);
            j.OnUi(
                [&]
                {
                    CWnd* page = g_pMainDoc->GetViewManager()->FindViewById(VIEW_DEVICE_CONTENTS);
                    ASSERT_NE(page, nullptr);
                    // Checked before the drop, so that a page refusing drops fails here by name
                    // and not later as a popup that never came. A failed ASSERT returns from this
                    // lambda only, not from the test.
                    ASSERT_TRUE(ui_qt::WidgetOf(page)->acceptDrops()) << "the page takes no drop";
                    DropFile(ui_qt::WidgetOf(page), file);
                });
            j.WaitForPopup(CPopupImportView::IDD);
            // The dropped file, under its folder, is offered.
            j.WaitUntil("the dropped file in the import list",
                        []
                        {
                            // Null while no popup or one of another class is on top; the wait then
                            // simply asks again.
                            auto* popup = dynamic_cast<CPopupImportView*>(e2e::Journey::TopPopup());
                            if (popup == nullptr)
                                return false;
                            CPopupImportGrid& grid = popup->GetGrid();
                            for (int i = 0; i < grid.GetVisibleRowCount(); ++i)
                            {
                                CBCGPGridRow* row = grid.GetVisibleRow(i);
                                // Group rows are skipped by the loop's condition. Find gives the
                                // position or -1, so 0 is a match too, and a label with a path
                                // before the name also counts.
                                for (int c = 0; !row->IsGroup() && c < grid.GetColumnCount(); ++c)
                                    if (row->GetItem(c) != nullptr &&
                                        row->GetItem(c)->GetLabel().Find(u"fuel_stations.kml") >= 0)
                                        return true;
                            }
                            return false;
                        });
            j.Screenshot("import_popup");
            j.WaitForControl(IDOK, true);
            j.Click(IDOK);
            // The next page asks to keep the device powered; the import starts from it.
            j.WaitForControl(CPopupImportView::IDC_BATTERY);
            j.Screenshot("import_battery");
            j.Click(IDOK);
            j.WaitForPopup(CMyProgressDlg::IDD);
            // OK becomes enabled only once the import is over, hence the longer limit; the text
            // then tells success from failure.
            j.WaitForControl(IDOK, true, 60000);
            j.WaitForText(u"The new files have been imported successfully.");
            j.Screenshot("import_done");
            j.Click(IDOK);
            j.WaitForPopupGone(CMyProgressDlg::IDD);
        });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(OnDevice(journey.DeviceDir(), "fuel_stations.kml")) << "the dropped file is not on the device";
}
