// The menu button's arrow: where it goes and how it looks.
#include "controls/pellora_menu_button.h"
#include "controls_fixture.h"

// Checks two static helpers of the menu button by plain values, without creating a window.
TEST(MenuButton, ArrowColourFollowsTheSkinsRedPartUnlessDisabled)
{
    struct Case
    {
        UINT state;
        COLORREF skin;
        CBCGPMenuImages::IMAGE_STATE expected;
    };
    // Red 128 still gives black and 129 gives white. The second case has full green and blue to
    // show that they do not count.
    const Case cases[] = {
        {0, RGB(200, 200, 200), CBCGPMenuImages::ImageWhite},
        {0, RGB(100, 255, 255), CBCGPMenuImages::ImageBlack},
        {0, RGB(128, 0, 0), CBCGPMenuImages::ImageBlack},
        {0, RGB(129, 0, 0), CBCGPMenuImages::ImageWhite},
        {ODS_DISABLED, RGB(200, 200, 200), CBCGPMenuImages::ImageGray},
        {ODS_DISABLED, RGB(0, 0, 0), CBCGPMenuImages::ImageGray},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, CPelloraMenuButton::ArrowState(c.state, c.skin));
    // The arrow's area starts at 100 - 9 - 20 = 71 and keeps the full height.
    EXPECT_EQ(CRect(100 - 9 - 20, 0, 100, 28), CPelloraMenuButton::ArrowRect(CRect(0, 0, 100, 28)));
}
