// Win32-shaped value types, constants and geometry used by the window layer.
// Pointer-carrying words (WPARAM, LPARAM, LRESULT, timer ids) are pointer-sized.
#pragma once

#include "win32/types.h"

#include <algorithm>
#include <cstdint>

using UINT = unsigned int;
using UINT_PTR = std::uintptr_t;
using DWORD_PTR = std::uintptr_t;
using INT_PTR = std::intptr_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using COLORREF = std::uint32_t;
using TCHAR = char16_t;
using LPCTSTR = const char16_t*;
using LPTSTR = char16_t*;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

class CWnd;
// A window handle names a CWnd; it is only ever compared or turned back into the window.
struct HWND__;
using HWND = HWND__*;
// The struct is declared but not defined here, so HDROP is a distinct pointer type: the compiler
// refuses an HWND or HMONITOR in its place.
struct HDROP__;
using HDROP = HDROP__*;

// Red sits in the lowest byte, so RGB(255, 128, 0) is 0x000080FF, the reverse of the usual RRGGBB
// notation. Each part is cut to its low eight bits and not clamped: 256 becomes 0 and -1 becomes
// 255.
constexpr COLORREF RGB(int r, int g, int b)
{
    return COLORREF(BYTE(r)) | (COLORREF(BYTE(g)) << 8) | (COLORREF(BYTE(b)) << 16);
}
constexpr BYTE GetRValue(COLORREF c)
{
    return BYTE(c);
}
constexpr BYTE GetGValue(COLORREF c)
{
    return BYTE(c >> 8);
}
constexpr BYTE GetBValue(COLORREF c)
{
    return BYTE(c >> 16);
}
constexpr WORD LOWORD(std::uintptr_t v)
{
    return WORD(v & 0xFFFF);
}
constexpr WORD HIWORD(std::uintptr_t v)
{
    return WORD((v >> 16) & 0xFFFF);
}
// Both halves are masked first, so a negative or oversized lo cannot spill into hi. On 64-bit
// builds the upper 32 bits of the result stay zero.
constexpr WPARAM MAKEWPARAM(unsigned lo, unsigned hi)
{
    return WPARAM((lo & 0xFFFF) | ((hi & 0xFFFF) << 16));
}
// The packed value is unsigned before it widens, so on 64-bit builds two halves of 0xFFFF give
// 4294967295 and not -1. Code comparing a packed LPARAM with -1 must allow for that.
constexpr LPARAM MAKELPARAM(unsigned lo, unsigned hi)
{
    return LPARAM(DWORD((lo & 0xFFFF) | ((hi & 0xFFFF) << 16)));
}
// The cast to short restores the sign of the packed coordinate: 0xFFFB reads as -5, where LOWORD
// would give 65531. Mouse positions left of or above the client area, as during a drag, depend on
// this.
constexpr int GET_X_LPARAM(LPARAM l)
{
    return short(l & 0xFFFF);
}
constexpr int GET_Y_LPARAM(LPARAM l)
{
    return short((l >> 16) & 0xFFFF);
}

// MulDiv rounds half away from zero, as dialog-unit conversion expects.
constexpr int MulDiv(int number, int numerator, int denominator)
{
    // The division has no answer here, and -1 stands for it as in Win32. A caller cannot tell it
    // from a true quotient of -1, so it must rule out a zero denominator itself.
    if (denominator == 0)
        return -1;
    // The product is formed in 64 bits because two int factors can exceed 32 bits even when the
    // final quotient is small.
    long long p = (long long)number * numerator;
    long long half = (denominator < 0 ? -denominator : denominator) / 2;
    // The sign is taken off here and put back at the end, since integer division truncates towards
    // zero and rounding is done on magnitudes. A zero product with a negative denominator also
    // counts as negative, harmlessly, as the quotient is 0.
    bool negative = (p < 0) != (denominator < 0);
    long long ap = p < 0 ? -p : p;
    long long ad = denominator < 0 ? -denominator : denominator;
    // Adding half the divisor turns truncation into rounding: 7 * 3 / 2 gives (21 + 1) / 2 = 11,
    // and -7 * 3 / 2 gives 11 again, negated to -11.
    long long q = (ap + half) / ad;
    return int(negative ? -q : q);
}

