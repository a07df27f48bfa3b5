// CRichEditCtrl: the rich edit ("RichEdit20W", "RichEdit20A"): formatted text, links, character and
// paragraph formats, position hit tests, scrolling by lines, and RTF text for the licences.
#pragma once

#include "ui/gdi.h"
#include "ui/wnd.h"

struct CHARRANGE
{
    LONG cpMin = 0;
    LONG cpMax = 0;
};

struct TEXTRANGE
{
    CHARRANGE chrg;
    LPTSTR lpstrText = nullptr;
};
using TEXTRANGEW = TEXTRANGE;

struct FINDTEXTEX
{
    CHARRANGE chrg;
    LPCTSTR lpstrText = nullptr;
    CHARRANGE chrgText;
};
using FINDTEXTEXW = FINDTEXTEX;

struct CHARFORMAT2
{
    UINT cbSize = sizeof(CHARFORMAT2);
    DWORD dwMask = 0;
    DWORD dwEffects = 0;
    LONG yHeight = 0; // twips
    LONG yOffset = 0;
    COLORREF crTextColor = 0;
    BYTE bCharSet = 0;
    BYTE bPitchAndFamily = 0;
    TCHAR szFaceName[32] = {};
    WORD wWeight = 0;
};
using CHARFORMAT = CHARFORMAT2;
using CHARFORMAT2W = CHARFORMAT2;

struct PARAFORMAT2
{
    UINT cbSize = sizeof(PARAFORMAT2);
    DWORD dwMask = 0;
    WORD wNumbering = 0;
    WORD wEffects = 0;
    LONG dxStartIndent = 0;
    LONG dxRightIndent = 0;
    LONG dxOffset = 0;
    WORD wAlignment = 0;
};
using PARAFORMAT = PARAFORMAT2;

// The link notification (WM_NOTIFY with EN_LINK): the mouse message over the link and its range.
struct ENLINK
{
    NMHDR nmhdr;
    UINT msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    CHARRANGE chrg;
};

// The resize request (WM_NOTIFY with EN_REQUESTRESIZE): the control's rectangle in its parent's client
// coordinates, as high as its whole text.
struct REQRESIZE
{
    NMHDR nmhdr;
    RECT rc{};
};

enum : UINT
{
    EM_GETSEL = 0x00B0,
    EM_SETSEL = 0x00B1,
    EM_GETRECT = 0x00B2,
    EM_LINESCROLL = 0x00B6,
    EM_GETLINECOUNT = 0x00BA,
    EM_REPLACESEL = 0x00C2,
    EM_GETFIRSTVISIBLELINE = 0x00CE,
    EM_SETREADONLY = 0x00CF,
    EM_POSFROMCHAR = 0x00D6,
    EM_GETCHARFORMAT = WM_USER + 58,
    EM_GETEVENTMASK = WM_USER + 59,
    EM_HIDESELECTION = WM_USER + 63,
    EM_REQUESTRESIZE = WM_USER + 65,
    EM_SETBKGNDCOLOR = WM_USER + 67,
    EM_SETCHARFORMAT = WM_USER + 68,
    EM_SETEVENTMASK = WM_USER + 69,
    EM_SETPARAFORMAT = WM_USER + 71,
    EM_SETTARGETDEVICE = WM_USER + 72,
    EM_GETTEXTRANGE = WM_USER + 75,
    EM_FINDTEXTEX = WM_USER + 79,
    EM_SETTEXTMODE = WM_USER + 89,
    EM_GETTEXTMODE = WM_USER + 90,
    EM_AUTOURLDETECT = WM_USER + 91,
    EM_FINDTEXTEXW = WM_USER + 124,
    EN_REQUESTRESIZE = 0x0701,
    EN_LINK = 0x070B,
};

enum : DWORD
{
    ENM_NONE = 0,
    ENM_CHANGE = 0x00000001,
    ENM_REQUESTRESIZE = 0x00040000,
    ENM_LINK = 0x04000000,
    SCF_DEFAULT = 0x0000,
    SCF_SELECTION = 0x0001,
    SCF_ALL = 0x0004,
    CFM_BOLD = 0x00000001,
    CFM_ITALIC = 0x00000002,
    CFM_UNDERLINE = 0x00000004,
    CFM_LINK = 0x00000020,
    CFM_SIZE = 0x80000000,
    CFM_COLOR = 0x40000000,
    CFM_FACE = 0x20000000,
    CFE_BOLD = 0x00000001,
    CFE_ITALIC = 0x00000002,
    CFE_UNDERLINE = 0x00000004,
    CFE_LINK = 0x00000020,
    CFE_AUTOCOLOR = 0x40000000,
    PFM_ALIGNMENT = 0x00000008,
    TM_PLAINTEXT = 1,
    TM_RICHTEXT = 2,
    FR_DOWN = 0x00000001,
};

enum : WORD
{
    PFA_LEFT = 1,
    PFA_RIGHT = 2,
    PFA_CENTER = 3,
    PFA_JUSTIFY = 4,
};

// Positions count characters of the shown text, a paragraph end as one (CR LF set as text becomes one).
class CRichEditCtrl : public CWnd
{
    DECLARE_DYNAMIC(CRichEditCtrl)
public:
    using CWnd::Create;
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    // Text: SetWindowText shows RTF ("{\rtf...") formatted and any other text as it stands.
    long GetTextLength() const;
    // The text from first to last (exclusive); its length.
    long GetTextRange(int first, int last, CString& text) const;

    // Selection, editing and search.
    void SetSel(long start, long end);
    void GetSel(long& start, long& end) const;
    void ReplaceSel(LPCTSTR text, BOOL canUndo = FALSE);
    // Searches chrg of ft (cpMax -1: to the end) for ft.lpstrText, forwards with FR_DOWN, backwards without;
    // the position found (and ft.chrgText), or -1.
    long FindText(DWORD flags, FINDTEXTEX* ft) const;
    BOOL SetReadOnly(BOOL readOnly = TRUE);
    void HideSelection(BOOL hide, BOOL permanent);
    void HideCaret();
    void ShowCaret();

    // Formats.
    COLORREF SetBackgroundColor(BOOL useSysColor, COLORREF colour);
    BOOL SetDefaultCharFormat(CHARFORMAT2& cf);
    DWORD GetDefaultCharFormat(CHARFORMAT2& cf) const;
    BOOL SetSelectionCharFormat(CHARFORMAT2& cf);
    DWORD GetSelectionCharFormat(CHARFORMAT2& cf) const;
    // The alignment of the paragraphs the selection touches.
    BOOL SetParaFormat(PARAFORMAT2& pf);
    // Width 0 wraps at the window's width; 1 does not wrap.
    BOOL SetTargetDevice(HDC dc, long lineWidth);
    DWORD SetEventMask(DWORD mask);
    DWORD GetEventMask() const { return m_eventMask; }
    // Marks addresses (http:, https:, ftp:, mailto:, www.) as links, now and after every text change.
    void SetAutoURLDetect(BOOL on);

    // Geometry: a character's top-left corner in client coordinates; the formatting rectangle.
    CPoint PosFromChar(UINT ch) const;
    void GetRect(LPRECT rect) const;
    // With ENM_REQUESTRESIZE in the event mask: tells the parent (EN_REQUESTRESIZE) how high the control
    // must be to show its whole text at its present width.
    void RequestResize();

    // Lines as laid out (wrapped lines count).
    int GetLineCount() const;
    int GetFirstVisibleLine() const;
    BOOL LineScroll(int lines, int chars = 0);

protected:
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    DWORD m_eventMask = 0;
    UINT m_textMode = TM_RICHTEXT;
};
