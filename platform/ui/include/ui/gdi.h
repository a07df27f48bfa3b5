// Drawing objects on QPainter: device contexts over images, bitmaps, brushes, pens, fonts, regions, icons.
#pragma once

#include "ui/cstring.h"
#include "ui/object.h"

#include <memory>

class QImage;
class QRegion;
class QFont;
class CWnd;
namespace ui_detail
{
struct QtAccess; // the Qt side of these objects, reached through ui/qt_interop.h
}
class CDC;
struct HDC__;
using HDC = HDC__*;
struct HICON__;
using HICON = HICON__*;
struct HCURSOR__;
using HCURSOR = HCURSOR__*;

// Base of the objects a device context selects; each kind is one shared state.
class CGdiObject : public CObject
{
    DECLARE_DYNAMIC(CGdiObject)
public:
    ~CGdiObject() override;
    // Frees the object; a DC that still selects it keeps drawing with a copy of its last state.
    BOOL DeleteObject();
    bool IsNull() const { return !m_hasObject; }
    // Win32 code tests the handle for being set.
    void* GetSafeHandle() const { return m_hasObject ? const_cast<CGdiObject*>(this) : nullptr; }
    operator bool() const { return m_hasObject; }

protected:
    virtual void Reset() {}
    bool m_hasObject = false;
};

// A 32-bit bitmap held as a premultiplied ARGB image.
class CBitmap : public CGdiObject
{
    DECLARE_DYNAMIC(CBitmap)
public:
    CBitmap();
    ~CBitmap() override;
    // Opaque black pixels, like a fresh screen-compatible bitmap.
    BOOL CreateCompatibleBitmap(CDC* dc, int width, int height);
    // A bitmap with alpha; pixels start fully transparent.
    BOOL CreateBitmap32(int width, int height);
    CSize GetSize() const;
    struct BITMAP_INFO
    {
        int bmWidth = 0;
        int bmHeight = 0;
        int bmBitsPixel = 32;
    };
    int GetBitmap(BITMAP_INFO* info) const;

protected:
    void Reset() override;

private:
    friend struct ui_detail::QtAccess;
    std::shared_ptr<QImage> m_image;
};
using BITMAP = CBitmap::BITMAP_INFO;

class CBrush : public CGdiObject
{
    DECLARE_DYNAMIC(CBrush)
public:
    CBrush() = default;
    explicit CBrush(COLORREF colour) { CreateSolidBrush(colour); }
    BOOL CreateSolidBrush(COLORREF colour);
    COLORREF GetColor() const { return m_colour; }
    // A brush that paints nothing (NULL_BRUSH).
    BOOL CreateHollowBrush();
    bool IsHollow() const { return m_hollow; }

private:
    COLORREF m_colour = 0;
    bool m_hollow = false;
};

class CPen : public CGdiObject
{
    DECLARE_DYNAMIC(CPen)
public:
    CPen() = default;
    CPen(int style, int width, COLORREF colour) { CreatePen(style, width, colour); }
    BOOL CreatePen(int style, int width, COLORREF colour);
    int m_style = PS_SOLID;
    int m_width = 1;
    COLORREF m_colour = 0;
};

// A font from CreateFont arguments; face names without an installed font map to a metric-compatible one.
class CFont : public CGdiObject
{
    DECLARE_DYNAMIC(CFont)
public:
    CFont();
    ~CFont() override;
    // height > 0 is the cell height, < 0 the character height, both in pixels.
    BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                    BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision,
                    BYTE quality, BYTE pitchAndFamily, LPCTSTR faceName);
    struct LOGFONT_DATA
    {
        LONG lfHeight = 0;
        LONG lfWidth = 0;
        LONG lfWeight = FW_NORMAL;
        BYTE lfItalic = 0;
        BYTE lfUnderline = 0;
        BYTE lfStrikeOut = 0;
        BYTE lfCharSet = 0;
        BYTE lfQuality = 0;
        std::u16string lfFaceName;
    };
    BOOL CreateFontIndirect(const LOGFONT_DATA* lf);
    BOOL CreatePointFont(int pointSizeTenths, LPCTSTR faceName);
    int GetLogFont(LOGFONT_DATA* lf) const;
    // The installed family a face name resolves to.
    static std::u16string SubstituteFace(const std::u16string& face);

protected:
    void Reset() override;

private:
    friend struct ui_detail::QtAccess;
    LOGFONT_DATA m_lf;
    std::unique_ptr<QFont> m_font;
};
using LOGFONT = CFont::LOGFONT_DATA;

