// What a device context keeps beyond its header: its painter, clip and saved states.
#pragma once

#include "ui/gdi.h"

#include <QImage>
#include <QPainter>
#include <QRegion>

#include <optional>
#include <vector>

// What a colour query answers when it has no pixel to read.
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

class CDC::State
{
public:
    QPainter painter;
    std::optional<QRegion> clip;
    QImage stock{1, 1, QImage::Format_ARGB32_Premultiplied};
    struct Saved
    {
        std::optional<QRegion> clip;
        CPoint origin;
        COLORREF text, bk;
        int bkMode, stretch;
        CFont* font;
        CBrush* brush;
        CPen* pen;
    };
    std::vector<Saved> saved;
};
