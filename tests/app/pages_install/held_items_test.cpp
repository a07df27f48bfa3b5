// The install pages keep the item records they were filled from. Those stay
// alive while a page shows them, however many collections replace them in the
// model, and end with the page. The install manager here frees the records of
// every collection once nothing holds them, as the back end does.
#include <functional>

#include "pages/install/install_advanced_control.h"
#include "pages/install/install_more_control.h"
#include "pages/install/install_sw_update_control.h"

#include "install_page_fixture.h"

namespace
{

class MORE_PAGE final : public InstallMoreControl
{
public:
    explicit MORE_PAGE(IView* view) : InstallMoreControl(view, 1) {}
    ~MORE_PAGE() override { JoinSetUp(); }
    using InstallMoreControl::JoinSetUp;

protected:
    bool ReadConnectedDevice(int32_t* kind) override
    {
        if (kind != nullptr)
            *kind = 0;
        return true;
    }
};

class ADVANCED_PAGE final : public InstallAdvancedControl
{
public:
    using InstallAdvancedControl::InstallAdvancedControl;

protected:
    bool HasConnectedDevice() override { return true; }
};

class HeldItemsTest : public InstallPageFixture
{
protected:
    void SetUp() override
    {
        InstallPageFixture::SetUp();
        mModel = std::make_unique<CInstallData>(&mRenewing, &mStates, &mPort);
    }
    // A collection as job 4 runs it, handed over to the UI thread.
    void Collect(std::vector<RENEWING_INSTALL_MANAGER::OFFER> offers)
    {
        mRenewing.offers = std::move(offers);
        mModel->CollectItems();
        mQueue.Drain();
        ASSERT_TRUE(mModel->GetItemsReady());
    }

    RENEWING_INSTALL_MANAGER mRenewing;
};

struct PAGE_CASE
{
    const char* name;
    // Opens the page on the view, filled from the live collection.
    std::function<CPageControl&(IView&, TEST_UI_QUEUE&)> open;
    // Something the page does that reads the items it was filled from.
    std::function<void(CPageControl&)> read;
};

const PAGE_CASE kPages[] = {
    {"basic wizard",
     [](IView& view, TEST_UI_QUEUE& queue) -> CPageControl&
     {
         auto* page = new MORE_PAGE(&view);
         page->RegisterItemIDs();
         page->OnViewCreated();
         page->OnTimer(InstallMoreControl::TIMER_START);
         page->JoinSetUp();
         queue.Drain(); // the list is filled on the UI thread
         return *page;
     },
     [](CPageControl& page) { static_cast<MORE_PAGE&>(page).ShowRegionDetails(1); }},
    {"advanced page",
     [](IView& view, TEST_UI_QUEUE&) -> CPageControl&
     {
         auto* page = new ADVANCED_PAGE(&view);
         page->RegisterItemIDs();
         page->OnViewCreated();
         return *page;
     },
     [](CPageControl& page) { page.OnListGroupButton(0, 1, std::u16string()); }},
    {"system update page",
     [](IView& view, TEST_UI_QUEUE&) -> CPageControl&
     {
         auto* page = new InstallSWUpdateControl(&view);
         page->RegisterItemIDs();
         page->OnViewCreated();
         return *page;
     },
     [](CPageControl& page) { static_cast<InstallSWUpdateControl&>(page).ShowDetails(1); }},
};

} // namespace

TEST_F(HeldItemsTest, PagesKeepTheirRecordsAliveUntilTheyClose)
{
    Build(); // the region table; the collection comes from the renewing manager
    for (const PAGE_CASE& c : kPages)
    {
        SCOPED_TRACE(c.name);
        Collect({{u"a", 1}, {u"b", 2}});
        const std::weak_ptr<const void> shown = mRenewing.Newest();
        mView = std::make_unique<RECORDING_VIEW>();
        CPageControl& page = c.open(*mView, mQueue);

        // Two collections later the model keeps only the last two sets.
        Collect({{u"c", 1}});
        Collect({{u"d", 1}, {u"e", 3}});
        EXPECT_FALSE(shown.expired()) << "the page still points into that set";
        c.read(page); // reads freed records without the hold (AddressSanitizer sees it)

        CBackgroundJobs::GetInstance().WaitForIdle(10000);
        mView.reset(); // closes the page
        EXPECT_TRUE(shown.expired()) << "the set ends with the page that held it";
    }
}
