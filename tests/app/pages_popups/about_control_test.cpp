// The about box's controller: what it shows once, and where each button leads.
#include "pages/popups/about_control.h"
#include "popup_fixture.h"

namespace
{
class AboutBoxTest : public PopupFixture
{
protected:
    // Builds a fresh view and controller and runs the start-up steps in order: the ids are
    // registered before OnViewCreated fills the items they name.
    PopupAboutControl& Open()
    {
        // Each pair ties an item's position to its control id; positions 6, 7 and 10 are left
        // without one.
        MakeView({{0, 1051},
                  {1, 1052},
                  {2, 1053},
                  {3, 1284},
                  {4, 1286},
                  {5, 1287},
                  {8, 1290},
                  {9, 1291},
                  {11, 1285}});
        auto* control = new PopupAboutControl(mView.get());
        control->RegisterItemIDs();
        control->OnViewCreated();
        return *control;
    }
};

TEST_F(AboutBoxTest, ShowsTheVersionsServerAndUpdateState)
{
    Open();
    EXPECT_TRUE(Has("SetItemText(1287, \"2.0.0.1\")"));
    EXPECT_TRUE(Has("SetItemText(1289, \"3.4d\")"));
    EXPECT_TRUE(Has("SetItemText(1291, \"http://127.0.0.1:8080/\")"));
    EXPECT_TRUE(Has("SetItemText(1053, \"{:Your Pellora software is up to date.:}\")"));
    EXPECT_TRUE(Has("EnableItem(1053, false)"));
    // With the port's defaults no item has its visibility touched.
    EXPECT_TRUE(mView->CallsOf("ShowItem").empty());

    // Three changes at once, each seen in other calls: the unreadable service gives the error text
    // and a disabled link, the found update makes 1053 clickable, and the switched-off address
    // hides 1290 and 1291. The link's text is set even though it is hidden.
    mPort.serviceReadable = false;
    mPort.updateFound = true;
    mPort.showServerUrl = false;
    Open();
    EXPECT_TRUE(Has("SetItemText(1291, \"Internal Error!\")"));
    EXPECT_TRUE(Has("EnableItem(1291, false)"));
    EXPECT_TRUE(
        Has("SetItemText(1053, \"{:Pellora software update is available. Click here to install it!:}\")"));
    EXPECT_TRUE(Has("EnableItem(1053, true)"));
    EXPECT_TRUE(Has("ShowItem(1290, false)"));
    EXPECT_TRUE(Has("ShowItem(1291, false)"));
}

TEST_F(AboutBoxTest, ButtonsCloseTheBoxAndOpenTheirPopupAfterIt)
{
    const struct
    {
        int item;
        uint32_t event; // 0: none
    } cases[] = {
        {1051, 0},
        {1052, ZEV_EVENT_SHOW_EULA},
        {1053, ZEV_EVENT_SELF_UPDATE_QUESTION},
        {1287, ZEV_EVENT_SHOW_ERROR_REPORT},
    };
    for (const auto& entry : cases)
    {
        SCOPED_TRACE(entry.item);
        PopupAboutControl& control = Open();
        // The port is shared by all the cases, so the events are counted from here, after the box
        // has opened.
        const size_t before = mPort.Fired().size();
        control.OnCommand(entry.item, 0);
        EXPECT_EQ(mView->CallsOf("EndView"), std::vector<std::string>{"EndView(1)"});
        const auto fired = mPort.Fired();
        // 1051 adds no event and the others add exactly one.
        ASSERT_EQ(fired.size(), before + (entry.event != 0 ? 1 : 0));
        if (entry.event != 0)
        {
            EXPECT_EQ(fired.back(), (std::pair<uint32_t, intptr_t>(entry.event, 0)));
        }
    }
}

TEST_F(AboutBoxTest, ServerLinkOpensTheBrowserAndKeepsTheBoxOpen)
{
    PopupAboutControl& control = Open();
    control.OnCommand(1291, 0);
    EXPECT_TRUE(mView->CallsOf("EndView").empty());
    // The address opened is the session's, not the one shown in the box. It travels through the
    // port, while the event carries just 0.
    EXPECT_EQ(mPort.urls, std::vector<std::u16string>{u"https://service.example/"});
    EXPECT_EQ(mPort.Fired().back(), (std::pair<uint32_t, intptr_t>(ZEV_EVENT_OPEN_URL, 0)));

    // Without a session address nothing is opened.
    mPort.sessionUrl.clear();
    // Taken after the first click, whose event is already in the list.
    const size_t before = mPort.Fired().size();
    control.OnCommand(1291, 0);
    EXPECT_EQ(mPort.Fired().size(), before);
}
} // namespace