struct POINT
{
    LONG x = 0;
    LONG y = 0;
};
struct SIZE
{
    LONG cx = 0;
    LONG cy = 0;
};
// The right and bottom edges lie just outside the rectangle, so a width is right - left with no +
// 1; CRect's methods all follow this.
struct RECT
{
    LONG left = 0;
    LONG top = 0;
    LONG right = 0;
    LONG bottom = 0;
};

class CPoint : public POINT
{
public:
    CPoint() = default;
    CPoint(int ix, int iy) { x = ix, y = iy; }
    // Left implicit so that a plain POINT works wherever a CPoint is expected, for instance on the
    // right of ==.
    CPoint(POINT p) : POINT(p) {}
    void Offset(int dx, int dy) { x += dx, y += dy; }
    CPoint operator+(POINT p) const { return {x + p.x, y + p.y}; }
    // The difference is again a CPoint, where MFC yields a CSize; read the offset from x and y.
    CPoint operator-(POINT p) const { return {x - p.x, y - p.y}; }
    bool operator==(const CPoint& o) const { return x == o.x && y == o.y; }
};

class CSize : public SIZE
{
public:
    CSize() = default;
    CSize(int w, int h) { cx = w, cy = h; }
    CSize(SIZE s) : SIZE(s) {}
    bool operator==(const CSize& o) const { return cx == o.cx && cy == o.cy; }
};

// Adds no data to RECT. Edges are kept as given, even when left exceeds right; only NormalizeRect
// puts them in order, so sizes can be negative until it is called.
class CRect : public RECT
{
public:
    CRect() = default;
    CRect(int l, int t, int r, int b) { left = l, top = t, right = r, bottom = b; }
    CRect(const RECT& r) : RECT(r) {}
    CRect(POINT p, SIZE s) : CRect(p.x, p.y, p.x + s.cx, p.y + s.cy) {}

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    CSize Size() const { return {Width(), Height()}; }
    CPoint TopLeft() const { return {left, top}; }
    CPoint BottomRight() const { return {right, bottom}; }
    // Division truncates towards zero, so an odd span picks the pixel nearer zero: 0 to 5 gives 2,
    // -5 to 0 gives -2.
    CPoint CenterPoint() const { return {(left + right) / 2, (top + bottom) / 2}; }
    // Inverted edges count as empty too. This is wider than IsRectNull: (5, 5, 5, 5) is empty but
    // not null.
    bool IsRectEmpty() const { return right <= left || bottom <= top; }
    bool IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    // Left and top are inside, right and bottom outside, so of two rectangles sharing an edge just
    // one claims a point on it, and an empty rectangle contains no point.
    bool PtInRect(POINT p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    void SetRect(int l, int t, int r, int b) { left = l, top = t, right = r, bottom = b; }
    void SetRectEmpty() { SetRect(0, 0, 0, 0); }
    void OffsetRect(int dx, int dy) { left += dx, right += dx, top += dy, bottom += dy; }
    void OffsetRect(POINT p) { OffsetRect(p.x, p.y); }
    // The position is absolute, and all edges shift by the same distance, so the size is kept.
    void MoveToXY(int x, int y) { OffsetRect(x - left, y - top); }
    void MoveToX(int x) { OffsetRect(x - left, 0); }
    void MoveToY(int y) { OffsetRect(0, y - top); }
    // Every edge moves outwards, so the width grows by twice dx. Negative amounts shrink, and
    // shrinking by more than half the size inverts the edges.
    void InflateRect(int dx, int dy) { left -= dx, top -= dy, right += dx, bottom += dy; }
    void InflateRect(int l, int t, int r, int b) { left -= l, top -= t, right += r, bottom += b; }
    void DeflateRect(int dx, int dy) { InflateRect(-dx, -dy); }
    void DeflateRect(int l, int t, int r, int b) { InflateRect(-l, -t, -r, -b); }
    void NormalizeRect()
    {
        if (left > right)
            std::swap(left, right);
        if (top > bottom)
            std::swap(top, bottom);
    }
    // Empty when the two do not overlap, as IntersectRect reports.
    BOOL IntersectRect(const RECT& a, const RECT& b)
    {
        // Built in a temporary because a or b may be this very rectangle. (0, 0, 10, 10) with (5,
        // 5, 20, 20) gives (5, 5, 10, 10).
        CRect r(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom));
        // Disjoint inputs leave inverted edges: spans 0 to 4 and 6 to 9 give left 6, right 4.
        // Those are zeroed here. Rectangles that merely touch end up empty as well.
        if (r.IsRectEmpty())
            r.SetRectEmpty();
        *this = r;
        return !IsRectEmpty();
    }
    BOOL UnionRect(const RECT& a, const RECT& b)
    {
        const CRect ra(a), rb(b);
        // An empty operand is ignored, so bounds can be gathered from a zeroed rectangle without
        // being stretched to the origin. If both are empty the result takes b's edges unchanged
        // and FALSE is returned.
        if (ra.IsRectEmpty())
            *this = rb;
        else if (rb.IsRectEmpty())
            *this = ra;
        else
            *this = CRect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                          std::max(a.bottom, b.bottom));
        return !IsRectEmpty();
    }
    bool operator==(const CRect& o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    bool operator!=(const CRect& o) const { return !(*this == o); }
    // Lets a CRect be passed as LPRECT without an ampersand. The pointer refers to this object and
    // is valid only as long as it lives.
    operator RECT*() { return this; }
    operator const RECT*() const { return this; }
};