// A region of device pixels.
class CRgn : public CGdiObject
{
    DECLARE_DYNAMIC(CRgn)
public:
    CRgn();
    ~CRgn() override;
    BOOL CreateRectRgn(int l, int t, int r, int b);
    BOOL CreateRectRgnIndirect(LPCRECT rect)
    {
        return CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom);
    }
    // Corners are quarter ellipses of widthEllipse x heightEllipse, right and bottom exclusive as in Win32.
    BOOL CreateRoundRectRgn(int l, int t, int r, int b, int widthEllipse, int heightEllipse);
    BOOL CreateEllipticRgn(int l, int t, int r, int b);
    // The pixels of a 32-bit bitmap whose colour is not exactly black (alpha ignored).
    BOOL CreateFromNonBlackPixels(const CBitmap& bitmap);
    int CombineRgn(const CRgn* a, const CRgn* b, int mode);
    BOOL PtInRegion(int x, int y) const;
    BOOL PtInRegion(POINT p) const { return PtInRegion(p.x, p.y); }
    int GetRgnBox(LPRECT rect) const;
    int OffsetRgn(int dx, int dy);
    BOOL EqualRgn(const CRgn* other) const;

protected:
    void Reset() override;

private:
    friend struct ui_detail::QtAccess;
    std::unique_ptr<QRegion> m_region;
};

// Icons and cursors: the standard arrow and hand cursors, and icons drawn at a size.
enum : std::uintptr_t
{
    IDC_ARROW_ID = 32512,
    IDC_WAIT_ID = 32514,
    IDC_HAND_ID = 32649,
};
#define IDC_ARROW (reinterpret_cast<LPCTSTR>(IDC_ARROW_ID))
#define IDC_WAIT (reinterpret_cast<LPCTSTR>(IDC_WAIT_ID))
#define IDC_HAND (reinterpret_cast<LPCTSTR>(IDC_HAND_ID))
HCURSOR LoadCursor(void* instance, LPCTSTR id);
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
// An icon from an image file; null when it cannot be read.
HICON LoadIconFromFile(LPCTSTR path);
BOOL DestroyIcon(HICON icon);
constexpr UINT DI_NORMAL = 0x0003;
// Draws the icon scaled to cx x cy (its own size when 0).
BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int cx, int cy, UINT step, void* flickerBrush, UINT flags);

struct TEXTMETRIC
{
    LONG tmHeight = 0;
    LONG tmAscent = 0;
    LONG tmDescent = 0;
    LONG tmInternalLeading = 0;
    LONG tmExternalLeading = 0;
    LONG tmAveCharWidth = 0;
    LONG tmMaxCharWidth = 0;
};

// A device context: a painter over a window's back buffer or over the bitmap selected into a memory DC.
class CDC : public CObject
{
    DECLARE_DYNAMIC(CDC)
public:
    CDC();
    ~CDC() override;
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    // A memory DC compatible with dc (or the screen); it draws nothing until a bitmap is selected.
    BOOL CreateCompatibleDC(CDC* dc);
    BOOL DeleteDC();
    HDC GetSafeHdc() const { return m_attached ? reinterpret_cast<HDC>(const_cast<CDC*>(this)) : nullptr; }
    static CDC* FromHandle(HDC h) { return reinterpret_cast<CDC*>(h); }
    operator HDC() const { return GetSafeHdc(); }
    int SaveDC();
    BOOL RestoreDC(int saved);

    // Selection returns the object selected before (null for the first bitmap of a memory DC).
    CBitmap* SelectObject(CBitmap* bitmap);
    CFont* SelectObject(CFont* font);
    CBrush* SelectObject(CBrush* brush);
    CPen* SelectObject(CPen* pen);
    CGdiObject* SelectObject(CGdiObject* object);
    CBitmap* GetCurrentBitmap() const { return m_bitmap; }
    CFont* GetCurrentFont() const { return m_font; }
    int GetDeviceCaps(int index) const;

