// Paint of an 800 x 600 memory DC holding 200 skinned nine-slice buttons; frames per second as a counter.
#include "temp_dir.h"
#include "ui/afx.h"

#include <QImage>

#include <benchmark/benchmark.h>

namespace
{
std::u16string WriteButtonSkin(const TempDir& dir)
{
    // Four stacked 40 x 24 frames (normal, hover, pressed, disabled) with soft corners.
    QImage skin(40, 96, QImage::Format_ARGB32);
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 40; ++x)
        {
            // Integer division picks the frame: y = 50 gives frame 2 and fy 2, a border row of the
            // pressed frame.
            const int frame = y / 24, fy = y % 24;
            const bool border = x < 3 || fy < 3 || x >= 37 || fy >= 21;
            skin.setPixel(x, y, border ? qRgba(60, 60, 60, 200) : qRgb(230 - frame * 30, 220 - fy * 3, 200));
        }
    const QString path = QString::fromStdString((dir / "button.png").string());
    skin.save(path);
    // QString holds UTF-16, so its size is already the count of char16_t units; the copy outlives
    // the local path.
    return std::u16string(reinterpret_cast<const char16_t*>(path.utf16()), std::size_t(path.size()));
}

void BM_PaintSkinnedButtons(benchmark::State& state)
{
    AfxEnsureUiApplication();
    TempDir dir("ui-bench");
    CBCGPControlRenderer renderer;
    renderer.Create(
        CBCGPControlRendererParams(WriteButtonSkin(dir).c_str(), CRect(0, 0, 40, 24), CRect(6, 6, 6, 6)));
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(&dc, 800, 600);
    dc.SelectObject(&bitmap);
    CFont font;
    font.CreateFont(13, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, CLEARTYPE_QUALITY, 0, u"Tahoma");
    dc.SelectObject(&font);
    dc.SetBkMode(TRANSPARENT);
    const CString caption(u"Install");
    for (auto _ : state)
    {
        // Repainting the whole background in each frame lets the borders, whose alpha is 200,
        // blend over fresh colour and not over the previous frame.
        CBCGPDrawManager(dc).FillGradient(CRect(0, 0, 800, 600), RGB(153, 167, 178), RGB(240, 244, 248),
                                          TRUE);
        for (int i = 0; i < 200; ++i)
        {
            // 10 columns x 20 rows of 76 x 28 buttons.
            CRect r((i % 10) * 80 + 2, (i / 10) * 30 + 1, 0, 0);
            // Button 57 is in column 7, row 5: left 562, top 151, right 638, bottom 179. The last
            // row ends at 599, just inside the bitmap.
            r.right = r.left + 76;
            r.bottom = r.top + 28;
            renderer.Draw(&dc, r, UINT(i % 4));
            dc.DrawText(caption, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        }
        benchmark::DoNotOptimize(dc.GetPixel(5, 5));
    }
    // kIsRate divides the iteration count by the measured time, and one iteration is one frame.
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PaintSkinnedButtons)->Unit(benchmark::kMillisecond);
} // namespace