using LPRECT = RECT*;
using LPPOINT = POINT*;
using LPCRECT = const RECT*;

// Window messages the layer delivers or the application sends.
enum : UINT
{
    WM_NULL = 0x0000,
    WM_CREATE = 0x0001,
    WM_DESTROY = 0x0002,
    WM_MOVE = 0x0003,
    WM_SIZE = 0x0005,
    WM_ACTIVATE = 0x0006,
    WM_SETFOCUS = 0x0007,
    WM_KILLFOCUS = 0x0008,
    WM_ENABLE = 0x000A,
    WM_SETREDRAW = 0x000B,
    WM_SETTEXT = 0x000C,
    WM_GETTEXT = 0x000D,
    WM_GETTEXTLENGTH = 0x000E,
    WM_PAINT = 0x000F,
    WM_CLOSE = 0x0010,
    WM_QUIT = 0x0012,
    WM_ERASEBKGND = 0x0014,
    WM_SHOWWINDOW = 0x0018,
    WM_SETCURSOR = 0x0020,
    WM_GETMINMAXINFO = 0x0024,
    WM_DRAWITEM = 0x002B,
    WM_SETFONT = 0x0030,
    WM_NOTIFY = 0x004E,
    WM_NCPAINT = 0x0085,
    WM_NCACTIVATE = 0x0086,
    WM_KEYDOWN = 0x0100,
    WM_KEYUP = 0x0101,
    WM_CHAR = 0x0102,
    WM_INITDIALOG = 0x0110,
    WM_COMMAND = 0x0111,
    WM_SYSCOMMAND = 0x0112,
    WM_TIMER = 0x0113,
    WM_MOUSEMOVE = 0x0200,
    WM_LBUTTONDOWN = 0x0201,
    WM_LBUTTONUP = 0x0202,
    WM_LBUTTONDBLCLK = 0x0203,
    WM_RBUTTONDOWN = 0x0204,
    WM_RBUTTONUP = 0x0205,
    WM_MOUSEWHEEL = 0x020A,
    WM_MOUSELEAVE = 0x02A3,
    WM_DROPFILES = 0x0233,
    WM_DWMCOMPOSITIONCHANGED = 0x031E,
    WM_INITIALUPDATE = 0x0364,
    // Base for messages private to a window class, whose meaning depends on the receiver: the rich
    // edit's EM_SETCHARFORMAT is WM_USER + 68, or 0x0444.
    WM_USER = 0x0400,
    WM_APP = 0x8000,
    BM_GETCHECK = 0x00F0,
    BM_SETCHECK = 0x00F1,
};

