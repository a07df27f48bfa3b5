// The Qt side of the layer's windows and drawing objects (ui/qt_interop.h).
#include "ui/qt_interop.h"

#include "dc_state.h"
#include "wnd_internal.h"

#include <QCoreApplication>
#include <QFont>
#include <QPointer>
#include <QThread>

#include <future>
#include <mutex>

#include "service/qt_task.h"

using namespace ui_detail;

// Reaches the Qt members the drawing objects keep private.
struct ui_detail::QtAccess
{
    static std::shared_ptr<QImage>& Image(CBitmap& b) { return b.m_image; }
    static const std::shared_ptr<QImage>& Image(const CBitmap& b) { return b.m_image; }
    static void MarkHeld(CBitmap& b) { b.m_hasObject = true; }
    static const QFont* Font(const CFont& f) { return f.m_font.get(); }
    static std::unique_ptr<QRegion>& Region(CRgn& r) { return r.m_region; }
    static const QRegion* Region(const CRgn& r) { return r.m_region.get(); }
    static void MarkHeld(CRgn& r) { r.m_hasObject = true; }
    static QImage* Image(const CDC& dc) { return dc.m_image; }
    static void Attach(CDC& dc, QImage* image)
    {
        // Painting on the former image must end before the pointer changes, as an active painter
        // still refers to it.
        dc.End();
        dc.m_image = image;
        dc.m_attached = image != nullptr;
    }
    // Begin has to run before m_state is used. The painter may still be inactive, which
    // DrawImagePart checks.
    static QPainter& BeginPainting(CDC& dc)
    {
        dc.Begin();
        return dc.m_state->painter;
    }
};

QWidget* ui_qt::WidgetOf(const CWnd* wnd)
{
    return wnd ? WndAccess::Of(wnd)->widget.data() : nullptr;
}

CWnd* ui_qt::WindowOf(const QWidget* widget)
{
    // Climbs the parents, so a widget nested inside a window's own widget leads to the nearest
    // enclosing window.
    for (const QWidget* w = widget; w; w = w->parentWidget())
    {
        auto it = g_byWidget.find(w);
        if (it != g_byWidget.end())
            return it->second;
    }
    return nullptr;
}

QImage* ui_qt::ImageOf(const CBitmap& bitmap)
{
    return QtAccess::Image(bitmap).get();
}

// Shares ownership, so the pixels outlive the bitmap or its next AttachImage; the raw pointer from
// ImageOf does not have that hold.
std::shared_ptr<QImage> ui_qt::SharedImageOf(const CBitmap& bitmap)
{
    return QtAccess::Image(bitmap);
}

BOOL ui_qt::AttachImage(CBitmap& bitmap, const QImage& image)
{
    if (image.isNull())
        return FALSE;
    // A new image replaces the old one instead of overwriting it, so holders of the former shared
    // image keep their pixels.
    QtAccess::Image(bitmap) =
        std::make_shared<QImage>(image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    QtAccess::MarkHeld(bitmap);
    return TRUE;
}

const QFont& ui_qt::FontOf(const CFont& font)
{
    static const QFont fallback = []
    {
        QFont f(QStringLiteral("Liberation Sans"));
        f.setPixelSize(11);
        return f;
    }();
    // A font object without a QFont gets the fallback, so callers need no null check. A reference
    // to its own font lasts only as long as that QFont.
    const QFont* own = QtAccess::Font(font);
    return own ? *own : fallback;
}

const QRegion& ui_qt::RegionOf(const CRgn& region)
{
    static const QRegion empty;
    const QRegion* own = QtAccess::Region(region);
    return own ? *own : empty;
}

void ui_qt::SetRegion(CRgn& region, const QRegion& pixels)
{
    QtAccess::Region(region) = std::make_unique<QRegion>(pixels);
    QtAccess::MarkHeld(region);
}

QImage* ui_qt::ImageOf(const CDC& dc)
{
    return QtAccess::Image(dc);
}

void ui_qt::AttachImage(CDC& dc, QImage* image)
{
    QtAccess::Attach(dc, image);
}

BOOL ui_qt::DrawImagePart(CDC& dc, const QImage& src, const RECT& from, const RECT& to, BYTE alpha,
                          bool smooth)
{
    QPainter& p = QtAccess::BeginPainting(dc);
    if (!p.isActive())
        return FALSE;
    // Alpha 255 is opaque and 128 gives about half opacity.
    p.setOpacity(alpha / 255.0);
    p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    p.drawImage(ToQRect(to), src, ToQRect(from));
    // The painter belongs to the DC and serves later calls, so opacity and smoothing are put back
    // or they would affect the next drawing.
    p.setOpacity(1.0);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    return TRUE;
}

namespace
{

// The target of the application object alive now (a test may make several
// in turn; a target outlives its application, a few bytes).
QObject* AppTaskTargetOf(QCoreApplication* app)
{
    static std::mutex lock;
    static QPointer<QCoreApplication> owner;
    static QObject* target = nullptr;
    std::lock_guard<std::mutex> hold(lock);
    // The QPointer turns null when its application dies, so a successor at the same address is
    // still recognised as new.
    if (owner.isNull() || owner.data() != app || target == nullptr)
    {
        target = new QtTaskTarget();
        // The first call may come from another thread; the target must live in the application's
        // thread for its tasks to run there.
        target->moveToThread(app->thread());
        owner = app;
    }
    return target;
}

} // namespace

void ui_qt::PostToAppThread(std::function<void()> task)
{
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application the task is dropped and the caller is not told.
    if (app == nullptr)
        return;
    PostQtTask(AppTaskTargetOf(app), std::move(task));
}

void ui_qt::RunOnAppThread(const std::function<void()>& task)
{
    QCoreApplication* app = QCoreApplication::instance();
    // On the application's own thread the task runs directly, since waiting for a posted one would
    // block the thread that has to run it. Without an application it runs on the calling thread.
    if (app == nullptr || QThread::currentThread() == app->thread())
    {
        task();
        return;
    }
    std::promise<void> done;
    // Capturing by reference works because the wait below keeps this frame alive until the task
    // has finished. The caller must not hold a lock that the task needs, or both threads stop.
    PostToAppThread(
        [&]
        {
            task();
            done.set_value();
        });
    done.get_future().wait();
}
