/*
 * Dims the program's other visible windows while a popup is up and draws the popup's shadow on
 * them. CModalVeil puts one VeilWidget over each such window, or joins the one already there, and
 * its destructor withdraws the popup and deletes a veil with no popups left. The veils are found
 * through the map in Veils, and each repaints when an event filter reports that a popup moved,
 * resized, appeared or vanished. Windows, veils and popups are held by QPointer, since Qt may
 * delete them first.
 */
#include "ui/modal_veil.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <map>
#include <vector>

#include "ui/qt_interop.h"

namespace
{
QColor ColourOf(COLORREF colour, int alpha)
{
    return QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour), std::clamp(alpha, 0, 255));
}

// The veil of one top-level window: its tint and the shadows of the popups above it. One per
// window however many popups are stacked above it.
class VeilWidget final : public QWidget
{
public:
    VeilWidget(QWidget* window, const VEIL_LOOK& look) : QWidget(window), m_window(window), m_look(look)
    {
        // Mouse events pass through to the window beneath, so the veil is only visual and does not
        // block input itself.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Without a background of its own, the veil blends its tint with the window's content
        // instead of covering it.
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(window->rect());
        window->installEventFilter(this);
        raise();
        show();
    }
    void AddPopup(QWidget* popup)
    {
        m_popups.emplace_back(popup);
        popup->installEventFilter(this);
        update();
    }
    // False once no popup is left above the window.
    bool RemovePopup(QWidget* popup)
    {
        // Entries of popups already destroyed go too. That matters when the popup died before its
        // CModalVeil, because the argument is then null.
        std::erase_if(m_popups, [popup](const QPointer<QWidget>& p) { return p.isNull() || p == popup; });
        if (popup)
            popup->removeEventFilter(this);
        update();
        return !m_popups.empty();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (watched == m_window && (type == QEvent::Resize || type == QEvent::ChildAdded))
        {
            // Above the window's children, also those made while the popup is up.
            setGeometry(m_window->rect());
            raise();
        }
        else if (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show || type == QEvent::Hide)
        {
            update();
        }
        // The filter only watches; returning true would keep the event from its window.
        return false;
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), ColourOf(m_look.tint, m_look.tintAlpha));
        // Popups are separate top-level windows, so their positions are brought into the veil's
        // coordinates by way of the screen.
        const QPoint origin = mapToGlobal(QPoint(0, 0));
        for (const QPointer<QWidget>& popup : m_popups)
        {
            if (popup.isNull() || !popup->isVisible())
                continue;
            const QRect area(popup->mapToGlobal(QPoint(0, 0)) - origin, popup->size());
            DrawShadow(painter, area);
        }
    }

private:
    // Rings that fade outwards, a little lower than the popup as light from above casts them.
    void DrawShadow(QPainter& painter, const QRect& area) const
    {
        // At least one ring is drawn, even when the size given is zero or negative.
        const int size = std::max(1, m_look.shadowSize);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // The popup's own area is cut out, so the shadow lies only around it.
        painter.setClipRegion(QRegion(rect()).subtracted(QRegion(area)));
        for (int ring = size; ring >= 1; --ring)
        {
            // The strength rises inwards and is squared for a soft edge. With size 4 and
            // shadowAlpha 160, the rings from outermost to innermost get alpha 5, 20, 45 and 80,
            // and the inner ones are painted over the outer.
            const double strength = double(size - ring + 1) / double(size);
            const int alpha = int(m_look.shadowAlpha * strength * strength / 2.0);
            painter.setBrush(ColourOf(m_look.shadow, alpha));
            // The shift of 2 moves each ring down: ring 4 reaches 2 pixels above the popup and 6
            // below it.
            const QRect r = area.adjusted(-ring, -ring + 2, ring, ring + 2);
            painter.drawRoundedRect(r, ring, ring);
        }
        painter.setClipping(false);
    }

    QWidget* m_window;
    VEIL_LOOK m_look;
    std::vector<QPointer<QWidget>> m_popups;
};

std::map<QWidget*, QPointer<VeilWidget>>& Veils()
{
    static std::map<QWidget*, QPointer<VeilWidget>> veils;
    return veils;
}
} // namespace

// Remembers which windows this popup was added to, so that the destructor withdraws it from just
// those.
struct CModalVeil::Impl
{
    QPointer<QWidget> popup;
    std::vector<QPointer<QWidget>> windows;
};

CModalVeil::CModalVeil(CWnd* popup, const VEIL_LOOK& look) : m(std::make_unique<Impl>())
{
    QWidget* widget = ui_qt::WidgetOf(popup);
    if (widget == nullptr || qApp == nullptr)
        return;
    m->popup = widget;
    for (QWidget* top : QApplication::topLevelWidgets())
    {
        // The program's own visible windows below the popup; menus, tooltips and the popup itself are not.
        const Qt::WindowType type = top->windowType();
        if (top == widget || !top->isVisible() || (type != Qt::Window && type != Qt::Dialog) ||
            ui_qt::WindowOf(top) == nullptr)
            continue;
        // An entry may be left from a destroyed window whose address is in use again; its null
        // pointer leads to a new veil. A veil that is still alive keeps the look it was first
        // given.
        QPointer<VeilWidget>& veil = Veils()[top];
        if (veil.isNull())
            veil = new VeilWidget(top, look);
        veil->AddPopup(widget);
        m->windows.emplace_back(top);
    }
}

CModalVeil::~CModalVeil()
{
    for (const QPointer<QWidget>& top : m->windows)
    {
        if (top.isNull())
            continue;
        auto it = Veils().find(top.data());
        if (it == Veils().end() || it->second.isNull())
            continue;
        // The veil is shared with other popups, so it is deleted only when the last one leaves.
        if (!it->second->RemovePopup(m->popup.data()))
        {
            delete it->second.data();
            Veils().erase(it);
        }
    }
    // Windows gone meanwhile leave no stale entry behind.
    std::erase_if(Veils(), [](const auto& entry) { return entry.second.isNull(); });
}
