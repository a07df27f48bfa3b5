// The status history popup shows the history it finds at each look, not the
// event's text, and ends with 0 on Close.
#include "pages/popups/history_control.h"
#include "popup_fixture.h"

namespace
{
class HistoryTest : public PopupFixture
{
};

TEST_F(HistoryTest, ShowsTheHistoryAgainOnEachStatusMessage)
{
    MakeView({{0, 1225}, {1, 1260}});
    auto* control = new PopupHistoryControl(mView.get());
    control->RegisterItemIDs();
    control->OnViewCreated(); // empty history, empty box
    mPort.history = u"Ready\n\nDevice connected\n";
    control->OnStatusMessage(0, new std::u16string(u"not shown from here"));
    control->OnCommand(1225, 0);
    EXPECT_EQ(mView->Calls(), (std::vector<std::string>{"SetItemText(1260, \"\")",
                                                        "SetItemText(1260, \"Ready\\u000A\\u000ADevice "
                                                        "connected\\u000A\")",
                                                        "EndView(0)"}));
}
} // namespace
