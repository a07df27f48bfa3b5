// The transfer filter popup on windows with its controller on a scripted back
// end: the grouped list with its checks from the file, a check and a grouping
// changed by the user, then OK or Cancel; saved as a PNG.
#include <QAbstractButton>
#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>
#include <sstream>

#include "../pages_windows/program_fixture.h"
#include "filter_test_port.h"
#include "pages/transfer/transfer_filter_categories.h"
#include "pages/transfer/transfer_filter_control.h"
#include "pages/transfer/transfer_filter_popup.h"
#include "ui/qt_interop.h"
#include "ui_render.h"

using namespace windows_test;

namespace
{

// DoModal blocks the test until the popup closes, so the test's actions are queued here and run
// from inside the modal loop, whenever the controller is given its turn to process events.
class STEPPED_FILTER : public PopupFilterControl
{
public:
    using PopupFilterControl::PopupFilterControl;
    std::vector<std::function<void()>> steps;
    void ProcessEvents() override
    {
        // The controller's own work comes first, so a step sees the popup after pending events
        // were handled. One call starts at most one step.
        PopupFilterControl::ProcessEvents();
        // A step that settles the event loop must not see the next step run inside it.
        if (!steps.empty() && !inStep)
        {
            // Taken out of the queue before it runs, so it cannot be started twice and the queue
            // stays usable while the step is at work.
            auto step = std::move(steps.front());
            steps.erase(steps.begin());
            inStep = true;
            step();
            inStep = false;
        }
    }
    bool inStep = false;
};

// Gives the popup six objects on a device, five with a country and one without, and a filter file
// in which one country is already unchecked.
class FilterPopup : public SkinnedSuite
{
protected:
    FilterPopup()
    {
        const std::pair<const char16_t*, const char16_t*> objects[] = {
            {u"x-map/de", u"DE"},      {u"x-map/fr", u"FR"},          {u"x-poi/es", u"ES"},
            {u"x-speedcam/it", u"IT"}, {u"x-guidance-voice/en", u""}, {u"x-map/at", u"AT"},
        };
        // Handles run from 1 to 6 in the order of the table, and the device lists them all.
        uint32_t handle = 1;
        for (auto [type, country] : objects)
        {
            port.objects[handle] = {type, country};
            port.device.push_back(handle++);
        }
        port.types = {u"x-map", u"x-poi", u"x-speedcam", u"x-guidance-voice"};
        port.typeNames = {{u"x-map", u"Map"},
                          {u"x-poi", u"Points of interest"},
                          {u"x-speedcam", u"Safety cameras"},
                          {u"x-guidance-voice", u"Voice"}};
        port.dictionary = {{u"DE", u"Germany"}, {u"FR", u"France"},  {u"ES", u"Spain"},
                           {u"IT", u"Italy"},   {u"AT", u"Austria"}, {u"Others", u"Others"}};
        // Categories left by an earlier test would have been built from other objects; after the
        // reset they are built from this port.
        CTransferCategoryRegistry::Instance().Reset();
        // An output stream does not create folders, so the file could not be opened without this.
        std::filesystem::create_directories(port.FilterFile().parent_path());
        // The file names the entry by its value IT, not by the text Italy that the list shows.
        std::ofstream(port.FilterFile(), std::ios::binary) << "{\"By Country\" : {\"IT\" : false}}";
    }
    // Runs before the port is destroyed, so no category built on it is left for the next test.
    ~FilterPopup() override { CTransferCategoryRegistry::Instance().Reset(); }

