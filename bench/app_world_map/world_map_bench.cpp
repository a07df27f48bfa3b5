// The world map: the build step's decoding and drawing of the country
// outlines, and a paint of the map control at 1x and 2x: the whole world as it
// stays (its lines kept), and zoomed on Europe after a pan (the coasts and
// borders drawn again).
#include <QFile>
#include <QImage>
#include <QWidget>

#include <benchmark/benchmark.h>

#include "pages/device/imagemap.h"
#include "tools/world_map/world_map_builder.h"
#include "ui/afx.h"
#include "ui/app.h"
#include "ui/qt_interop.h"

namespace
{
QByteArray Read(const char* path)
{
    QFile file(QString(QUORVEX_DATA_DIR) + "/" + path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void BM_BuildWorldMap(benchmark::State& state)
{
    const QByteArray countries = Read("worldmap/countries-50m.json");
    std::vector<MAP_REGION> regions;
    QString error;
    ReadRegionTable(Read("worldmap/regions.txt"), regions, error);
    for (MAP_REGION& region : regions)
        region.maskColour = QColor(40, 120, 200);
    for (auto _ : state)
    {
        TOPOLOGY topology;
        WORLD_MAP map;
        if (!ReadTopology(countries, "countries", topology, error) ||
            !BuildWorldMap(topology, regions, WORLD_MAP_OPTIONS(), map, error))
            state.SkipWithError(qPrintable(error));
        benchmark::DoNotOptimize(map.lines.data());
    }
}
BENCHMARK(BM_BuildWorldMap)->Unit(benchmark::kMillisecond);

// range(0): pixel ratio; range(1): 1 the whole world (no pan moves it), 0 zoomed on Europe.
void BM_PaintMap(benchmark::State& state)
{
    AfxEnsureUiApplication();
    const int ratio = int(state.range(0));
    CWnd parent;
    parent.CreateEx(0, u"MapBench", u"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 720, 360), nullptr, 0);
    CImagemap map;
    map.Create(u"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 720, 360), &parent, 1264);
    const std::u16string images = (QString(QUORVEX_DATA_DIR) + "/skin/images/").toStdU16String();
    map.Load(images + u"worldmap.png", images + u"worldmap_empty.png", 1);
    ui_qt::WidgetOf(&parent)->grab(); // the first paint sets the map up
    map.FinishAnimations();
    if (state.range(1) == 0)
    {
        POINT europe{370, 70};
        map.ZoomTo(0.5, &europe, false, false);
    }
    map.FinishAnimations();
    QImage image(720 * ratio, 360 * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    int step = 0;
    for (auto _ : state)
    {
        // A one-pixel pan each time: the lines are drawn again, as during a drag.
        map.OnLButtonDown(0, CPoint(300, 150));
        map.OnMouseMove(0, CPoint(300 + (++step % 2 == 0 ? 4 : -4), 150));
        map.OnLButtonUp(0, CPoint(300, 150));
        CDC dc;
        ui_qt::AttachImage(dc, &image);
        DRAWITEMSTRUCT dis{};
        dis.hDC = dc.GetSafeHdc();
        map.DrawItem(&dis);
    }
    parent.DestroyWindow();
}
BENCHMARK(BM_PaintMap)->Args({1, 1})->Args({2, 1})->Args({1, 0})->Args({2, 0})->Unit(benchmark::kMillisecond);
} // namespace
