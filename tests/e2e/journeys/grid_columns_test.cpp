// A list's columns as the user leaves them: on the device's page the user
// widens the region list's name column at its header's edge and sorts by a
// header click, then drags the name column's header to the right end; the
// layout is in the registry store for the next start.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>

#include "journey.h"
#include "pages/device/device_contents_view.h"
#include "pages/sidebar/sidebar_view.h"
#include "shell/main_doc.h"
#include "shell/view_manager.h"
#include "ui/qt_interop.h"

namespace
{

CDeviceContentsView* ShownPage()
{
    CViewManager* views = g_pMainDoc != nullptr ? g_pMainDoc->GetViewManager() : nullptr;
    return views != nullptr ? dynamic_cast<CDeviceContentsView*>(views->GetCurrentView()) : nullptr;
}

// The left button pressed at from, moved to to and released there, as the user drags.
void Drag(CWnd& window, CPoint from, CPoint to)
{
    QWidget* widget = ui_qt::WidgetOf(&window);
    auto send = [widget](QEvent::Type type, CPoint at, Qt::MouseButtons buttons)
    {
        const QPointF local(at.x, at.y);
        QMouseEvent event(type, local, widget->mapToGlobal(local), Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::NoButton);
}

} // namespace

TEST(Journey, RegionListColumnsKeepTheirWidthAndSort)
{
    e2e::Journey journey("grid_columns");
    journey.SetConfig("design", "installer1_showpackages", "false");
    std::u16string key;
    int widthBefore = 0, widthAfter = 0;
    std::vector<int> order;
    const int code = journey.Run(
        [&](e2e::Journey& j)
        {
            j.AcceptLicence();
            // The device's questions come as soon as it is read.
            j.AnswerDeviceQuestions();
            j.WaitForControl(CSideBar::IDC_DEVICE, true);
            j.Click(CSideBar::IDC_DEVICE);
            j.WaitForView(VIEW_DEVICE_CONTENTS);
            j.WaitUntil("the region rows",
                        []
                        {
                            CDeviceContentsView* page = ShownPage();
                            return page != nullptr && page->GetRegionList().GetRowCount() > 0;
                        });
            j.ScreenshotMainWindow("before");
            j.OnUi(
                [&]
                {
                    CPelloraGridCtrl& list = ShownPage()->GetRegionList();
                    key = list.LayoutKey();
                    const int header = list.GetHeaderHeight() / 2;
                    // The name column's right edge, 40 pixels to the right.
                    const int edge = list.GetColumnWidth(0) + list.GetColumnWidth(1);
                    widthBefore = list.GetColumnWidth(1);
                    Drag(list, CPoint(edge, header), CPoint(edge + 40, header));
                    widthAfter = list.GetColumnWidth(1);
                    // A click in the middle of the name column's header sorts by it, descending on a
                    // second click.
                    const CPoint name(list.GetColumnWidth(0) + list.GetColumnWidth(1) / 2, header);
                    Drag(list, name, name);
                    Drag(list, name, name);
                    // The name column's header dragged past the last column's middle goes last.
                    CRect client;
                    list.GetClientRect(&client);
                    Drag(list, name, CPoint(client.right - 4, header));
                    order.resize(std::size_t(list.GetColumnCount()));
                    list.GetColumnOrderArray(order.data(), int(order.size()));
                });
            j.ScreenshotMainWindow("widened_and_sorted");
        });
    EXPECT_EQ(code, 0);
    EXPECT_GT(widthAfter, widthBefore);
    // What the next start reads.
    EXPECT_EQ(e2e::UserRegistryDword(key.c_str(), u"sort"), std::optional<DWORD>(2));
    EXPECT_EQ(e2e::UserRegistryDword(key.c_str(), u"ascending"), std::optional<DWORD>(0));
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order.back(), 1);
    std::u16string stored;
    for (int c : order)
        stored += (stored.empty() ? u"" : u",") + std::u16string(1, char16_t(u'0' + c));
    EXPECT_EQ(e2e::UserRegistryString(key.c_str(), u"order"), std::optional<std::u16string>(stored));
}
