// The simple updates page as the program shows it: the page factory's choice
// for view 3, the message with the package names in the framed picture area,
// the space warning in its colour; saved as PNGs.
#include <QCoreApplication>

#include "../pages_device/device_contents_fixture.h"
#include "../pages_windows/program_fixture.h"
#include "controls/skin_values.h"
#include "pages/framework/page_factory.h"
#include "pages/simple_updates/updates_simple_control.h"
#include "pages/simple_updates/updates_simple_view.h"
#include "shell/main_app_control.h"
#include "skin/pellora_text_renderer.h"
#include "ui_render.h"

using namespace windows_test;

namespace
{

// A test puts its records and sizes into mManager first and then calls Open, which builds the
// model over them, creates the real window and fires the device's events. Message and Enabled then
// read the outcome back from the window's own controls, not from the controller.
class SimpleUpdatesPage : public SkinnedSuite
{
protected:
    void SetUp() override
    {
        // The queue is a member of this fixture, so TearDown must take the pointer back before the
        // fixture goes.
        SetUiThreadQueue(&mQueue);
        mModelPort.translate = false;
        RegisterSimpleUpdatesPage();
    }
    // The order matters: the window goes first, so that no view is left on the model; then the
    // running jobs end and their queued results are drained while the model still exists. The
    // model is freed after that.
    void TearDown() override
    {
        // Null when a test stops before Open has made the view.
        if (mView != nullptr)
            mView->DestroyWindow();
        CBackgroundJobs::GetInstance().WaitForIdle(10000);
        mQueue.Drain();
        mModel.reset();
        SetUiThreadQueue(nullptr);
    }

    void AddPackage(uint32_t region, const std::u16string& name)
    {
        auto item = std::make_unique<INSTALL_ITEM>();
        // Handles count from 1: the record is pushed at the end, so the first package gets 0 + 1 =
        // 1 and the second 2.
        item->handle = mManager.records.size() + 1;
        item->region_key = region;
        item->raw_name = item->name = item->removal_key = item->display_name = name;
        item->category = u"Maps";
        item->content_type = u"x-map";
        // Entry 0 is the installed version, which current_version points at; entry 1 is the newer
        // one and brings the package. The package name carries the suffix, so the message reads
        // "Western Europe Maps 2026.12" and not the bare item name.
        item->versions = {Version(0, 1, 10), Version(1, 1, 20, 100, false, {name + u" 2026.12"})};
        item->current_version = 0;
        mManager.records.push_back(std::move(item));
    }
    void Settle()
    {
        // One pass is not enough: a finished job can leave work in the queue, and handling that
        // can start another job. The fixed number of rounds bounds the wait.
        for (int round = 0; round < 6; ++round)
        {
            CBackgroundJobs::GetInstance().WaitForIdle(10000);
            mQueue.Drain();
            mView->GetViewPart().GetControl()->ProcessEvents();
            QCoreApplication::processEvents();
        }
    }
    // Opens the page on the device with its packages and lets it validate.
    void Open(UINT id)
    {
        mModel = std::make_unique<CInstallData>(&mManager, &mStates, &mModelPort);
        mModel->SetSpaceResultTimeout(200);
        mView = new CUpdatesSimpleView; // a view ends with its window
        new UpdatesSimpleControl(mView->GetView());
        ASSERT_TRUE(
            mView->Create(nullptr, u"page", WS_CHILD | WS_VISIBLE, CRect(0, 0, 750, 536), &Main(), id));
        // Sent by hand, as no frame window is there to send it after the creation.
        mView->SendMessage(WM_INITIALUPDATE);
        // Covers the two region keys that the tests give their items.
        REGION_TABLE table;
        for (uint32_t key : {1u, 2u})
            table.regions[key] = {key, key == 1 ? u"Western Europe" : u"Central Europe", u""};
        // A named local, because Keep is called on it inside the chain; it also lives until Settle
        // has returned.
        EVENT_SCRIPT script;
        script.Add(ZEV_EVENT_DEVICE_CONNECTED)
            .Add(ZEV_EVENT_DEVICE_CONTENT_CHANGED)
            .Add(ZEV_EVENT_ITEMS_CHANGED, script.Keep(table))
            .Add(ZEV_EVENT_900087)
            .Add(ZEV_EVENT_EXPIRED_CONTENT, script.Keep(ZEV_EXPIRED_CONTENT_LIST{}))
            .Add(ZEV_EVENT_900100);
        script.Fire();
        Settle();
    }
    std::u16string Message()
    {
        CString text;
        mView->GetMessage().GetWindowText(text);
        return std::u16string(text.c_str());
    }
    bool Enabled(int id) { return mView->GetDlgItem(id)->IsWindowEnabled() != FALSE; }

