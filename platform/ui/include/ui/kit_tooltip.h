// The kit's tooltip control and tooltip manager: tips for tools (windows, or rectangles of them) shown
// when mouse messages relayed to the control move over a tool.
#pragma once

#include "ui/wnd.h"

#include <vector>

struct CBCGPToolTipParams
{
    BOOL m_bBoldLabel = TRUE;
    BOOL m_bDrawDescription = TRUE;
    BOOL m_bDrawIcon = TRUE;
    BOOL m_bRoundedCorners = FALSE;
    BOOL m_bDrawSeparator = FALSE;
    BOOL m_bBalloonTooltip = FALSE;
    // The tips are painted in the visual manager's colours.
    BOOL m_bVislManagerTheme = FALSE;
    int m_nMaxDescrWidth = 200;
    COLORREF m_clrFill = COLORREF(-1);
    COLORREF m_clrText = COLORREF(-1);
};

class CBCGPToolTipCtrl : public CWnd
{
    DECLARE_DYNCREATE(CBCGPToolTipCtrl)
public:
    explicit CBCGPToolTipCtrl(const CBCGPToolTipParams* params = nullptr);

    // The control has no window of its own: the tip is the toolkit's tooltip.
    BOOL Create(CWnd* parent, DWORD style = 0);
    using CWnd::Create;
    // A tool: the whole window (rect null) or a rectangle of its client area, told apart by id.
    BOOL AddTool(CWnd* wnd, LPCTSTR text, LPCRECT rect = nullptr, UINT_PTR id = 0);
    void DelTool(CWnd* wnd, UINT_PTR id = 0);
    void UpdateTipText(LPCTSTR text, CWnd* wnd, UINT_PTR id = 0);
    int GetToolCount() const { return int(m_tools.size()); }
    void SetToolRect(CWnd* wnd, UINT_PTR id, LPCRECT rect);
    // Mouse moves over a tool show its tip; a button press or leaving every tool hides it.
    void RelayEvent(MSG* msg);
    void Activate(BOOL activate);
    BOOL IsActive() const { return m_bActive; }
    void Pop();
    void SetDelayTime(UINT ms) { m_nDelay = ms; }
    int SetMaxTipWidth(int width);
    void SetParams(const CBCGPToolTipParams* params);
    const CBCGPToolTipParams& GetParams() const { return m_Params; }
    // The text of the tip shown now, empty when none.
    const CString& GetShownText() const { return m_shown; }

private:
    struct Tool
    {
        CWnd* wnd = nullptr;
        std::weak_ptr<int> alive;
        UINT_PTR id = 0;
        bool hasRect = false;
        CRect rect;
        CString text;
    };
    Tool* Find(CWnd* wnd, UINT_PTR id);
    CWnd* m_pParent = nullptr;
    std::vector<Tool> m_tools;
    BOOL m_bActive = TRUE;
    UINT m_nDelay = 500;
    int m_nMaxWidth = -1;
    CBCGPToolTipParams m_Params;
    CString m_shown;
    const Tool* m_current = nullptr;
};

enum : UINT
{
    BCGP_TOOLTIP_TYPE_DEFAULT = 0x0001,
    BCGP_TOOLTIP_TYPE_TOOLBAR = 0x0002,
    BCGP_TOOLTIP_TYPE_BUTTON = 0x0004,
    BCGP_TOOLTIP_TYPE_ALL = 0xFFFF,
};

// Which tooltip class and parameters the kit's controls use, per tooltip type.
class CBCGPTooltipManager
{
public:
    void SetTooltipParams(UINT types, const CRuntimeClass* tooltipClass = nullptr,
                          const CBCGPToolTipParams* params = nullptr);
    // A new tooltip control for one type, of the class set for it (CBCGPToolTipCtrl by default); the caller
    // owns it.
    CBCGPToolTipCtrl* CreateToolTip(UINT type) const;
    const CBCGPToolTipParams& GetParams(UINT type) const;

private:
    struct Entry
    {
        const CRuntimeClass* cls = nullptr;
        CBCGPToolTipParams params;
    };
    Entry m_entries[16];
};

// The process's tooltip manager; InitTooltipManager makes it, GetTooltipManager finds it (null before).
BOOL InitTooltipManager();
CBCGPTooltipManager* GetTooltipManager();
