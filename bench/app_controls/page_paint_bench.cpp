// Painting a page of 200 skinned controls (push buttons, check boxes, labels,
// progress panels) beside a page of 200 plain Qt widgets of the same kinds.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "controls/pellora_button.h"
#include "controls/pellora_label.h"
#include "controls/pellora_progress_bar.h"
#include "controls/skin_values.h"
#include "controls/visual_manager.h"
#include "skin/pellora_text_renderer.h"
#include "skin/skin_resources.h"
#include "ui/afx.h"
#include "ui/qt_interop.h"

namespace
{
// Times how long it takes to render a page of 200 skinned controls, and a page of 200 plain Qt
// ones, into an image in memory. Both pages are laid out by Cell and KindOf, so control i has the
// same kind and cell on each. A benchmark calls StartOnce, builds its page once outside the timed
// loop and then passes it to Paint in every iteration. StartOnce has to come first: it sets
// g_SkinResources, which SkinnedPage::Build dereferences for its fonts.
constexpr int kColumns = 10;
constexpr int kRows = 20; // 200 controls
constexpr int kCellW = 120;
constexpr int kCellH = 32;
constexpr int kWidth = kColumns * kCellW;
constexpr int kHeight = kRows * kCellH;

// Which kind of control sits in a cell: buttons, check boxes, labels and progress panels in turn.
int KindOf(int index)
{
    // Ten columns do not divide by four, so the kinds shift from row to row: index 0 is a button,
    // index 10 below it a label.
    return index % 4;
}

// Fills each row from left to right and takes 4 pixels off every side. Index 13 is column 3, row
// 1: its cell starts at (360, 32) and the result is (364, 36, 476, 60), 112 by 24 pixels.
CRect Cell(int index)
{
    const int x = (index % kColumns) * kCellW;
    const int y = (index / kColumns) * kCellH;
    return CRect(x + 4, y + 4, x + kCellW - 4, y + kCellH - 4);
}

void StartOnce()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    AfxEnsureUiApplication();
    ::setenv("QUORVEX_RUNTIME_DIR", QUORVEX_DATA_DIR, 1);
    std::filesystem::current_path(QUORVEX_DATA_DIR);
    g_SkinResources = new CSkinResources();
    CBCGPVisualManager::SetDefaultManager(RUNTIME_CLASS(CVisualManager));
}

// The skinned page: its background painted once and kept, as the window bases keep theirs.
class SkinnedPage : public CWnd, public ISkinnedWindow
{
public:
    Kind GetSkinnedKind() const override { return kModalDialog; }
    // Fills the background on the first call and hands out the same DC afterwards, so later paints
    // pay for the copy alone. The arguments are ignored. The page keeps ownership, so the pointer
    // is good only while the page lives.
    CDC* GetBackgroundDC(BOOL, CDC*, CRect) override
    {
        if (!m_dc.GetSafeHdc())
        {
            m_dc.CreateCompatibleDC(nullptr);
            m_bitmap.CreateCompatibleBitmap(&m_dc, kWidth, kHeight);
            // The fill lands in whatever bitmap is selected, so the page-sized one has to go in
            // first.
            m_dc.SelectObject(&m_bitmap);
            m_dc.FillSolidRect(0, 0, kWidth, kHeight, SkinColor("dialog_background", RGB(244, 246, 248)));
        }
        return &m_dc;
    }
    void OnPaint()
    {
        CPaintDC dc(this);
        dc.BitBlt(0, 0, kWidth, kHeight, GetBackgroundDC(FALSE, nullptr, CRect()), 0, 0, SRCCOPY);
    }
    void Build()
    {
        CreateEx(0, u"Bench", u"", WS_POPUP | WS_VISIBLE, CRect(0, 0, kWidth, kHeight), nullptr, 0);
        const CString background(SkinImagePath("button_background").c_str());
        const CString off(SkinImagePath("checkbox_no").c_str());
        const CString on(SkinImagePath("checkbox_yes").c_str());
        const COLORREF ink = SkinColor("text_info", 0);
        for (int i = 0; i < kColumns * kRows; ++i)
        {
            const CRect r = Cell(i);
            // Control ids run from 1000 to 1199. The bars of the progress panels add another 1000,
            // giving 2003 to 2199, so the ranges never meet.
            const UINT id = UINT(1000 + i);
            switch (KindOf(i))
            {
            case 0:
            {
                auto b = std::make_unique<CPelloraButton>(4, background, 0, 0, u"", 0, 0, 0, 0, u"");
                b->Create(u"Install", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, r, this, id);
                b->Setup(4, background, 0, 0, u"", 0, 0, 0, 0, u"");
                m_controls.push_back(std::move(b));
                break;
            }
            case 1:
            {
                auto b = std::make_unique<CPelloraButton>(4, off, 0, 0, u"", 0, 0, 0, 4, on);
                b->Create(u"Maps", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, r, this, id);
                b->Setup(4, off, 0, 0, u"", 0, 0, 0, 4, on);
                // Only indexes 1, 5, 9 and so on get here, so every second check box is on: 1 and
                // 9 are, 5 is not.
                b->SetCheck(i % 8 == 1);
                m_controls.push_back(std::move(b));
                break;
            }
            case 2:
            {
                auto l = std::make_unique<CPelloraLabel>();
                l->Create(u"", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, r, this, id);
                l->GetTextRenderer()->SetStyle(g_SkinResources->infofont, nullptr, &ink, 0x41, 0, 0, 0x0F);
                l->SetText(CString(u"2.4 GB free"), 1);
                m_controls.push_back(std::move(l));
                break;
            }
            default:
            {
                auto p = std::make_unique<CPelloraProgressBar>(CPelloraProgressBar::kPercent);
                // The 24-pixel height is split into a 14-pixel text strip, a 2-pixel gap and an
                // 8-pixel bar. The bar is a child of the page, not of the panel, so its rectangle
                // is in page coordinates too.
                p->Create(u"", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW,
                          CRect(r.left, r.top, r.right, r.top + 14), this, id);
                p->GetBar().Create(WS_CHILD | WS_VISIBLE, CRect(r.left, r.top + 16, r.right, r.bottom), this,
                                   id + 1000);
                p->GetTextRenderer()->SetStyle(g_SkinResources->sideinfofont, nullptr, &ink, 0x41, 0, 0,
                                               0x0F);
                p->SetProgress(1000, 400 + i, nullptr, nullptr);
                m_controls.push_back(std::move(p));
                break;
            }
            }
        }
    }

