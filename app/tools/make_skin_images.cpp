// Draws the default skin's pictures at build time from their description.
//
//   make_skin_images <images.txt> <output folder>
//
// Every line of the description names one picture: "name kind width height
// frames [key=value ...] [: path]". Frames lie side by side; each picture is
// written as <name>.png at 1x and <name>@2x.png at twice the size. Lines
// starting with "#" and empty lines are skipped. Paths use a small stroke
// language on the picture's own 1x grid: "M x y" moves, "L x y" draws a line,
// "Z" closes, "O cx cy r" is a circle, "R x y w h r" a rounded rectangle,
// "D cx cy r" a filled dot; commands are separated by spaces.
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <cmath>
#include <cstdio>
#include <map>

namespace
{
// The palette of the default look.
const QColor kText("#1F2933");
const QColor kSecondary("#52606D");
const QColor kDisabled("#9AA5B1");
const QColor kBorder("#D5DBE1");
const QColor kWindow("#F4F6F8");
const QColor kWindowLow("#E9EDF1");
const QColor kAccent("#1F6FEB");
const QColor kAccentPressed("#1858BC");
const QColor kAccentHover("#3B82F0");
const QColor kAccentTint("#DCE8FC");
const QColor kError("#CF222E");

enum State
{
    kNormal,
    kHover,
    kPressed,
    kDisabledState
};

struct Entry
{
    QString name;
    QString kind;
    int width = 0;
    int height = 0;
    int frames = 1;
    std::map<QString, QString> args;
    QString path;