// The header of every WM_NOTIFY notification (lParam points at it).
struct NMHDR
{
    HWND hwndFrom = nullptr;
    UINT_PTR idFrom = 0;
    // Tells the receiver which larger structure lParam really points at. Such structures, ENLINK
    // for one, keep NMHDR as their first member so that the header can be read before the cast.
    UINT code = 0;
};
using LPNMHDR = NMHDR*;

// Notification codes carried in the high word of WM_COMMAND.
enum : UINT
{
    // Codes are unique only within one kind of control: BN_CLICKED and STN_CLICKED are both 0. A
    // handler needs the control id as well.
    BN_CLICKED = 0,
    EN_CHANGE = 0x0300,
    CBN_SELCHANGE = 1,
    STN_CLICKED = 0,
};

// Dialog results and standard command ids.
enum : int
{
    IDOK = 1,
    IDCANCEL = 2,
    IDABORT = 3,
    IDRETRY = 4,
    IDIGNORE = 5,
    IDYES = 6,
    IDNO = 7,
    // Shared by controls that need no id of their own. Cut to 16 bits, as in LOWORD, it reads
    // 65535 and no longer equals -1.
    IDC_STATIC = -1,
};

// Window styles.
enum : DWORD
{
    WS_OVERLAPPED = 0x00000000,
    WS_POPUP = 0x80000000,
    WS_CHILD = 0x40000000,
    WS_MINIMIZE = 0x20000000,
    WS_VISIBLE = 0x10000000,
    WS_DISABLED = 0x08000000,
    WS_CLIPSIBLINGS = 0x04000000,
    WS_CLIPCHILDREN = 0x02000000,
    WS_MAXIMIZE = 0x01000000,
    // Two bits, WS_BORDER and WS_DLGFRAME together. Test for a caption by comparing the masked
    // value with WS_CAPTION, since a plain border alone makes the mask nonzero.
    WS_CAPTION = 0x00C00000,
    WS_BORDER = 0x00800000,
    WS_DLGFRAME = 0x00400000,
    WS_VSCROLL = 0x00200000,
    WS_HSCROLL = 0x00100000,
    WS_SYSMENU = 0x00080000,
    WS_THICKFRAME = 0x00040000,
    WS_GROUP = 0x00020000,
    WS_TABSTOP = 0x00010000,
    // Shares its bit with WS_GROUP, as WS_MAXIMIZEBOX does with WS_TABSTOP. Whether the window is
    // a child or top-level decides which is meant.
    WS_MINIMIZEBOX = 0x00020000,
    WS_MAXIMIZEBOX = 0x00010000,
    WS_OVERLAPPEDWINDOW = 0x00CF0000,
    // The WS_EX_ values belong to the separate extended style word; their bits overlap the
    // ordinary ones, WS_EX_LAYOUTRTL being equal to WS_DLGFRAME.
    WS_EX_TOPMOST = 0x00000008,
    WS_EX_ACCEPTFILES = 0x00000010,
    WS_EX_TRANSPARENT = 0x00000020,
    WS_EX_TOOLWINDOW = 0x00000080,
    WS_EX_LAYOUTRTL = 0x00400000,
    FWS_PREFIXTITLE = 0x00004000,
    FWS_ADDTOTITLE = 0x00008000,
    // Static control styles.
    SS_LEFT = 0x0000,
    SS_CENTER = 0x0001,
    SS_RIGHT = 0x0002,
    SS_BITMAP = 0x000E,
    SS_OWNERDRAW = 0x000D,
    // The types under this mask are numbers, not flags: SS_OWNERDRAW (0x0D) contains the bit of
    // SS_CENTER. Mask first, then compare for equality.
    SS_TYPEMASK = 0x001F,
    SS_NOPREFIX = 0x0080,
    SS_NOTIFY = 0x0100,
    SS_CENTERIMAGE = 0x0200,
    // Button styles.
    BS_PUSHBUTTON = 0x0000,
    BS_DEFPUSHBUTTON = 0x0001,
    BS_CHECKBOX = 0x0002,
    BS_AUTOCHECKBOX = 0x0003,
    BS_RADIOBUTTON = 0x0004,
    BS_AUTORADIOBUTTON = 0x0009,
    BS_GROUPBOX = 0x0007,
    BS_OWNERDRAW = 0x000B,
    // Button types are numbers too: BS_AUTOCHECKBOX (3) contains the bits of both BS_DEFPUSHBUTTON
    // and BS_CHECKBOX, so mask and compare.
    BS_TYPEMASK = 0x000F,
    BS_PUSHLIKE = 0x1000,
    BS_MULTILINE = 0x2000,
    // Edit styles.
    ES_LEFT = 0x0000,
    ES_CENTER = 0x0001,
    ES_MULTILINE = 0x0004,
    ES_AUTOHSCROLL = 0x0080,
    ES_AUTOVSCROLL = 0x0040,
    ES_PASSWORD = 0x0020,
    ES_READONLY = 0x0800,
    ES_WANTRETURN = 0x1000,
    ES_NUMBER = 0x2000,
    // Combo box styles.
    CBS_DROPDOWN = 0x0002,
    CBS_DROPDOWNLIST = 0x0003,
    // Progress bar styles.
    PBS_SMOOTH = 0x01,
};