    DECLARE_MESSAGE_MAP()

private:
    CDC m_dc;
    CBitmap m_bitmap;
    // Declared last and so destroyed first: the controls go while the page's window object, DC and
    // bitmap are still there.
    std::vector<std::unique_ptr<CWnd>> m_controls;
};

BEGIN_MESSAGE_MAP(SkinnedPage, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

void Paint(QWidget* page, QImage& target)
{
    page->render(&target);
    // constBits gives the pixel pointer without detaching, so no copy of the image can slip into
    // the timing.
    benchmark::DoNotOptimize(target.constBits());
}

void BM_SkinnedPage(benchmark::State& state)
{
    StartOnce();
    SkinnedPage page;
    page.Build();
    QWidget* w = ui_qt::WidgetOf(&page);
    QImage target(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        Paint(w, target);
    state.SetItemsProcessed(state.iterations() * kColumns * kRows);
}
BENCHMARK(BM_SkinnedPage)->Unit(benchmark::kMillisecond);

void BM_PlainQtPage(benchmark::State& state)
{
    StartOnce();
    QWidget page;
    page.resize(kWidth, kHeight);
    for (int i = 0; i < kColumns * kRows; ++i)
    {
        const CRect r = Cell(i);
        QWidget* w = nullptr;
        switch (KindOf(i))
        {
        case 0:
            w = new QPushButton(QStringLiteral("Install"), &page);
            break;
        case 1:
        {
            auto* c = new QCheckBox(QStringLiteral("Maps"), &page);
            c->setChecked(i % 8 == 1);
            w = c;
            break;
        }
        case 2:
            w = new QLabel(QStringLiteral("2.4 GB free"), &page);
            break;
        default:
        {
            auto* text = new QLabel(QStringLiteral(" 40%"), &page);
            text->setGeometry(r.left, r.top, r.Width(), 14);
            auto* bar = new QProgressBar(&page);
            bar->setRange(0, 1000);
            bar->setValue(400 + i);
            bar->setTextVisible(false);
            bar->setGeometry(r.left, r.top + 16, r.Width(), r.Height() - 16);
            // The panel's two widgets already have their geometry and w is still null, so the
            // setGeometry call after the switch must be skipped.
            continue;
        }
        }
        w->setGeometry(r.left, r.top, r.Width(), r.Height());
    }
    // Comes after the children are added, so they appear with the page; a child added later would
    // need its own show.
    page.show();
    QImage target(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        Paint(&page, target);
    // Counts controls, not widgets: the 50 panels are two widgets each, so 250 children are drawn
    // for 200 items.
    state.SetItemsProcessed(state.iterations() * kColumns * kRows);
}
BENCHMARK(BM_PlainQtPage)->Unit(benchmark::kMillisecond);
} // namespace