    // Gives the item's rectangle in the dialog's client coordinates, so that it can be compared
    // with margins and with the client area.
    static CRect Place(CWnd& dialog, CWnd& item)
    {
        CRect r;
        item.GetWindowRect(&r);
        dialog.ScreenToClient(&r);
        return r;
    }
    // Clicks through the Qt button behind the control, so the popup gets the click the way it gets
    // one from the user. The id must belong to a button.
    static void Click(CWnd& dialog, int id)
    {
        qobject_cast<QAbstractButton*>(ui_qt::WidgetOf(dialog.GetDlgItem(id)))->click();
    }
    // Runs the event loop past the list's 300 ms layout timer.
    static void Settle(int ms = 400)
    {
        QElapsedTimer timer;
        timer.start();
        // One pass returns as soon as nothing is pending, so passes are repeated until the time is
        // up; 20 ms limits a single pass.
        while (timer.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // "group" rows and "+name"/"-name" data rows, top to bottom.
    static std::vector<std::string> Shown(CPopupFilterGrid& list)
    {
        std::vector<std::string> out;
        for (int i = 0; i < list.GetVisibleRowCount(); ++i)
        {
            CBCGPGridRow* row = list.GetVisibleRow(i);
            // A data row carries its name in item 1, while its check belongs to the row. The copy
            // to narrow characters below suits the plain ASCII names of these tests.
            const std::u16string text = row->IsGroup() ? std::u16string(row->GetName().c_str())
                                                       : std::u16string(row->GetItem(1)->GetLabel().c_str());
            std::string narrow(text.begin(), text.end());
            out.push_back(row->IsGroup() ? "[" + narrow + "]" : (row->GetCheck() ? "+" : "-") + narrow);
        }
        return out;
    }
    // Stands in for the user's click on a check: changes the first row with this label, then tells
    // the popup about it with the grid's own message.
    static void Toggle(CPopupFilter& popup, const std::string& name)
    {
        CPopupFilterGrid& list = popup.GetList();
        for (int i = 0; i < list.GetRowCount(); ++i)
        {
            CBCGPGridRow* row = list.GetRow(i);
            const std::u16string label = row->GetItem(1)->GetLabel().c_str();
            if (std::string(label.begin(), label.end()) != name)
                continue;
            row->SetCheck(row->GetCheck() ? 0 : 1);
            // The message carries a pointer to this local, which is valid because SendMessage
            // returns only after the popup has handled it.
            BCGPGRID_ITEM_INFO info;
            info.pGridCtrl = &list;
            info.pItem = row->GetItem(0);
            info.nRow = row->GetRowId();
            popup.SendMessage(BCGM_GRID_ITEM_CHANGED, CPopupFilter::IDC_LIST, LPARAM(&info));
            return;
        }
        // Reached when no row has the label, so a misspelt name fails the test instead of changing
        // nothing unnoticed.
        ADD_FAILURE() << name;
    }
    std::string FileText() const
    {
        // Binary mode keeps the carriage returns that the expected text contains. A file that
        // cannot be opened gives an empty string.
        std::ifstream in(port.FilterFile(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    TEST_FILTER_PORT port;
};

TEST_F(FilterPopup, ChecksAndGroupingAreKeptOnOk)
{
    // Differs from the grouping clicked later, so the result at the end can only come from the
    // click.
    port.grouping = u"No Grouping";
    CPopupFilter popup;
    auto* control = new STEPPED_FILTER(popup.GetView()); // the view owns it
    // Filled inside the step and compared after the popup has closed, when its windows can no
    // longer be measured.
    std::vector<std::string> shown;
    bool panelHidden = false;
    int titleBand = 0;
    CRect client, list, panel;
    control->steps = {[&]
                      {
                          // The list must have finished its layout before its rows and place are
                          // read.
                          Settle();
                          shown = Shown(popup.GetList());
                          // Reads the panel's own visible flag. The panel is hidden, yet it still
                          // has a place, which is measured below.
                          panelHidden = !(popup.GetDlgItem(CPopupFilter::IDC_PANEL)->GetStyle() & WS_VISIBLE);
                          popup.GetClientRect(&client);
                          titleBand = popup.GetTitleBand();
                          list = Place(popup, popup.GetList());
                          panel = Place(popup, *popup.GetDlgItem(CPopupFilter::IDC_PANEL));
                          ui_test::RenderWindowToPng(popup, "transfer_filter");
                          // The rows were recorded before this change, so France is expected
                          // checked in the list but unchecked in the file.
                          Toggle(popup, "France");
                          Click(popup, CPopupFilter::IDC_BY_TYPE);
                          Click(popup, CPopupFilter::IDC_OK);
                      }};
    // The popup returns 1 for OK and 0 for Cancel.
    EXPECT_EQ(popup.DoModal(), 1);
    // Italy is unchecked from the file alone. Countries stand in the order of their translated
    // names, with Others after them although it would sort before Spain.
    EXPECT_EQ(shown, (std::vector<std::string>{"[By Country]", "+Austria", "+France", "+Germany", "-Italy",
                                               "+Spain", "+Others", "[By Type]", "+Map",
                                               "+Points of interest", "+Safety cameras", "+Voice"}));
    EXPECT_TRUE(panelHidden);
    // The list and the grouping panel under it on the popup's 16 px margin, the list's header a margin
    // under the title band.
    EXPECT_GT(titleBand, 0);
    EXPECT_EQ(list.top, titleBand + 16);
    EXPECT_EQ(list.left, 16);
    EXPECT_EQ(list.right, client.right - 16);
    EXPECT_EQ(panel.left, list.left);
    EXPECT_EQ(panel.right, list.right);
    EXPECT_GE(panel.top - list.bottom, 16);
    EXPECT_EQ(control->GetGrouping(), u"By Type");
    // The new uncheck joins the one that was already stored, under the values FR and IT rather
    // than the names shown.
    EXPECT_NE(FileText().find("\t\t\"FR\" : false,\r\n\t\t\"IT\" : false"), std::string::npos) << FileText();
}

TEST_F(FilterPopup, CancelKeepsTheFileAndGivesTheStoredGrouping)
{
    const std::string before = FileText();
    // Proves that the step ran; if it never did, an unchanged file would say nothing about Cancel.
    CPopupFilter* shownPopup = nullptr;
    CPopupFilter popup;
    auto* control = new STEPPED_FILTER(popup.GetView());
    control->steps = {[&]
                      {
                          // A short wait is enough, since no layout is measured here.
                          Settle(50);
                          shownPopup = &popup;
                          Toggle(popup, "Germany");
                          Click(popup, CPopupFilter::IDC_NO_GROUPING);
                          Click(popup, CPopupFilter::IDC_CANCEL);
                      }};
    EXPECT_EQ(popup.DoModal(), 0);
    EXPECT_NE(shownPopup, nullptr);
    EXPECT_EQ(FileText(), before);
    // The grouping is what the radio shows, whatever the result.
    EXPECT_EQ(control->GetGrouping(), u"No Grouping");
    // Held while the entries are read, as the registry is shared.
    std::lock_guard guard(TransferFilterLock());
    // Cancel also has to undo the change in memory: Germany is checked again, and IT, unchecked by
    // the file, is the one exception.
    for (const FILTER_ENTRY& entry :
         CTransferCategoryRegistry::Instance().GetAll(false).at(u"By Country")->Entries())
        EXPECT_EQ(entry.checked, entry.value.AsString() != u"IT")
            << std::string(entry.displayText.begin(), entry.displayText.end());
}

} // namespace