enum : int
{
    SW_HIDE = 0,
    SW_SHOWNORMAL = 1,
    SW_SHOWMINIMIZED = 2,
    SW_SHOWMAXIMIZED = 3,
    SW_SHOWNOACTIVATE = 4,
    SW_SHOW = 5,
    SW_MINIMIZE = 6,
    SW_RESTORE = 9,
};

enum : UINT
{
    // The SWP_NO flags switch things off, so passing 0 applies size, position and stacking order
    // all at once.
    SWP_NOSIZE = 0x0001,
    SWP_NOMOVE = 0x0002,
    SWP_NOZORDER = 0x0004,
    SWP_NOREDRAW = 0x0008,
    SWP_NOACTIVATE = 0x0010,
    SWP_FRAMECHANGED = 0x0020,
    SWP_SHOWWINDOW = 0x0040,
    SWP_HIDEWINDOW = 0x0080,
};

enum : UINT
{
    RDW_INVALIDATE = 0x0001,
    RDW_INTERNALPAINT = 0x0002,
    RDW_ERASE = 0x0004,
    RDW_ALLCHILDREN = 0x0080,
    RDW_UPDATENOW = 0x0100,
    RDW_ERASENOW = 0x0200,
    RDW_FRAME = 0x0400,
};

// Text drawing flags.
enum : UINT
{
    // Zero, like DT_LEFT: these are defaults, recognised by the absence of the other alignment
    // bits and not by a bit test.
    DT_TOP = 0x0000,
    DT_LEFT = 0x0000,
    DT_CENTER = 0x0001,
    DT_RIGHT = 0x0002,
    DT_VCENTER = 0x0004,
    DT_BOTTOM = 0x0008,
    DT_WORDBREAK = 0x0010,
    DT_SINGLELINE = 0x0020,
    DT_EXPANDTABS = 0x0040,
    DT_NOCLIP = 0x0100,
    DT_CALCRECT = 0x0400,
    DT_NOPREFIX = 0x0800,
    DT_PATH_ELLIPSIS = 0x4000,
    DT_END_ELLIPSIS = 0x8000,
    DT_RTLREADING = 0x20000,
    DT_WORD_ELLIPSIS = 0x40000,
};

