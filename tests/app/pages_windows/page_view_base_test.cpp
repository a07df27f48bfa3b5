// The page view base: files dropped on a page open the import once per drop
// with that drop's files (nothing with signed contents on the device), a
// hidden page keeps draining its controller, and the two background caches.
#include <memory>
#include <string>
#include <vector>

#include "baselib/debugtools/assert.h"
#include "pages/framework/page_view_base.h"
#include "program_fixture.h"
#include "ui/shell.h"

using namespace windows_test;

namespace
{
constexpr UINT kPageTemplate = 9403;
const DialogTemplateRegistrar
    s_page({kPageTemplate, 300, 200, WS_CHILD, 0, u"", u"Microsoft Sans Serif", 8, {}});

struct ImportCall
{
    int mode;
    bool checkSpace;
    std::vector<std::u16string> files;
};
std::vector<ImportCall> g_imports;
bool g_signed = false;

int RecordImport(int mode, bool checkSpace, const std::u16string&, const std::vector<std::u16string>& files)
{
    g_imports.push_back({mode, checkSpace, files});
    return 1;
}
bool SignedContents()
{
    return g_signed;
}

// A page as the splitter builds one: window, controller, initial update with the start sequence.
class TestPage : public CPageViewBase
{
public:
    TestPage() : CPageViewBase(kPageTemplate) {}
    using CPageViewBase::SetBackgroundKind;
    void OnInitialUpdate() override
    {
        CPageViewBase::OnInitialUpdate();
        GetViewPart().SetOwner(this);
        StartControl();
        if (IControls* c = GetViewPart().GetControl())
            c->OnViewCreated();
        SetInitialized();
    }
};

class PageView : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        StartProgramOnce();
        PAGE_DROP_SERVICES services;
        services.deviceHasSignedContents = &SignedContents;
        services.showPopupImport = &RecordImport;
        CPageViewBase::SetDropServices(services);
    }
    static void TearDownTestSuite() { CPageViewBase::SetDropServices(PAGE_DROP_SERVICES()); }
    void SetUp() override
    {
        g_imports.clear();
        g_signed = false;
        m_page = new TestPage; // a view ends with its window
        m_control = new ScriptedControl(m_page->GetView());
        m_page->Create(nullptr, u"page", WS_CHILD | WS_VISIBLE, CRect(0, 0, 450, 325), &Main(), 0xE901);
        m_page->SendMessage(WM_INITIALUPDATE);
    }
    void TearDown() override { m_page->DestroyWindow(); }

    TestPage* m_page = nullptr;
    ScriptedControl* m_control = nullptr;
};
} // namespace

TEST_F(PageView, StartsItsControllerAndAcceptsDrops)
{
    EXPECT_TRUE(m_page->IsInitialized());
    EXPECT_EQ(1, m_control->registered);
    EXPECT_EQ(1, m_control->viewCreated);
    EXPECT_TRUE(m_page->GetExStyle() & WS_EX_ACCEPTFILES); // modules/show_extras_button defaults to true
    EXPECT_NE(nullptr, m_page->GetScrollBarCtrl(SB_VERT));
    EXPECT_NE(nullptr, m_page->GetScrollBarCtrl(SB_HORZ));
}

TEST_F(PageView, EachDropOpensTheImportOnceWithItsOwnFiles)
{
    const std::u16string longPath = u"/media/maps/" + std::u16string(300, u'x') + u".zip";
    DeliverDroppedFiles(m_page, {u"/home/user/a.zip", u"/home/user/b.zip"});
    DeliverDroppedFiles(m_page, {longPath});
    ASSERT_EQ(2u, g_imports.size());
    EXPECT_EQ(0, g_imports[0].mode);
    EXPECT_TRUE(g_imports[0].checkSpace);
    EXPECT_EQ((std::vector<std::u16string>{u"/home/user/a.zip", u"/home/user/b.zip"}), g_imports[0].files);
    EXPECT_EQ((std::vector<std::u16string>{longPath}), g_imports[1].files); // whole, and alone

    g_signed = true;
    DeliverDroppedFiles(m_page, {u"/home/user/c.zip"});
    EXPECT_EQ(2u, g_imports.size()); // a device with signed contents imports nothing
}

TEST_F(PageView, AHiddenPageKeepsDrainingItsController)
{
    m_page->ShowWindow(SW_HIDE);
    const int before = m_control->drained;
    EXPECT_TRUE(RunUntil([&] { return m_control->drained >= before + 2; }));
}

TEST_F(PageView, PageBackgroundGrowsWithTheAreaAndRefreshRebuildsOnlyIt)
{
    // Building a cache is no failed check: a fresh memory DC had no bitmap of its own before.
    ASSERTION_COUNTER failedChecks;
    CDC screen;
    screen.CreateCompatibleDC(nullptr);
    CDC* page = m_page->GetBackgroundDC(FALSE, &screen, CRect(0, 0, 100, 100));
    ASSERT_NE(nullptr, page);
    page->SetPixel(2, 2, RGB(1, 2, 3));
    EXPECT_EQ(page, m_page->GetBackgroundDC(FALSE, &screen, CRect(0, 0, 450, 325)));
    EXPECT_EQ(RGB(1, 2, 3), page->GetPixel(2, 2));
    // Wider than the client: rebuilt at the area's width, the client's height kept.
    CDC* wider = m_page->GetBackgroundDC(FALSE, &screen, CRect(0, 0, 600, 100));
    EXPECT_NE(RGB(1, 2, 3), wider->GetPixel(2, 2));
    EXPECT_EQ(RGB(240, 251, 255), wider->GetPixel(599, 324));

    m_page->SetBackgroundKind(CPageViewBase::BACKGROUND_SIDEBAR);
    CDC* side = m_page->GetBackgroundDC(FALSE, &screen, CRect(0, 0, 100, 100));
    ASSERT_NE(nullptr, side);
    // Without a skin: the gradient from (153, 167, 178) at the top to (89, 101, 113) at the bottom.
    EXPECT_EQ(RGB(153, 167, 178), side->GetPixel(10, 0));
    EXPECT_EQ(RGB(89, 101, 113), side->GetPixel(10, 324));
    side->SetPixel(2, 2, RGB(1, 2, 3));
    m_page->RefreshPage();
    EXPECT_EQ(RGB(1, 2, 3), m_page->GetBackgroundDC(FALSE, &screen, CRect(0, 0, 100, 100))->GetPixel(2, 2));

    m_page->SetBackgroundKind(CPageViewBase::BACKGROUND_NONE);
    EXPECT_EQ(nullptr, m_page->GetBackgroundDC(FALSE, &screen, CRect(0, 0, 100, 100)));
    EXPECT_EQ(failedChecks.GetCount(), 0);
}