    QString Arg(const QString& key, const QString& def = QString()) const
    {
        auto it = args.find(key);
        return it == args.end() ? def : it->second;
    }
    QColor Colour(const QString& key, const QColor& def) const
    {
        QString v = Arg(key);
        return v.isEmpty() ? def : QColor(v);
    }
};

// The state a frame shows: frames follow normal, hover, pressed, disabled.
State StateOf(int frame, int frames)
{
    return frames >= 4 ? State(frame % 4) : frames == 1 ? kNormal : State(frame);
}

QColor StrokeFor(State s)
{
    switch (s)
    {
    case kHover:
        return kText;
    case kPressed:
        return kAccent;
    case kDisabledState:
        return kDisabled;
    default:
        return kSecondary;
    }
}

void StrokePath(QPainter& p, const QString& path, const QColor& colour, qreal width)
{
    const QStringList t = path.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QPainterPath line;
    QPen pen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    auto num = [&](int i) { return i < t.size() ? t[i].toDouble() : 0.0; };
    for (int i = 0; i < t.size();)
    {
        const QString c = t[i];
        if (c == QLatin1String("M"))
            line.moveTo(num(i + 1), num(i + 2)), i += 3;
        else if (c == QLatin1String("L"))
            line.lineTo(num(i + 1), num(i + 2)), i += 3;
        else if (c == QLatin1String("Z"))
            line.closeSubpath(), i += 1;
        else if (c == QLatin1String("O"))
            line.addEllipse(QPointF(num(i + 1), num(i + 2)), num(i + 3), num(i + 3)), i += 4;
        else if (c == QLatin1String("R"))
            line.addRoundedRect(QRectF(num(i + 1), num(i + 2), num(i + 3), num(i + 4)), num(i + 5),
                                num(i + 5)),
                i += 6;
        else if (c == QLatin1String("D"))
        {
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            p.drawEllipse(QPointF(num(i + 1), num(i + 2)), num(i + 3), num(i + 3));
            i += 4;
        }
        else
            ++i;
    }
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(line);
}

void DrawButton(QPainter& p, const Entry& e, State s, qreal w, qreal h)
{
    const QString style = e.Arg("style", "secondary");
    QRectF r(0.5, 0.5, w - 1, h - 1);
    QColor fill = Qt::white, border = kBorder;
    if (style == QLatin1String("primary"))
    {
        fill = s == kHover ? kAccentHover : s == kPressed ? kAccentPressed : kAccent;
        border = s == kPressed ? kAccentPressed : fill;
    }
    else if (style == QLatin1String("caption") || style == QLatin1String("captionclose"))
    {
        // Caption buttons sit on the accent band edge to edge: a light veil on hover, a dark one
        // pressed; the close button turns red.
        const bool close = style == QLatin1String("captionclose");
        QColor veil = Qt::transparent;
        if (s == kHover)
            veil = close ? kError : QColor(255, 255, 255, 46);
        else if (s == kPressed)
            veil = close ? kError.darker(120) : QColor(0, 0, 0, 46);
        p.fillRect(QRectF(0, 0, w, h), veil);
        return;
    }
    else if (style == QLatin1String("side") || style == QLatin1String("tool"))
    {
        fill = s == kHover ? kWindowLow : s == kPressed ? kAccentTint : QColor(Qt::transparent);
        border = Qt::transparent;
    }
    else
    {
        fill = s == kHover ? kWindow : s == kPressed ? kWindowLow : QColor(Qt::white);
        border = s == kHover ? kAccentHover : s == kPressed ? kAccentPressed : kBorder;
    }
    if (s == kDisabledState)
        p.setOpacity(0.4);
    p.setPen(border.alpha() ? QPen(border, 1) : QPen(Qt::NoPen));
    p.setBrush(fill);
    p.drawRoundedRect(r, 4, 4);
    if (style == QLatin1String("side") && s == kPressed)
    {
        p.setPen(Qt::NoPen);
        p.setBrush(kAccent);
        p.drawRoundedRect(QRectF(0, 4, 3, h - 8), 1.5, 1.5);
    }
}

// One piece of a button's border: its part of one rounded, filled rectangle
// (the state's fill inside, the state's border line along the outside), so
// that the pieces and the gradient between them make one button.
void DrawBorderPiece(QPainter& p, const Entry& e, State s, qreal w, qreal h)
{
    QColor line = s == kHover ? kAccentHover : s == kPressed ? kAccentPressed : kBorder;
    QColor fill = s == kHover           ? kWindow
                  : s == kPressed       ? kWindowLow
                  : s == kDisabledState ? kWindow
                                        : Qt::white;
    if (s == kDisabledState)
        line = kWindowLow;
    const QString at = e.Arg("at");
    const bool left = at.contains(QLatin1Char('l')), right = at.contains(QLatin1Char('r'));
    const bool top = at.contains(QLatin1Char('t')), bottom = at.contains(QLatin1Char('b'));
    // The rectangle reaches past the sides the piece does not lie on.
    QRectF box(QPointF(left ? 0.5 : -2 * w, top ? 0.5 : -2 * h),
               QPointF(right ? w - 0.5 : 3 * w, bottom ? h - 0.5 : 3 * h));
    const qreal radius = e.Arg("radius", "4").toDouble();
    p.setPen(QPen(line, 1));
    p.setBrush(fill);
    p.drawRoundedRect(box, radius, radius);
}

// One piece of the tooltip bubble: the part of a white rounded body, kept 12
// pixels inside the bubble's outer edge, that falls in this piece; "pipe=1"
// adds the pointer, from the body's edge to the outer corner's side. What is
// left transparent is cut out of the bubble's window.
void DrawBubblePiece(QPainter& p, const Entry& e, qreal w, qreal h)
{
    const qreal band = 12;
    const QString at = e.Arg("at");
    const bool left = at.endsWith(QLatin1Char('l'));
    const bool right = at.endsWith(QLatin1Char('r'));
    const bool top = at.startsWith(QLatin1Char('t'));
    const bool bottom = at.startsWith(QLatin1Char('b'));
    // Sides of the body outside this piece lie far beyond it.
    const qreal l = left ? band + 0.5 : -100;
    const qreal t = top ? band + 0.5 : -100;
    const qreal r = right ? w - band - 0.5 : w + 100;
    const qreal b = bottom ? h - band - 0.5 : h + 100;
    const QRectF body(l, t, r - l, b - t);
    QPainterPath shape;
    shape.addRoundedRect(body, 6, 6);
    if (e.Arg("pipe") == QLatin1String("1"))
    {
        // Tip at the outer side, base on the body's edge next to the corner.
        const qreal tipX = left ? 18 : w - 18;
        const qreal baseA = left ? 14 : w - 28;
        const qreal baseB = left ? 28 : w - 14;
        const qreal edge = top ? band + 1 : h - band - 1;
        const qreal tip = top ? 0.5 : h - 0.5;
        QPainterPath pointer;
        pointer.moveTo(baseA, edge);
        pointer.lineTo(tipX, tip);
        pointer.lineTo(baseB, edge);
        pointer.closeSubpath();
        shape = shape.united(pointer);
    }
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(e.Colour("border", kBorder), 1));
    p.setBrush(e.Colour("fill", Qt::white));
    p.drawPath(shape);
}