enum : int
{
    TRANSPARENT = 1,
    OPAQUE = 2,
    BLACKONWHITE = 1,
    COLORONCOLOR = 3,
    HALFTONE = 4,
    RGN_AND = 1,
    RGN_OR = 2,
    RGN_XOR = 3,
    RGN_DIFF = 4,
    RGN_COPY = 5,
    NULLREGION = 1,
    SIMPLEREGION = 2,
    COMPLEXREGION = 3,
    // Zero marks failure, while an empty region is the nonzero NULLREGION, so a plain truth test
    // does not detect emptiness.
    RGN_ERROR = 0,
    PS_SOLID = 0,
    PS_DASH = 1,
    PS_DOT = 2,
    PS_NULL = 5,
    LOGPIXELSX = 88,
    LOGPIXELSY = 90,
    BITSPIXEL = 12,
    HORZRES = 8,
    VERTRES = 10,
};

enum : DWORD
{
    SRCCOPY = 0x00CC0020,
    SRCPAINT = 0x00EE0086,
    SRCAND = 0x008800C6,
    PATCOPY = 0x00F00021,
    BLACKNESS = 0x00000042,
    WHITENESS = 0x00FF0062,
};

enum : int
{
    SM_CXSCREEN = 0,
    SM_CYSCREEN = 1,
    SM_CXVSCROLL = 2,
    SM_CYHSCROLL = 3,
    SM_CYCAPTION = 4,
    SM_CXBORDER = 5,
    SM_CYBORDER = 6,
    SM_CXDLGFRAME = 7,
    SM_CYDLGFRAME = 8,
    SM_CXICON = 11,
    SM_CYICON = 12,
    SM_CXFRAME = 32,
    SM_CYFRAME = 33,
    SM_CXSMICON = 49,
    SM_CYSMICON = 50,
};

// Virtual-key codes the layer maps Qt keys to; letters and digits are their upper-case ASCII codes.
enum : UINT
{
    VK_BACK = 0x08,
    VK_TAB = 0x09,
    VK_RETURN = 0x0D,
    VK_SHIFT = 0x10,
    VK_CONTROL = 0x11,
    VK_MENU = 0x12,
    VK_ESCAPE = 0x1B,
    VK_SPACE = 0x20,
    VK_PRIOR = 0x21,
    VK_NEXT = 0x22,
    VK_END = 0x23,
    VK_HOME = 0x24,
    VK_LEFT = 0x25,
    VK_UP = 0x26,
    VK_RIGHT = 0x27,
    VK_DOWN = 0x28,
    VK_DELETE = 0x2E,
    // Function keys follow one another, so F5 is VK_F1 + 4.
    VK_F1 = 0x70,
};

// Mouse-key state bits in mouse messages.
enum : UINT
{
    // These are bits to test with &, unlike the VK_ codes: MK_SHIFT is 0x0004 while VK_SHIFT is
    // 0x10.
    MK_LBUTTON = 0x0001,
    MK_RBUTTON = 0x0002,
    MK_SHIFT = 0x0004,
    MK_CONTROL = 0x0008,
};

// Weights and font parameters CreateFont takes.
enum : int
{
    FW_DONTCARE = 0,
    FW_NORMAL = 400,
    FW_BOLD = 700,
    ANSI_CHARSET = 0,
    DEFAULT_CHARSET = 1,
    OUT_DEFAULT_PRECIS = 0,
    CLIP_DEFAULT_PRECIS = 0,
    DEFAULT_QUALITY = 0,
    ANTIALIASED_QUALITY = 4,
    CLEARTYPE_QUALITY = 5,
    DEFAULT_PITCH = 0,
    FF_SWISS = 0x20,
};

enum : int
{
    SB_HORZ = 0,
    SB_VERT = 1,
};

// WM_GETMINMAXINFO passes a pointer to this in lParam, and the handler answers by changing the
// fields in place.
struct MINMAXINFO
{
    POINT ptReserved;
    POINT ptMaxSize;
    POINT ptMaxPosition;
    POINT ptMinTrackSize;
    POINT ptMaxTrackSize;
};

struct MSG
{
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    DWORD time = 0;
    POINT pt;
};
