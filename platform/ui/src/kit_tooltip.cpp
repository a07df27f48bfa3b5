/*
 * Shows tooltips for registered tools, each a window with an id, a text and an optional rectangle,
 * through Qt's program-wide tooltip. RelayEvent takes mouse messages, finds the first live tool
 * under the cursor and shows its text, and Pop hides it again. m_current points into m_tools, so
 * AddTool and DelTool call Pop before they touch the list. The manager at the end keeps a class
 * and parameters for each of sixteen type bits and builds controls from them.
 */
#include "ui/kit_tooltip.h"

#include "bridge.h"
#include "ui/qt_interop.h"

#include <QCursor>
#include <QToolTip>
#include <QWidget>

#include <algorithm>
#include <memory>

IMPLEMENT_DYNCREATE(CBCGPToolTipCtrl, CWnd)

CBCGPToolTipCtrl::CBCGPToolTipCtrl(const CBCGPToolTipParams* params)
{
    SetParams(params);
}

void CBCGPToolTipCtrl::SetParams(const CBCGPToolTipParams* params)
{
    m_Params = params ? *params : CBCGPToolTipParams();
}

BOOL CBCGPToolTipCtrl::Create(CWnd* parent, DWORD)
{
    m_pParent = parent;
    return parent != nullptr;
}

CBCGPToolTipCtrl::Tool* CBCGPToolTipCtrl::Find(CWnd* wnd, UINT_PTR id)
{
    // An expired tool is passed over, so a new window that happens to get the address of a
    // destroyed one does not inherit its entry. The pointer returned holds only until m_tools next
    // changes.
    auto it = std::find_if(m_tools.begin(), m_tools.end(),
                           [&](const Tool& t) { return t.wnd == wnd && t.id == id && !t.alive.expired(); });
    return it == m_tools.end() ? nullptr : &*it;
}

BOOL CBCGPToolTipCtrl::AddTool(CWnd* wnd, LPCTSTR text, LPCRECT rect, UINT_PTR id)
{
    if (!wnd)
        return FALSE;
    // This comes before the list grows, because push_back may move the tools and leave m_current
    // dangling.
    Pop();
    if (Tool* t = Find(wnd, id))
    {
        t->text = text ? text : u"";
        t->hasRect = rect != nullptr;
        t->rect = rect ? CRect(*rect) : CRect();
        return TRUE;
    }
    Tool t;
    t.wnd = wnd;
    t.alive = wnd->LifeToken();
    t.id = id;
    t.hasRect = rect != nullptr;
    t.rect = rect ? CRect(*rect) : CRect();
    t.text = text ? text : u"";
    m_tools.push_back(std::move(t));
    return TRUE;
}

void CBCGPToolTipCtrl::DelTool(CWnd* wnd, UINT_PTR id)
{
    Pop();
    m_tools.erase(std::remove_if(m_tools.begin(), m_tools.end(),
                                 [&](const Tool& t) { return t.wnd == wnd && t.id == id; }),
                  m_tools.end());
}

void CBCGPToolTipCtrl::UpdateTipText(LPCTSTR text, CWnd* wnd, UINT_PTR id)
{
    if (Tool* t = Find(wnd, id))
    {
        t->text = text ? text : u"";
        // Only the tool being shown needs its tip redrawn; for another tool the new text waits
        // until the cursor reaches it.
        if (m_current == t)
        {
            m_shown = t->text;
            if (QToolTip::isVisible())
                QToolTip::showText(QCursor::pos(), ui_detail::ToQ(m_shown));
        }
    }
}

void CBCGPToolTipCtrl::SetToolRect(CWnd* wnd, UINT_PTR id, LPCRECT rect)
{
    if (Tool* t = Find(wnd, id))
    {
        t->hasRect = rect != nullptr;
        t->rect = rect ? CRect(*rect) : CRect();
    }
}

int CBCGPToolTipCtrl::SetMaxTipWidth(int width)
{
    const int old = m_nMaxWidth;
    m_nMaxWidth = width;
    return old;
}

void CBCGPToolTipCtrl::Activate(BOOL activate)
{
    m_bActive = activate;
    if (!activate)
        Pop();
}