void DrawCheck(QPainter& p, const Entry& e, State s, qreal w, qreal h, bool round)
{
    const QString value = e.Arg("value", "no");
    const bool on = value != QLatin1String("no");
    if (s == kDisabledState)
        p.setOpacity(0.4);
    QRectF box(1.5, 1.5, w - 3, h - 3);
    QColor border = s == kHover ? kAccentHover : s == kPressed ? kAccentPressed : on ? kAccent : kSecondary;
    QColor fill = on ? (s == kHover     ? kAccentHover
                        : s == kPressed ? kAccentPressed
                                        : kAccent)
                     : QColor(Qt::white);
    p.setPen(QPen(border, 1.5));
    p.setBrush(fill);
    if (round)
        p.drawEllipse(box);
    else
        p.drawRoundedRect(box, 3, 3);
    if (!on)
        return;
    if (round)
    {
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(box.center(), w * 0.18, h * 0.18);
    }
    else if (value == QLatin1String("half"))
        StrokePath(p, QString("M %1 %2 L %3 %2").arg(w * 0.3).arg(h * 0.5).arg(w * 0.7), Qt::white, 2);
    else
        StrokePath(p,
                   QString("M %1 %2 L %3 %4 L %5 %6")
                       .arg(w * 0.28)
                       .arg(h * 0.52)
                       .arg(w * 0.44)
                       .arg(h * 0.68)
                       .arg(w * 0.74)
                       .arg(h * 0.34),
                   Qt::white, 2);
}

void DrawSpinner(QPainter& p, int frame, int frames, qreal w, qreal h)
{
    const qreal r = std::min(w, h) / 2 - 2;
    const QPointF c(w / 2, h / 2);
    for (int i = 0; i < 8; ++i)
    {
        // The lit dot walks round; the ones behind it fade.
        int age = (frame * 8 / std::max(frames, 1) - i + 16) % 8;
        QColor col = kAccent;
        col.setAlphaF(1.0 - age * 0.11);
        double a = i * M_PI / 4 - M_PI / 2;
        p.setPen(Qt::NoPen);
        p.setBrush(col);
        p.drawEllipse(QPointF(c.x() + r * 0.75 * std::cos(a), c.y() + r * 0.75 * std::sin(a)), r * 0.16,
                      r * 0.16);
    }
}

// A picture whose path (or badge colour) lists one value per frame, split by
// " | " (or ","), shows frame n with the n-th value, all in the normal state.
Entry ForFrame(const Entry& e, int frame, bool& perFrame)
{
    Entry one = e;
    perFrame = false;
    const QStringList paths = e.path.split(QLatin1String(" | "));
    if (paths.size() > 1)
    {
        one.path = paths[frame % paths.size()];
        perFrame = true;
    }
    const QStringList bg = e.Arg("bg").split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (bg.size() > 1)
    {
        one.args["bg"] = bg[frame % bg.size()];
        perFrame = true;
    }
    const QStringList shapes = e.Arg("shape").split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (shapes.size() > 1)
        one.args["shape"] = shapes[frame % shapes.size()];
    return one;
}