    // The model is given pointers to the first three, so they are declared before it and outlive
    // it.
    PAGE_INSTALL_MANAGER mManager;
    NO_PACKAGE_STATES mStates;
    SCRIPTED_PORT mModelPort;
    TEST_UI_QUEUE mQueue;
    std::unique_ptr<CInstallData> mModel;
    CUpdatesSimpleView* mView = nullptr;
};

TEST_F(SimpleUpdatesPage, ListsTheWaitingPackagesInThePictureArea)
{
    ASSERT_TRUE(PageShowsPackages()); // the shipped configuration's choice
    EXPECT_EQ(GetPageViewClass(PAGE_VIEW_UPDATES), RUNTIME_CLASS(CUpdatesSimpleView));
    AddPackage(1, u"Western Europe Maps");
    AddPackage(2, u"Central Europe Maps");
    mManager.SetSizes({u"Internal memory"});
    Open(0xE911);

    const std::u16string message = Message();
    EXPECT_NE(message.find(u"You have 2 new packages to install:"), std::u16string::npos);
    // Central Europe comes first although it was added second: the list does not follow the order
    // of the records.
    EXPECT_NE(message.find(u"\n-  Central Europe Maps 2026.12\n-  Western Europe Maps 2026.12"),
              std::u16string::npos);
    EXPECT_TRUE(Enabled(CUpdatesSimpleView::IDC_INSTALL));
    EXPECT_EQ(mView->GetTitleKey(), u"New contents available");
    EXPECT_EQ(mView->GetMessage().GetTextRenderer()->GetColour(), SkinColor("text_info", RGB(228, 247, 252)));
    EXPECT_FALSE(ui_test::RenderWindowToPng(*mView, "simple_updates").empty());
}

TEST_F(SimpleUpdatesPage, ASpaceWarningTakesTheMessagesPlace)
{
    AddPackage(1, u"Western Europe Maps");
    // "Not fit" without "Download cache" blames the device; with both entries the warning would
    // name the PC.
    mManager.SetSizes({u"Internal memory", u"Not fit"});
    Open(0xE912);
    EXPECT_EQ(Message(),
              std::u16string(CMainAppControl::TranslateText(u"You don't have enough space on your device.")));
    EXPECT_FALSE(Enabled(CUpdatesSimpleView::IDC_INSTALL));
    EXPECT_EQ(mView->GetMessage().GetTextRenderer()->GetColour(), SkinColor("nofit_warning", RGB(255, 0, 0)));
    EXPECT_FALSE(ui_test::RenderWindowToPng(*mView, "simple_updates_no_fit").empty());
}

TEST_F(SimpleUpdatesPage, AnUpToDateDeviceSaysSo)
{
    // Built by hand because AddPackage adds a newer version to its item. With version 0 alone, and
    // current_version on it, there is nothing to install.
    auto item = std::make_unique<INSTALL_ITEM>();
    item->handle = 1;
    item->region_key = 1;
    item->raw_name = item->name = item->removal_key = item->display_name = u"Western Europe Maps";
    item->versions = {Version(0, 1, 10)};
    item->current_version = 0;
    mManager.records.push_back(std::move(item));
    Open(0xE913);
    EXPECT_EQ(Message(), std::u16string(CMainAppControl::TranslateText(u"Your device is up to date.")));
    EXPECT_FALSE(Enabled(CUpdatesSimpleView::IDC_INSTALL));
    EXPECT_EQ(mView->GetTitleKey(), u"Content overview");
    EXPECT_FALSE(ui_test::RenderWindowToPng(*mView, "simple_updates_up_to_date").empty());
}

} // namespace
