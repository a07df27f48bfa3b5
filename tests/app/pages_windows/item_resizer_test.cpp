// The item resizer: anchored edges, stretching, hiding outside the client
// area, the scaled layout's proportional widths and centre offsets.
#include <gtest/gtest.h>

#include <memory>

#include "baselib/debugtools/assert.h"
#include "pages/framework/item_resizer.h"
#include "ui/afx.h"

namespace
{
// 364 x 236 dialog units: 546 x 384 pixels.
constexpr UINT kTemplate = 9401;
const DialogTemplateRegistrar
    s_template({kTemplate, 364, 236, WS_POPUP, 0, u"", u"Microsoft Sans Serif", 8, {}});

class Resizer : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { AfxEnsureUiApplication(); }
    void SetUp() override
    {
        m_parent.CreateEx(0, u"ResizerTest", u"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 546, 384), nullptr, 0);
        m_resizer.SetTemplateId(kTemplate);
    }
    // A child at r in the parent's client coordinates.
    CButton& Child(const CRect& r)
    {
        m_children.push_back(std::make_unique<CButton>());
        m_children.back()->Create(u"x", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, r, &m_parent, 100);
        return *m_children.back();
    }
    CRect Where(CWnd& child)
    {
        CRect r;
        child.GetWindowRect(&r);
        m_parent.ScreenToClient(&r);
        return r;
    }
    void Resize(int w, int h) { m_parent.MoveWindow(0, 0, w, h, TRUE); }

    CWnd m_parent;
    std::vector<std::unique_ptr<CButton>> m_children;
    CDlgItemResizer m_resizer;
};
} // namespace

TEST_F(Resizer, ReferenceIsTheTemplateInPixels)
{
    m_resizer.Add(&Child(CRect(204, 328, 339, 364)), 0x10, 21);
    EXPECT_EQ(CSize(546, 384), m_resizer.GetReferenceSize());
}

// The button of the message box grown by 100 x 100 pixels, with each anchor set.
TEST_F(Resizer, PlainLayoutFollowsTheAnchoredEdges)
{
    struct Case
    {
        int flags;
        CRect expected;
    } cases[] = {
        {0x10, CRect(204, 428, 339, 464)},        // bottom: moves down, keeps its column
        {0x14, CRect(256, 428, 391, 464)},        // centred, bottom
        {0x90, CRect(204, 428, 339, 464)},        // 0x80 has no effect
        {0x0A, CRect(304, 328, 439, 364)},        // right, top
        {0x1B, CRect(204, 328, 439, 464)},        // all four: stretches, margins kept
        {0x01 | 0x40, CRect(204, 328, 339, 364)}, // proportional ignored by the plain layout
        {0x200, CRect(204, 328, 339, 364)},       // centre offset ignored by the plain layout
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.flags);
        CDlgItemResizer resizer;
        resizer.SetTemplateId(kTemplate);
        Resize(546, 384);
        CButton& button = Child(CRect(204, 328, 339, 364));
        resizer.Add(&button, c.flags, 21);
        Resize(646, 484);
        resizer.Relayout(&m_parent);
        EXPECT_EQ(c.expected, Where(button));
    }
}

TEST_F(Resizer, ScaledLayoutScalesKeepsAndCentres)
{
    // Reference 500 wide; the client becomes 1000 x 600.
    struct Case
    {
        int flags;
        CRect expected;
    } cases[] = {
        {0x01 | 0x40, CRect(50, 40, 250, 70)},   // proportional: 100 -> 200 wide
        {0x04 | 0x40, CRect(400, 40, 600, 70)},  // centred and proportional
        {0x02 | 0x100, CRect(550, 40, 650, 70)}, // right edge kept, registered width
        {0x200, CRect(300, 190, 400, 220)},      // offset (50-250, 40-150) from the new centre
        {0x200 | 0x08, CRect(300, 40, 400, 70)}, // the top anchor then takes the row back
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.flags);
        Resize(500, 300);
        CDlgItemResizer resizer;
        resizer.SetReferenceSize(CSize(500, 300));
        CButton& button = Child(CRect(50, 40, 150, 70));
        resizer.Add(&button, c.flags, 21);
        Resize(1000, 600);
        resizer.RelayoutScaled(&m_parent);
        EXPECT_EQ(c.expected, Where(button));
    }
}

TEST_F(Resizer, HidesOutsideTheClientAreaAndShowsAgain)
{
    CButton& button = Child(CRect(400, 328, 535, 364));
    m_resizer.Add(&button, 0x20 | 0x01 | 0x08, 21);
    Resize(500, 384);
    m_resizer.Relayout(&m_parent);
    EXPECT_FALSE(button.GetStyle() & WS_VISIBLE);
    EXPECT_EQ(CRect(400, 328, 535, 364), Where(button)); // not moved while hidden
    Resize(600, 384);
    m_resizer.Relayout(&m_parent);
    EXPECT_TRUE(button.GetStyle() & WS_VISIBLE);
}

TEST_F(Resizer, WithoutAReferenceNothingIsLaidOut)
{
    CDlgItemResizer resizer;
    resizer.SetTemplateId(4242); // no such template
    CButton& button = Child(CRect(204, 328, 339, 364));
    resizer.Add(&button, 0x1B, 21);
    EXPECT_EQ(CSize(0, 0), resizer.GetReferenceSize());
    Resize(646, 484);
    resizer.Relayout(&m_parent);
    EXPECT_EQ(CRect(204, 328, 339, 364), Where(button));
}

TEST_F(Resizer, UpdateItemMeasuresAgainAndRefusesStrangers)
{
    CButton& button = Child(CRect(204, 328, 339, 364));
    CButton& stranger = Child(CRect(10, 10, 50, 30));
    m_resizer.Add(&button, 0x10, 21);
    {
        ASSERTION_CAPTURE capture;
        m_resizer.UpdateItem(&stranger, 0x1B, 21);
        m_resizer.Add(nullptr, 0x10, 21);
        EXPECT_EQ(2u, capture.Count());
    }
    EXPECT_EQ(1, m_resizer.GetCount());
    button.MoveWindow(10, 300, 135, 36);
    m_resizer.UpdateItem(&button, 0x08 | 0x01, 21);
    Resize(646, 484);
    m_resizer.Relayout(&m_parent);
    EXPECT_EQ(CRect(10, 300, 145, 336), Where(button));
    EXPECT_EQ(CRect(10, 10, 50, 30), Where(stranger));
}