void DrawFrame(QPainter& p, const Entry& whole, int frame, qreal w, qreal h)
{
    bool perFrame = false;
    const Entry e = ForFrame(whole, frame, perFrame);
    // "first" names the state of frame 0 (a strip of hover and pressed frames says first=1).
    const State s = perFrame ? kNormal : State((StateOf(frame, e.frames) + e.Arg("first", "0").toInt()) % 4);
    const QString& k = e.kind;
    if (k == QLatin1String("button"))
        DrawButton(p, e, s, w, h);
    else if (k == QLatin1String("border"))
        DrawBorderPiece(p, e, s, w, h);
    else if (k == QLatin1String("check") || k == QLatin1String("radio"))
        DrawCheck(p, e, s, w, h, k == QLatin1String("radio"));
    else if (k == QLatin1String("checkstates"))
    {
        static const char* values[] = {"no", "yes", "half"};
        Entry one = e;
        one.args["value"] = values[frame % 3];
        DrawCheck(p, one, kNormal, w, h, false);
    }
    else if (k == QLatin1String("fill"))
        p.fillRect(QRectF(0, 0, w, h), e.Colour("colour", kWindow));
    else if (k == QLatin1String("gradient"))
    {
        const bool horizontal = e.Arg("dir") == QLatin1String("h");
        QLinearGradient g(0, 0, horizontal ? w : 0, horizontal ? 0 : h);
        g.setColorAt(0, e.Colour("from", kWindow));
        g.setColorAt(1, e.Colour("to", kWindowLow));
        p.fillRect(QRectF(0, 0, w, h), g);
        if (e.args.count("line"))
        {
            p.setPen(QPen(e.Colour("line", kBorder), 1));
            const QString at = e.Arg("at", "b");
            if (at == QLatin1String("b"))
                p.drawLine(QPointF(0, h - 0.5), QPointF(w, h - 0.5));
            else
                p.drawLine(QPointF(0, 0.5), QPointF(w, 0.5));
        }
    }
    else if (k == QLatin1String("panel"))
    {
        p.setPen(QPen(e.Colour("border", kBorder), 1));
        p.setBrush(e.Colour("fill", Qt::white));
        const qreal radius = e.Arg("radius", "4").toDouble();
        p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), radius, radius);
    }
    else if (k == QLatin1String("bubble"))
        DrawBubblePiece(p, e, w, h);
    else if (k == QLatin1String("edge"))
    {
        // A piece of a window or dialog frame: filled, with the border along the named sides.
        p.fillRect(QRectF(0, 0, w, h), e.Colour("fill", Qt::white));
        p.setPen(QPen(e.Colour("border", kBorder), 1));
        const QString sides = e.Arg("sides");
        if (sides.contains(QLatin1Char('t')))
            p.drawLine(QPointF(0, 0.5), QPointF(w, 0.5));
        if (sides.contains(QLatin1Char('b')))
            p.drawLine(QPointF(0, h - 0.5), QPointF(w, h - 0.5));
        if (sides.contains(QLatin1Char('l')))
            p.drawLine(QPointF(0.5, 0), QPointF(0.5, h));
        if (sides.contains(QLatin1Char('r')))
            p.drawLine(QPointF(w - 0.5, 0), QPointF(w - 0.5, h));
    }
    else if (k == QLatin1String("icon"))
    {
        if (s == kDisabledState)
            p.setOpacity(0.4);
        QColor c = e.args.count("colour") ? e.Colour("colour", kSecondary) : StrokeFor(s);
        StrokePath(p, e.path, c, e.Arg("stroke", "1.5").toDouble());
    }
    else if (k == QLatin1String("glyph"))
    {
        // A filled badge with a white symbol: severities, states, notices.
        p.setPen(Qt::NoPen);
        p.setBrush(e.Colour("bg", kAccent));
        const QString shape = e.Arg("shape", "circle");
        QRectF r(1, 1, w - 2, h - 2);
        if (shape == QLatin1String("square"))
            p.drawRoundedRect(r, w * 0.2, h * 0.2);
        else if (shape == QLatin1String("triangle"))
        {
            QPainterPath t;
            t.moveTo(w / 2, 1);
            t.lineTo(w - 1, h - 2);
            t.lineTo(1, h - 2);
            t.closeSubpath();
            p.drawPath(t);
        }
        else
            p.drawEllipse(r);
        StrokePath(p, e.path, e.Colour("fg", Qt::white), e.Arg("stroke", "2").toDouble());
    }
    else if (k == QLatin1String("spinner"))
        DrawSpinner(p, frame, e.frames, w, h);
    else if (k == QLatin1String("dots"))
    {
        const QStringList colours = e.Arg("colours").split(QLatin1Char(','), Qt::SkipEmptyParts);
        if (frame < colours.size() && colours[frame] != QLatin1String("none"))
        {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(colours[frame]));
            p.drawEllipse(QPointF(w / 2, h / 2), w * 0.3, h * 0.3);
        }
    }
    else if (k == QLatin1String("progress"))
    {
        p.setPen(Qt::NoPen);
        p.setBrush(frame == 0 ? kWindowLow : kAccent);
        p.drawRoundedRect(QRectF(0, 0, w, h), h / 2, h / 2);
    }
    else
        std::fprintf(stderr, "make_skin_images: %s: unknown kind %s\n", qPrintable(e.name), qPrintable(k));
}