void CBCGPToolTipCtrl::Pop()
{
    // Qt has one tooltip for the whole program, so it is hidden only if this control has a text on
    // record and not when another owner may be showing one.
    if (!m_shown.IsEmpty())
        QToolTip::hideText();
    m_shown = CString();
    m_current = nullptr;
}

void CBCGPToolTipCtrl::RelayEvent(MSG* msg)
{
    if (!msg)
        return;
    if (msg->message == WM_LBUTTONDOWN || msg->message == WM_RBUTTONDOWN || msg->message == WM_MOUSELEAVE)
    {
        Pop();
        return;
    }
    if (msg->message != WM_MOUSEMOVE || !m_bActive)
        return;
    CWnd* wnd = CWnd::FromHandle(msg->hwnd);
    if (!wnd)
    {
        Pop();
        return;
    }
    const CPoint p(GET_X_LPARAM(msg->lParam), GET_Y_LPARAM(msg->lParam));
    const Tool* hit = nullptr;
    // The first match wins, so where rectangles overlap the tool added earlier is shown. A tool
    // without a rectangle covers its whole window.
    for (const Tool& t : m_tools)
        if (t.wnd == wnd && !t.alive.expired() && (!t.hasRect || t.rect.PtInRect(p)))
        {
            hit = &t;
            break;
        }
    if (!hit || hit->text.IsEmpty())
    {
        Pop();
        return;
    }
    // Moves within the same tool leave the tip where it first appeared instead of dragging it
    // along with the cursor.
    if (hit == m_current)
        return;
    m_current = hit;
    m_shown = hit->text;
    QWidget* w = ui_qt::WidgetOf(wnd);
    if (!w)
        return;
    // Qt hides the tip by itself once the cursor leaves this area, which is given in the widget's
    // own coordinates.
    const QRect area = hit->hasRect ? ui_detail::ToQRect(hit->rect) : w->rect();
    QToolTip::showText(w->mapToGlobal(QPoint(p.x, p.y)), ui_detail::ToQ(m_shown), w, area);
}

// --- manager

namespace
{
std::unique_ptr<CBCGPTooltipManager>& Manager()
{
    static std::unique_ptr<CBCGPTooltipManager> manager;
    return manager;
}
} // namespace

BOOL InitTooltipManager()
{
    // A repeated call keeps the manager and the parameters already set in it.
    if (!Manager())
        Manager() = std::make_unique<CBCGPTooltipManager>();
    return TRUE;
}

CBCGPTooltipManager* GetTooltipManager()
{
    return Manager().get();
}

void CBCGPTooltipManager::SetTooltipParams(UINT types, const CRuntimeClass* tooltipClass,
                                           const CBCGPToolTipParams* params)
{
    // Each set bit selects one entry, so types 0x5 writes entries 0 and 2. Bits above 15 are
    // ignored.
    for (int i = 0; i < 16; ++i)
        if (types & (1u << i))
        {
            // Only classes of the kit's tooltip make sense here; anything else falls back to it.
            m_entries[i].cls = tooltipClass && tooltipClass->IsDerivedFrom(RUNTIME_CLASS(CBCGPToolTipCtrl))
                                   ? tooltipClass
                                   : nullptr;
            m_entries[i].params = params ? *params : CBCGPToolTipParams();
        }
}

const CBCGPToolTipParams& CBCGPTooltipManager::GetParams(UINT type) const
{
    // The lowest set bit decides: type 0x6 gives entry 1. With none of the sixteen bits set, entry
    // 0 serves as the default.
    for (int i = 0; i < 16; ++i)
        if (type & (1u << i))
            return m_entries[i].params;
    return m_entries[0].params;
}

CBCGPToolTipCtrl* CBCGPTooltipManager::CreateToolTip(UINT type) const
{
    int index = 0;
    for (int i = 0; i < 16; ++i)
        if (type & (1u << i))
        {
            index = i;
            break;
        }
    const Entry& e = m_entries[index];
    CBCGPToolTipCtrl* tip = nullptr;
    if (e.cls)
        tip = dynamic_cast<CBCGPToolTipCtrl*>(e.cls->CreateObject());
    // Covers both an entry without a class and a class that produced no object. The caller gets a
    // raw pointer that is not kept here.
    if (!tip)
        tip = new CBCGPToolTipCtrl;
    tip->SetParams(&e.params);
    return tip;
}
