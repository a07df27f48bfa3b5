// The Qt objects behind the layer's windows and drawing objects, for code that works with Qt directly: the
// layer's own sources, tests that look at widgets or pixels, rendering aids. Controllers and pages do not
// include it; they reach their windows through the Win32-shaped calls alone.
#pragma once

#include "ui/gdi.h"
#include "ui/wnd.h"

#include <functional>
#include <memory>

class QFont;
class QImage;
class QRegion;
class QWidget;

namespace ui_qt
{
// The widget a window owns; null for a null window or one without a widget.
QWidget* WidgetOf(const CWnd* wnd);
// The window that owns a widget (itself or its nearest ancestor with a window); null when none.
CWnd* WindowOf(const QWidget* widget);

// A bitmap's pixels; null when it holds none.
QImage* ImageOf(const CBitmap& bitmap);
// The same pixels, kept alive while a DC that selected them still paints on them.
std::shared_ptr<QImage> SharedImageOf(const CBitmap& bitmap);
// Makes the bitmap a copy of the image in the layer's 32-bit format; false for a null image.
BOOL AttachImage(CBitmap& bitmap, const QImage& image);

// The Qt font a font object draws with (a default face when it holds none).
const QFont& FontOf(const CFont& font);
// A region's pixels (empty when it holds none).
const QRegion& RegionOf(const CRgn& region);
void SetRegion(CRgn& region, const QRegion& pixels);

// The image a DC paints into; null when none.
QImage* ImageOf(const CDC& dc);
// Binds the DC to an image it paints into (back buffers, memory bitmaps).
void AttachImage(CDC& dc, QImage* image);
// Draws part of an image with its alpha scaled by alpha (image strips and renderers).
BOOL DrawImagePart(CDC& dc, const QImage& src, const RECT& from, const RECT& to, BYTE alpha,
                   bool smooth = false);

// Queues task for the application's thread (the UI thread) behind what is
// queued there already; nothing without an application object. The hand-over
// is one ThreadSanitizer can follow (Qt's own queue is invisible to it).
void PostToAppThread(std::function<void()> task);
// Runs task on the application's thread: at once there, else queued with the
// caller waiting for its end (as a cross-thread SendMessage waits).
void RunOnAppThread(const std::function<void()>& task);
} // namespace ui_qt