QImage Render(const Entry& e, int scale)
{
    QImage img(e.width * e.frames * scale, e.height * scale, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    for (int f = 0; f < e.frames; ++f)
    {
        p.save();
        p.scale(scale, scale);
        p.translate(f * e.width, 0);
        p.setClipRect(QRectF(0, 0, e.width, e.height));
        DrawFrame(p, e, f, e.width, e.height);
        p.restore();
    }
    p.end();
    return img;
}

bool ParseLine(const QString& line, Entry& e)
{
    QString head = line, path;
    int colon = line.indexOf(QLatin1String(" : "));
    if (colon >= 0)
    {
        head = line.left(colon);
        path = line.mid(colon + 3);
    }
    const QStringList t = head.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (t.size() < 5)
        return false;
    e.name = t[0];
    e.kind = t[1];
    e.width = t[2].toInt();
    e.height = t[3].toInt();
    e.frames = t[4].toInt();
    e.path = path;
    for (int i = 5; i < t.size(); ++i)
    {
        int eq = t[i].indexOf(QLatin1Char('='));
        if (eq > 0)
            e.args[t[i].left(eq)] = t[i].mid(eq + 1);
    }
    return e.width > 0 && e.height > 0 && e.frames > 0 && !e.name.contains(QLatin1Char('/'));
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: make_skin_images <images.txt> <output folder>\n");
        return 2;
    }
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly | QIODevice::Text))
    {
        std::fprintf(stderr, "make_skin_images: cannot read %s\n", argv[1]);
        return 1;
    }
    const QString out = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(out);
    QTextStream text(&in);
    int lineNo = 0, failures = 0;
    while (!text.atEnd())
    {
        const QString line = text.readLine().trimmed();
        ++lineNo;
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        Entry e;
        if (!ParseLine(line, e))
        {
            std::fprintf(stderr, "make_skin_images: line %d is not a picture\n", lineNo);
            ++failures;
            continue;
        }
        for (int scale : {1, 2})
        {
            QString name = out + QLatin1Char('/') + e.name +
                           (scale == 2 ? QStringLiteral("@2x") : QString()) + QStringLiteral(".png");
            if (!Render(e, scale).save(name + QStringLiteral(".part"), "PNG") ||
                (QFile::exists(name) && !QFile::remove(name)) ||
                !QFile::rename(name + QStringLiteral(".part"), name))
            {
                std::fprintf(stderr, "make_skin_images: cannot write %s\n", qPrintable(name));
                ++failures;
            }
        }
    }
    return failures == 0 ? 0 : 1;
}
