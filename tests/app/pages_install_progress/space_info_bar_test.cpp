// The storage bar's layout, hit test and texts, computed without a window.
#include <gtest/gtest.h>

#include <string>

#include "pages/install_progress/space_info_bar.h"

namespace
{

// Reserved stays signed while the other sizes become unsigned, which lets a case pass a negative
// reserved size.
INSTALL_SIZE_INFO Summary(int64_t total, int64_t reserved, int64_t current, int64_t after, int64_t removed,
                          bool notFit = false)
{
    INSTALL_SIZE_INFO s;
    s.m_totalSpace = uint64_t(total);
    s.m_reservedSpace = reserved;
    s.m_currentContentSize = uint64_t(current);
    s.m_contentSizeAfterInstall = uint64_t(after);
    s.m_removedContentSize = uint64_t(removed);
    s.m_notFit = notFit;
    return s;
}

// Prints the first four parts only; the overflow part is checked on its own.
std::string Spans(const SPACE_BAR_LAYOUT& layout)
{
    std::string out;
    for (int i = 0; i < 4; ++i)
        out += std::to_string(layout.parts[i].left) + "-" + std::to_string(layout.parts[i].right) + " ";
    return out;
}

// A control 250 x 20: the bar's scale is 200 pixels, its inside runs from 1 to 199.
const RECT kClient{0, 0, 250, 20};

// With total 1000 on a 200 pixel scale, 5 units make one pixel. In the growth case reserved 100
// takes 20 pixels (1 to 21), current 400 takes 80 (to 101), the increment of 200 takes 40 (to
// 141), and free space gets the rest up to 199. With 100 removed, the kept content is 300 and ends
// at 81, and growing to 350 adds 10 pixels. When the content doesn't fit, the last content part
// that isn't empty stretches to 199. A negative reserved size takes no width.
TEST(SpaceInfoBarTest, PartsFollowTheSummary)
{
    struct CASE
    {
        const char* what;
        INSTALL_SIZE_INFO summary;
        const char* spans; // reserved, current, increment, free-after
    } cases[] = {
        {"growth", Summary(1000, 100, 400, 600, 0), "1-21 21-101 101-141 141-199 "},
        {"removal and growth", Summary(1000, 100, 400, 350, 100), "1-21 21-81 81-91 91-199 "},
        {"shrinking", Summary(1000, 100, 400, 300, 0), "1-21 21-81 81-81 81-199 "},
        {"no fit, increment stretched", Summary(1000, 100, 400, 600, 0, true),
         "1-21 21-101 101-199 199-199 "},
        {"no fit, current stretched", Summary(1000, 100, 400, 300, 0, true), "1-21 21-199 199-199 199-199 "},
        {"total 0: nothing drawn", Summary(0, 100, 400, 600, 0), "1-1 1-1 1-1 1-1 "},
        {"reserved past the total", Summary(1000, 2000, 400, 600, 0), "1-199 199-199 199-199 199-199 "},
        {"negative reserved", Summary(1000, -50, 400, 600, 0), "1-1 1-81 81-121 121-199 "},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(Spans(SPACE_BAR_LAYOUT::Compute(c.summary, kClient)), c.spans) << c.what;
    // The overflow part covers the strip to the right of the scale, from 200 to the control's edge
    // at 250.
    const SPACE_BAR_LAYOUT layout = SPACE_BAR_LAYOUT::Compute(cases[0].summary, kClient);
    EXPECT_EQ(layout.parts[SPACE_PART_OVERFLOW].left, 200);
    EXPECT_EQ(layout.parts[SPACE_PART_OVERFLOW].right, 250);
}

// Uses the growth layout, whose borders lie at 21, 101, 141 and 199. The corner (0, 0) is outside
// the bar's inside but within the control, so it counts as frame, while x 300 is past the
// control's width of 250.
TEST(SpaceInfoBarTest, HitTestFindsThePartOrTheFrame)
{
    const SPACE_BAR_LAYOUT layout = SPACE_BAR_LAYOUT::Compute(Summary(1000, 100, 400, 600, 0), kClient);
    EXPECT_EQ(layout.HitTest({10, 10}, kClient), SPACE_PART_RESERVED);
    EXPECT_EQ(layout.HitTest({50, 10}, kClient), SPACE_PART_CURRENT);
    EXPECT_EQ(layout.HitTest({120, 10}, kClient), SPACE_PART_INCREMENT);
    EXPECT_EQ(layout.HitTest({150, 10}, kClient), SPACE_PART_FREE_AFTER);
    EXPECT_EQ(layout.HitTest({220, 5}, kClient), SPACE_PART_OVERFLOW);
    EXPECT_EQ(layout.HitTest({0, 0}, kClient), SPACE_PART_FRAME);
    EXPECT_EQ(layout.HitTest({300, 10}, kClient), SPACE_PART_NONE);
}

TEST(SpaceInfoBarTest, HugeSizesAreReplacedBeforeDrawing)
{
    // The cast comes before the shift because 60 << 30 doesn't fit a 32-bit int. A total of 60 GiB
    // is above the 50 GiB limit, so total and reserved are both replaced.
    INSTALL_SIZE_INFO s = Summary(int64_t(60) << 30, int64_t(51) << 30, 0, 0, 0);
    INSTALL_SIZE_INFO limited = LimitSpaceSummary(s);
    EXPECT_EQ(limited.m_totalSpace, uint64_t(6) << 30);
    EXPECT_EQ(limited.m_reservedSpace, int64_t(1) << 30);
    s = Summary(int64_t(50) << 30, 10, 0, 0, 0); // at the limit: kept
    EXPECT_EQ(LimitSpaceSummary(s).m_totalSpace, uint64_t(50) << 30);
}

TEST(SpaceInfoBarTest, TextsNameThePartUnderThePointer)
{
    SPACE_BAR_TEXTS texts;
    // Translation returns the key itself and sizes come out as bare digits, so the expected texts
    // show the exact key and number chosen.
    texts.translate = [](const std::u16string& key) { return key; };
    texts.formatSize = [](int64_t bytes)
    {
        std::string digits = std::to_string(bytes);
        return std::u16string(digits.begin(), digits.end());
    };
    INSTALL_SIZE_INFO s = Summary(1000, 100, 400, 600, 0);
    s.m_additionalSpaceNeeded = 70;
    // The figures follow from total 1000, reserved 100, current 400 and 600 after installation.
    // Free now is 1000 - 100 - 400 = 500, and free afterwards is 1000 - 100 - 600 = 300. With 150
    // removed, the increment is 600 - (400 - 150) = 350, and the current part reports the
    // decrement instead of its size. The multiple flag only changes the wording for the overflow
    // part.
    const struct
    {
        SPACE_BAR_PART part;
        bool multiple;
        int64_t removed;
        std::u16string text;
    } cases[] = {
        {SPACE_PART_RESERVED, false, 0, u"Reserved or indelible: 100"},
        {SPACE_PART_CURRENT, false, 0, u"Current content size on device: 400"},
        {SPACE_PART_CURRENT, false, 150, u"Size decrement after installation: -150"},
        {SPACE_PART_INCREMENT, false, 150, u"Size increment after installation: 350"},
        {SPACE_PART_FREE_AFTER, false, 0, u"300 free of 1000 after installation"},
        {SPACE_PART_OVERFLOW, false, 0, u"Please free up 70 storage space on your device!"},
        {SPACE_PART_OVERFLOW, true, 0,
         u"Additional space required for contents of size 70. Please, free up some storage space on your "
         u"device."},
        {SPACE_PART_FRAME, false, 0, u"500 free of 1000"},
        {SPACE_PART_NONE, false, 0,
         u"To get more information, move the mouse over the storage space indicator bar."},
    };
    for (const auto& c : cases)
    {
        // Both fields are set again on each pass because s is shared, so no case inherits a value
        // from the one before.
        s.m_multipleStorages = c.multiple;
        s.m_removedContentSize = uint64_t(c.removed);
        EXPECT_EQ(SpaceBarText(s, c.part, texts), c.text) << int(c.part);
    }
}

} // namespace
