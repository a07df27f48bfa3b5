// The extras page's controller: which rows the configuration and the device
// allow, each row's action whatever its place, and the refills on device,
// language and skin events.
#include "extras_fixture.h"
#include "pages/extras/extras_control.h"

namespace
{
// Keeps a copy of each row the controller adds (the record is the page's only during the call).
class ROW_VIEW final : public RECORDING_VIEW
{
public:
    void AddListItem(int listId, const void* row) override
    {
        RECORDING_VIEW::AddListItem(listId, row);
        rows.push_back(*static_cast<const EXTRA_ITEM*>(row));
    }
    void BeginFillList(int listId) override
    {
        RECORDING_VIEW::BeginFillList(listId);
        rows.clear();
    }
    std::vector<int> Kinds() const
    {
        std::vector<int> kinds;
        for (const EXTRA_ITEM& row : rows)
            kinds.push_back(row.kind);
        return kinds;
    }
    std::vector<EXTRA_ITEM> rows;
};
using PAGE = POPUP_UNDER_TEST<ExtrasControl, ROW_VIEW>;

TEST(ExtrasPage, RowsFollowTheConfigurationAndTheDevice)
{
    struct CASE
    {
        bool contacts, partner, signedContents;
        std::vector<int> kinds;
    };
    const CASE cases[] = {
        {false, false, true, {}},   {false, false, false, {2}},   {true, true, false, {1, 2, 0}},
        {true, true, true, {1, 0}}, {false, true, false, {2, 0}},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.contacts << c.partner << c.signedContents);
        TEST_EXTRAS_PORT port;
        port.config["modules/extraitem_contacts"] = c.contacts;
        port.config["modules/extraitem_carvio"] = c.partner;
        port.signedContents = c.signedContents;
        PAGE page(port);
        page.Start();
        EXPECT_EQ(page.view->Kinds(), c.kinds);
        EXPECT_EQ(page.view->Calls().front(), "BeginFillList(0)");
        EXPECT_EQ(page.view->Calls().back(), "EndFillList(0)");
    }
}

TEST(ExtrasPage, RowsCarryTheirTranslatedTexts)
{
    TEST_EXTRAS_PORT port;
    port.config["modules/extraitem_contacts"] = true;
    port.config["modules/extraitem_carvio"] = true;
    PAGE page(port);
    page.Start();
    ASSERT_EQ(page.view->rows.size(), 3u);
    EXPECT_EQ(page.view->rows[0].buttonText, u"[Download]");
    EXPECT_EQ(page.view->rows[0].description,
              u"[Download contacts from your outlook to your navigation device]");
    EXPECT_EQ(page.view->rows[1].buttonText, u"[KML Import]");
    EXPECT_EQ(page.view->rows[1].description, u"[Transfer POI contents to your navigation device in Keyhole "
                                              u"Markup Lnaguage (.kml) format.]");
    EXPECT_EQ(page.view->rows[2].buttonText, u"[Login]");
}

TEST(ExtrasPage, EachKindRunsItsActionWhateverTheRow)
{
    TEST_EXTRAS_PORT port;
    PAGE page(port);
    page.view->SetControlId(0, 1051);
    page.view->SetControlId(1, 1211);
    page.view->SetControlId(2, 1052);
    page.Start();
    // Row ids are positions; only the kind decides.
    EXPECT_EQ(page.control->OnListNotify(1064, 0, 0, 0), 0);
    page.control->OnListNotify(1064, 0, 1, 1);
    page.control->OnListNotify(1064, 7, 2, 2);
    page.control->OnListNotify(1064, 1, 9, 9); // no such kind
    // The hidden buttons pass their commands on as well.
    page.control->OnCommand(1211, 0);
    page.control->OnCommand(1052, 0);
    page.control->OnCommand(1051, 0);
    EXPECT_EQ(port.calls,
              (std::vector<std::string>{"ShowPartnerSync()", "ShowDownloadContacts()", "FireEvent(900179)",
                                        "ShowDownloadContacts()", "FireEvent(900179)", "ShowPartnerSync()"}));
}

TEST(ExtrasPage, DeviceEventsAndSwitchesRefillOnlyWhenTheyShould)
{
    TEST_EXTRAS_PORT port;
    port.config["modules/extraitem_carvio"] = true;
    port.deliver = false;
    PAGE page(port);
    page.Start();
    EXPECT_EQ(page.view->Kinds(), (std::vector<int>{2, 0}));

    page.view->ClearCalls();
    EVENT_SCRIPT().Add(ZEV_EVENT_DEVICE_DISCONNECTED).Run(*page.control);
    // The contacts item stays as it is (its extra is off); no refill.
    EXPECT_EQ(page.view->Calls(),
              (std::vector<std::string>{"EnableItem(1000, false)", "EnableItem(1002, false)"}));

    // A device with signed contents arrives: the import row goes.
    port.signedContents = true;
    page.view->ClearCalls();
    EVENT_SCRIPT().Add(ZEV_EVENT_DEVICE_CONNECTED).Run(*page.control);
    EXPECT_TRUE(page.Has("EnableItem(1000, true)"));
    EXPECT_TRUE(page.view->CallsOf("EnableItem(1002").empty());
    EXPECT_EQ(page.view->Kinds(), (std::vector<int>{0}));

    port.signedContents = false;
    for (ZEVEventType id : {ZEV_EVENT_LANGUAGE_CHANGED, ZEV_EVENT_SKIN_CHANGED})
    {
        page.view->ClearCalls();
        EVENT_SCRIPT().Add(id).Run(*page.control);
        EXPECT_EQ(page.view->Calls().front(),
                  id == ZEV_EVENT_LANGUAGE_CHANGED ? "RetranslateTexts()" : "ReapplySkin()");
        EXPECT_EQ(page.view->Kinds(), (std::vector<int>{2, 0}));
    }
}
} // namespace