    // Fills and frames; right and bottom edges are exclusive.
    void FillRect(LPCRECT rect, CBrush* brush);
    void FillSolidRect(LPCRECT rect, COLORREF colour);
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF colour);
    void FrameRect(LPCRECT rect, CBrush* brush);
    void DrawFocusRect(LPCRECT rect);
    void Draw3dRect(LPCRECT rect, COLORREF topLeft, COLORREF bottomRight);
    void Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight);
    BOOL Rectangle(LPCRECT rect);
    BOOL RoundRect(LPCRECT rect, POINT ellipse);
    BOOL Ellipse(LPCRECT rect);
    CPoint MoveTo(int x, int y);
    BOOL LineTo(int x, int y);
    // Fills with a straight colour ramp from 'from' to 'to', horizontal bands when vertical is true.
    void GradientFill(LPCRECT rect, COLORREF from, COLORREF to, BOOL vertical);
    COLORREF SetPixel(int x, int y, COLORREF colour);
    COLORREF GetPixel(int x, int y) const;
    COLORREF GetPixel(POINT p) const { return GetPixel(p.x, p.y); }
    BOOL FillRgn(CRgn* region, CBrush* brush);

    // Block transfers; stretch mode HALFTONE smooths, the others pick the nearest pixel.
    BOOL BitBlt(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, DWORD rop);
    BOOL StretchBlt(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, int srcWidth,
                    int srcHeight, DWORD rop);
    // Draws with the source's per-pixel alpha scaled by constantAlpha (0..255).
    BOOL AlphaBlend(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, int srcWidth,
                    int srcHeight, BYTE constantAlpha);
    int SetStretchBltMode(int mode);
    int GetStretchBltMode() const { return m_stretchMode; }
    BOOL DrawIcon(int x, int y, HICON icon, int cx = 0, int cy = 0);

    // Clipping, in device coordinates.
    int IntersectClipRect(int l, int t, int r, int b);
    int IntersectClipRect(LPCRECT rect)
    {
        return IntersectClipRect(rect->left, rect->top, rect->right, rect->bottom);
    }
    int ExcludeClipRect(int l, int t, int r, int b);
    int ExcludeClipRect(LPCRECT rect)
    {
        return ExcludeClipRect(rect->left, rect->top, rect->right, rect->bottom);
    }
    // Null removes the clip; modes RGN_AND, RGN_OR, RGN_XOR, RGN_DIFF, RGN_COPY combine with the current
    // clip.
    int SelectClipRgn(CRgn* region);
    int SelectClipRgn(CRgn* region, int mode);
    int GetClipBox(LPRECT rect) const;
    BOOL PtVisible(int x, int y) const;

    // Text.
    COLORREF SetTextColor(COLORREF colour);
    COLORREF GetTextColor() const { return m_textColour; }
    COLORREF SetBkColor(COLORREF colour);
    COLORREF GetBkColor() const { return m_bkColour; }
    int SetBkMode(int mode);
    int GetBkMode() const { return m_bkMode; }
    // DrawText with the Win32 rules: DT_WORDBREAK breaks at ASCII spaces only (never at U+00A0); a word
    // wider than the rectangle stays whole and, with DT_CALCRECT, widens the rectangle. Returns the text
    // height.
    int DrawText(LPCTSTR text, int count, LPRECT rect, UINT format);
    int DrawText(const CString& text, LPRECT rect, UINT format)
    {
        return DrawText(text, text.GetLength(), rect, format);
    }
    BOOL TextOut(int x, int y, LPCTSTR text, int count);
    BOOL TextOut(int x, int y, const CString& text) { return TextOut(x, y, text, text.GetLength()); }
    CSize GetTextExtent(LPCTSTR text, int count) const;
    CSize GetTextExtent(const CString& text) const { return GetTextExtent(text, text.GetLength()); }
    BOOL GetTextMetrics(TEXTMETRIC* tm) const;

    // Viewport origin offsets every later drawing call.
    CPoint SetViewportOrg(int x, int y);
    CPoint GetViewportOrg() const { return m_origin; }
    CPoint OffsetViewportOrg(int dx, int dy);

    // The window this DC belongs to, for window DCs.
    CWnd* m_pWnd = nullptr;

protected:
    friend struct ui_detail::QtAccess;
    class State;
    void Begin();
    void End();
    void ApplyClip();
    std::unique_ptr<State> m_state;
    QImage* m_image = nullptr;
    bool m_attached = false;
    bool m_memory = false;
    CBitmap* m_bitmap = nullptr;
    std::shared_ptr<QImage> m_selectedImage;
    CFont* m_font = nullptr;
    CBrush* m_brush = nullptr;
    CPen* m_pen = nullptr;
    COLORREF m_textColour = 0;
    COLORREF m_bkColour = 0xFFFFFF;
    int m_bkMode = OPAQUE;
    int m_stretchMode = BLACKONWHITE;
    CPoint m_origin;
    CPoint m_penPos;
};

// The DC of a WM_PAINT handler: the window's back buffer, shown when the paint ends.
class CPaintDC : public CDC
{
    DECLARE_DYNAMIC(CPaintDC)
public:
    explicit CPaintDC(CWnd* wnd);
    ~CPaintDC() override;
    struct PAINTSTRUCT
    {
        RECT rcPaint;
        BOOL fErase = TRUE;
    } m_ps;
};

// A DC on a window's client area for use outside painting (measuring, drawing into its back buffer).
class CClientDC : public CDC
{
    DECLARE_DYNAMIC(CClientDC)
public:
    explicit CClientDC(CWnd* wnd);
    ~CClientDC() override;
};
using CWindowDC = CClientDC;

// Owner-draw request for a control's DrawItem.
struct DRAWITEMSTRUCT
{
    UINT CtlType = 0;
    UINT CtlID = 0;
    UINT itemAction = 0;
    UINT itemState = 0;
    HWND hwndItem = nullptr;
    HDC hDC = nullptr;
    RECT rcItem;
};
using LPDRAWITEMSTRUCT = DRAWITEMSTRUCT*;
enum : UINT
{
    ODS_SELECTED = 0x0001,
    ODS_DISABLED = 0x0004,
    ODS_FOCUS = 0x0010,
    ODA_DRAWENTIRE = 0x0001,
};

// Where the layer keeps its colours for the standard system colour indices it draws with.
enum : int
{
    COLOR_WINDOW = 5,
    COLOR_WINDOWTEXT = 8,
    COLOR_HIGHLIGHT = 13,
    COLOR_BTNFACE = 15,
    COLOR_BTNSHADOW = 16,
    COLOR_GRAYTEXT = 17,
    COLOR_BTNTEXT = 18,
    COLOR_BTNHIGHLIGHT = 20,
    COLOR_3DDKSHADOW = 21,
    COLOR_3DLIGHT = 22,
};
COLORREF GetSysColor(int index);
