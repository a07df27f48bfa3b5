#include "pages/framework/dlg_control_handler.h"

#include "baselib/debugtools/assert.h"
#include "pages/framework/framework_statics.h"
#include "skin/pellora_skin.h"
#include "skin/skin_resources.h"
#include "ui/afx.h"

namespace
{
constexpr COLORREF kTitleText = 0x977D65;
// A longer title takes the smaller information font.
constexpr size_t kLongTitle = 42;
// The tooltip switch at the top right of the owner.
CRect SwitchRect(const CRect& client)
{
    return CRect(client.right - 42, 15, client.right, 57);
}
} // namespace

CDlgControlHandler::CDlgControlHandler(int templateId) : m_resizer(std::make_unique<CDlgItemResizer>())
{
    m_resizer->SetTemplateId(templateId);
}

CDlgControlHandler::~CDlgControlHandler()
{
    m_resizer.reset();
    m_titleLabel.reset();
}

void CDlgControlHandler::AddToResizer(CWnd* child, int anchors, int extra)
{
    if (anchors != 0)
        m_resizer->Add(child, anchors, extra);
}

CWnd* CDlgControlHandler::GetTitleLabel() const
{
    return m_titleLabel && m_titleLabel->GetSafeHwnd() ? m_titleLabel.get() : nullptr;
}

void CDlgControlHandler::LayoutTitle(CWnd* parent)
{
    if (!parent || !parent->GetSafeHwnd())
        return;
    CRect client;
    parent->GetClientRect(&client);
    SIZE size{0, 0};
    m_resizer->GetTemplateSize(&size);
    const CRect rect(client.left, 15, client.left + size.cx, 45);

    if (!m_titleLabel)
        m_titleLabel = std::make_unique<CFrameworkLabel>();
    const bool created = m_titleLabel->GetSafeHwnd() != nullptr;
    if (!created && m_titleText.empty())
        return;

    const COLORREF colour = g_Skin ? g_Skin->GetColor("titletext", kTitleText) : kTitleText;
    CFont* font = g_SkinResources ? g_SkinResources->titlefont : nullptr;
    CFont* second = g_SkinResources ? g_SkinResources->btnsubfont : nullptr;
    if (!created)
    {
        m_titleLabel->Create(m_titleText.c_str(), WS_CHILD | WS_VISIBLE | SS_OWNERDRAW | SS_NOPREFIX, rect,
                             parent, 0xFFFF);
        m_resizer->Add(m_titleLabel.get(), CDlgItemResizer::kLeft | CDlgItemResizer::kRight, 21);
    }
    CPelloraTextRenderer& renderer = m_titleLabel->Renderer();
    renderer.SetStyle(font, second, &colour, 0x14, 1, 0, 0x1F);
    if (m_titleText.size() > kLongTitle && g_SkinResources)
        renderer.SetStyle(g_SkinResources->infofont, nullptr, nullptr, 0, 0, 0,
                          CPelloraTextRenderer::kSetFont);
    m_titleLabel->SetLabelText(m_titleText);
}

void CDlgControlHandler::SetTitle(const std::u16string& title)
{
    if (!ASSERT_AS(m_this != nullptr, "m_this"))
        return;
    m_titleText = title;
    LayoutTitle(m_this);
}

void CDlgControlHandler::ShowTooltips(int, bool)
{
    ++m_tooltipShows;
}

void CDlgControlHandler::HideTooltips(bool) {}

bool CDlgControlHandler::HandleTooltipSwitchClick(int x, int y)
{
    if (!m_this || !m_this->GetSafeHwnd())
        return false;
    CRect client;
    m_this->GetClientRect(&client);
    if (!SwitchRect(client).PtInRect(CPoint(x, y)))
        return false;
    ShowTooltips(-1, true);
    return true;
}

CWnd* CDlgControlHandler::Item(int id)
{
    if (!ASSERT_AS(m_this != nullptr, "m_this") || id == -1)
        return nullptr;
    CWnd* item = m_this->GetDlgItem(id);
    ASSERT_AS(item != nullptr, "item");
    return item;
}

void CDlgControlHandler::EnableItem(int id, bool enable)
{
    if (CWnd* item = Item(id))
        item->EnableWindow(enable);
}

void CDlgControlHandler::ShowItem(int id, bool show)
{
    if (CWnd* item = Item(id))
    {
        item->ShowWindow(show ? SW_SHOW : SW_HIDE);
        item->Invalidate(TRUE);
    }
}

void CDlgControlHandler::InvalidateItem(int id)
{
    if (CWnd* item = Item(id))
        item->Invalidate(TRUE);
}

void CDlgControlHandler::SetItemText(int id, std::u16string text)
{
    if (CWnd* item = Item(id))
    {
        item->SetWindowText(text.c_str());
        item->Invalidate(TRUE);
    }
}

void CDlgControlHandler::GetItemText(int id, std::u16string* out)
{
    if (CWnd* item = Item(id); item && out)
    {
        CString text;
        item->GetWindowText(text);
        *out = text.c_str();
    }
}

bool CDlgControlHandler::IsItemChecked(int id)
{
    auto* button = dynamic_cast<CButton*>(Item(id));
    return button && button->GetCheck() == 1;
}

void CDlgControlHandler::SetItemCheck(int id, bool checked)
{
    if (auto* button = dynamic_cast<CButton*>(Item(id)))
        button->SetCheck(checked ? 1 : 0);
}
