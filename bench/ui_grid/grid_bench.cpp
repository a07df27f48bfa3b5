// Filling, painting and scrolling a grid of 10,000 rows, beside a plain QTableView with the same rows.
#include "ui/afx.h"
#include "ui/qt_interop.h"

#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace
{
constexpr int kRows = 10000;
constexpr int kWidth = 600, kHeight = 400;

// Widens byte by byte, which is right for ASCII prefixes only.
std::u16string Text(const char* prefix, int i)
{
    const std::string s = prefix + std::to_string(i);
    return std::u16string(s.begin(), s.end());
}

QString QText(const char* prefix, int i)
{
    return QString::fromLatin1(prefix) + QString::number(i);
}

// Builds the window and its columns once; Fill can then run again and again on the same grid.
struct GridWindow
{
    GridWindow()
    {
        AfxEnsureUiApplication();
        parent.CreateEx(0, u"BenchParent", u"", WS_POPUP | WS_VISIBLE, CRect(0, 0, kWidth, kHeight), nullptr,
                        0);
        grid.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, kWidth, kHeight), &parent, 1);
        grid.InsertColumn(0, u"Name", 250);
        grid.InsertColumn(1, u"Kind", 150);
        grid.InsertColumn(2, u"Size", 150);
    }
    void Fill()
    {
        // Redraw stays off while the rows change, so the loop measures row building and not 10,000
        // repaints.
        grid.SetRedraw(FALSE);
        // Without this, repeated fills would pile up: the second would end with 20,000 rows.
        grid.RemoveAll();
        for (int i = 0; i < kRows; ++i)
        {
            CBCGPGridRow* row = grid.CreateRow(3);
            row->GetItem(0)->SetValue(_variant_t(Text("Content item ", i).c_str()), FALSE);
            row->GetItem(1)->SetValue(_variant_t(u"map"), FALSE);
            // Stored as a number, not text: row 3 holds 3072.
            row->GetItem(2)->SetValue(_variant_t(std::int64_t(i) * 1024), FALSE);
            row->SetData(DWORD_PTR(i));
            grid.AddRow(row, FALSE);
        }
        grid.SetRedraw(TRUE);
        // One layout for the whole fill, after the last row is in.
        grid.AdjustLayout();
    }
    // grab() renders the widget at once, without waiting for the event loop. TableWindow paints
    // the same way, which keeps the two comparable.
    QImage Paint() { return ui_qt::WidgetOf(&grid)->grab().toImage(); }
    // Declared before the grid, so the grid, its child, is destroyed first.
    CWnd parent;
    CBCGPGridCtrl grid;
};

struct TableWindow
{
    TableWindow()
    {
        AfxEnsureUiApplication();
        view.resize(kWidth, kHeight);
        view.show();
    }
    // A new model filled before the view sees it, the fast way to load a table.
    void Fill()
    {
        auto next = std::make_unique<QStandardItemModel>(kRows, 3);
        next->setHorizontalHeaderLabels(
            {QStringLiteral("Name"), QStringLiteral("Kind"), QStringLiteral("Size")});
        for (int i = 0; i < kRows; ++i)
        {
            // The model takes ownership of the items, so they go when it goes.
            next->setItem(i, 0, new QStandardItem(QText("Content item ", i)));
            next->setItem(i, 1, new QStandardItem(QStringLiteral("map")));
            auto* size = new QStandardItem;
            size->setData(qlonglong(i) * 1024, Qt::DisplayRole);
            next->setItem(i, 2, size);
        }
        // The view does not own its model. Switching it first means the old model is still alive
        // when the view lets go of it; the assignment below then destroys the old one.
        view.setModel(next.get());
        model = std::move(next);
    }
    QImage Paint() { return view.grab().toImage(); }
    QTableView view;
    std::unique_ptr<QStandardItemModel> model;
};

// Window creation is outside the loop. From the second pass on, the time also includes removing
// the previous rows.
void BM_GridFillAndPaint(benchmark::State& state)
{
    GridWindow w;
    for (auto _ : state)
    {
        w.Fill();
        benchmark::DoNotOptimize(w.Paint());
    }
}
BENCHMARK(BM_GridFillAndPaint)->Unit(benchmark::kMillisecond);

// From the second pass on, the time also includes destroying the previous model, the counterpart
// of RemoveAll in the grid.
void BM_TableViewFillAndPaint(benchmark::State& state)
{
    TableWindow w;
    for (auto _ : state)
    {
        w.Fill();
        benchmark::DoNotOptimize(w.Paint());
    }
}
BENCHMARK(BM_TableViewFillAndPaint)->Unit(benchmark::kMillisecond);

// One step of a page down the list and one paint, wrapping at the end.
void BM_GridScroll(benchmark::State& state)
{
    GridWindow w;
    w.Fill();
    int pos = 0;
    for (auto _ : state)
    {
        // Positions are in pixels, 400 a step. With rows 20 high the range is 200,000, so step 500
        // lands on 0 again.
        pos = (pos + kHeight) % (kRows * w.grid.GetRowHeight());
        w.grid.SetScrollPos(pos);
        benchmark::DoNotOptimize(w.Paint());
    }
}
BENCHMARK(BM_GridScroll)->Unit(benchmark::kMicrosecond);

void BM_TableViewScroll(benchmark::State& state)
{
    TableWindow w;
    w.Fill();
    QScrollBar* bar = w.view.verticalScrollBar();
    // At least 1, so that a page step of 0 cannot stop the scrolling.
    const int page = std::max(1, bar->pageStep());
    int pos = 0;
    for (auto _ : state)
    {
        // With a maximum of 9985 and a page of 15, 9975 goes to 9990 and wraps to 5. The inner max
        // avoids a division by zero when there is nothing to scroll.
        pos = (pos + page) % std::max(1, bar->maximum());
        bar->setValue(pos);
        benchmark::DoNotOptimize(w.Paint());
    }
}
BENCHMARK(BM_TableViewScroll)->Unit(benchmark::kMicrosecond);
} // namespace
