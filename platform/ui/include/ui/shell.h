// Shell and system services: dropped files, clipboard text, opening URLs, metrics, monitors, DPI.
#pragma once

#include "ui/cstring.h"
#include "ui/types.h"

#include <string>
#include <vector>

class CWnd;

// Dropped files: count with index 0xFFFFFFFF, then each path; copies at most size-1 characters.
UINT DragQueryFile(HDROP drop, UINT index, LPTSTR buffer, UINT size);
void DragFinish(HDROP drop);
// Hands the paths to the window as WM_DROPFILES (used by the layer and by tests).
void DeliverDroppedFiles(CWnd* wnd, const std::vector<std::u16string>& paths);

// Replaces the clipboard's text; false when the clipboard is not available.
BOOL SetClipboardText(const CString& text);
CString GetClipboardText();
void Beep(DWORD frequency, DWORD duration);

// Opens an http or https URL in the system browser. Anything else (empty, file:, javascript:, ...)
// is refused and false returned.
BOOL OpenUrlInBrowser(LPCTSTR url);
bool IsBrowsableUrl(LPCTSTR url);
// Replaces the launcher (tests record instead of starting a browser); null restores the default.
using URL_OPENER = bool (*)(const std::u16string& url);
void SetUrlOpener(URL_OPENER opener);

int GetSystemMetrics(int index);
struct HMONITOR__;
using HMONITOR = HMONITOR__*;
struct HDC__;
using HDC = HDC__*;
using MONITORENUMPROC = BOOL (*)(HMONITOR monitor, HDC dc, LPRECT monitorRect, LPARAM data);
// Calls the callback with each screen's rectangle until it returns FALSE.
BOOL EnumDisplayMonitors(HDC dc, LPCRECT clip, MONITORENUMPROC callback, LPARAM data);
// The work area of the largest monitor (by screen area); the primary screen decides a tie.
CRect GetLargestMonitorWorkArea();
// The work area of the monitor the rectangle overlaps most; of the primary one when it overlaps none.
CRect GetNearestMonitorWorkArea(const RECT& rect);
int GetScreenDpiX();
int GetScreenDpiY();
// Desktop composition is reported off: top-level windows draw their own caption and frame.
BOOL DwmIsCompositionEnabled();
struct MARGINS
{
    int cxLeftWidth = 0, cxRightWidth = 0, cyTopHeight = 0, cyBottomHeight = 0;
};
using HRESULT = LONG;
// Without composition there is no glass to extend: always fails (E_FAIL), so callers keep their frame.
HRESULT DwmExtendFrameIntoClientArea(HWND wnd, const MARGINS* margins);

// The window system's own move and resize, started from a press on the client-drawn caption or edge.
enum class FrameEdge
{
    Move,
    Left,
    Right,
    Top,
    Bottom,
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight
};
BOOL StartSystemMoveOrResize(CWnd* topLevel, FrameEdge edge);
