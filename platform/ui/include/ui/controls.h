// The basic controls dialog templates use: static, button (push, check, radio), edit, combo box, progress
// bar.
#pragma once

#include "ui/gdi.h"
#include "ui/wnd.h"

// Static text or picture; owner-drawn statics (SS_OWNERDRAW) paint through DrawItem.
class CStatic : public CWnd
{
    DECLARE_DYNAMIC(CStatic)
public:
    using CWnd::Create;
    // The using line above keeps the base class's Create overloads visible, which this declaration
    // would otherwise hide.
    BOOL Create(LPCTSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id = 0xFFFF);
    virtual void DrawItem(LPDRAWITEMSTRUCT dis) {}

protected:
    bool PaintsThroughMessages() const override;
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

// Push button, check box or radio button by style.
class CButton : public CWnd
{
    DECLARE_DYNAMIC(CButton)
public:
    using CWnd::Create;
    BOOL Create(LPCTSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id);
    int GetCheck() const;
    void SetCheck(int check);
    // Masks off the high half, where the general WS_ bits sit: a style of 0x50000003 (child,
    // visible, type 3) gives 3.
    UINT GetButtonStyle() const { return GetStyle() & 0xFFFF; }
    void SetButtonStyle(UINT style, BOOL redraw = TRUE);
    virtual void DrawItem(LPDRAWITEMSTRUCT dis) {}

protected:
    bool PaintsThroughMessages() const override;
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

// Unlike CStatic and CButton, it overrides neither PaintsThroughMessages nor DefWindowProc, so
// painting and default handling stay with CWnd.
class CEdit : public CWnd
{
    DECLARE_DYNAMIC(CEdit)
public:
    using CWnd::Create;
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    void SetSel(int start, int end, BOOL noScroll = FALSE);
    void GetSel(int& start, int& end) const;
    void ReplaceSel(LPCTSTR text, BOOL canUndo = FALSE);
    void SetReadOnly(BOOL readOnly = TRUE);
    void SetLimitText(UINT max);
    int GetLineCount() const;
};

class CComboBox : public CWnd
{
    DECLARE_DYNAMIC(CComboBox)
public:
    using CWnd::Create;
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    int AddString(LPCTSTR text);
    int InsertString(int index, LPCTSTR text);
    int DeleteString(UINT index);
    void ResetContent();
    int GetCount() const;
    int GetCurSel() const;
    int SetCurSel(int index);
    void GetLBText(int index, CString& text) const;
    int SetItemData(int index, DWORD_PTR data);
    DWORD_PTR GetItemData(int index) const;
    int FindStringExact(int start, LPCTSTR text) const;
};

class CProgressCtrl : public CWnd
{
    DECLARE_DYNAMIC(CProgressCtrl)
public:
    using CWnd::Create;
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    // The short parameters narrow what is passed: an int of 40000 would arrive as -25536, so
    // larger limits must go to SetRange32 directly.
    void SetRange(short lower, short upper) { SetRange32(lower, upper); }
    void SetRange32(int lower, int upper);
    void GetRange(int& lower, int& upper) const;
    int SetPos(int pos);
    int GetPos() const;
    // Reads the position and sets the sum, so at 30 a delta of -5 calls SetPos(25); the return
    // value is whatever SetPos gives.
    int OffsetPos(int delta) { return SetPos(GetPos() + delta); }
};

class CScrollBar : public CWnd
{
    DECLARE_DYNAMIC(CScrollBar)
public:
    using CWnd::Create;
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    int GetScrollPos() const;
    int SetScrollPos(int pos, BOOL redraw = TRUE);
    void SetScrollRange(int min, int max, BOOL redraw = TRUE);
    void GetScrollRange(int* min, int* max) const;
};
// SBS_HORZ has no bit of its own, so a style can only be tested for SBS_VERT; horizontal is its
// absence.
enum : DWORD
{
    SBS_HORZ = 0,
    SBS_VERT = 1,
};
// Item indices start at 0, so -1 can't be mistaken for one. Check for it before calling
// DeleteString, whose UINT parameter would turn it into a huge index.
constexpr int CB_ERR = -1;
// Unchecks the radio buttons of self's group (from the nearest WS_GROUP sibling to the next one), self
// excepted.
void UncheckRadioGroup(CWnd* self);
