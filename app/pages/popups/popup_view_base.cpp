/*
 * Gives the popups a common way to skin their items, start their controllers and report that they
 * are up. A popup registers its buttons and texts through the Add functions, then calls
 * StartPopup, which starts the controller before the shown hook runs. Later clicks go to the
 * controller through SendCommand, and its texts return through CLabelViewPart. The hook is the
 * shared state here, and a mutex guards it.
 */
#include "pages/popups/popup_view_base.h"

#include <functional>
#include <mutex>

#include "baselib/debugtools/assert.h"
#include "controls/grid_items.h"
#include "pages/framework/framework_statics.h"
#include "pages/framework/item_resizer.h"
#include "pages/popups/popup_port.h"
#include "pages/popups/popup_views.h"
#include "pages/popups/self_update_flow.h"
#include "skin/pellora_skin.h"
#include "skin/skin_resources.h"
#include "ui/afx.h"

namespace
{
constexpr COLORREF kTitleText = RGB(101, 125, 151);

// A function-local static is built on first use, so a hook can be set even during another file's
// static initialisation.
std::mutex& HookLock()
{
    static std::mutex lock;
    return lock;
}
std::function<void(CMyModalDialog&, const char*)>& ShownHook()
{
    static std::function<void(CMyModalDialog&, const char*)> hook;
    return hook;
}
} // namespace

void SetPopupShownHook(std::function<void(CMyModalDialog& popup, const char* name)> hook)
{
    // The new hook replaces the previous one; an empty function switches the notice off.
    std::lock_guard guard(HookLock());
    ShownHook() = std::move(hook);
}

namespace popup_view
{
const char16_t* SkinImage(const char* key)
{
    // Without a loaded skin, the lookups fall back to an empty path or to the caller's default.
    return g_Skin ? g_Skin->GetImagePath(key, u"") : u"";
}
int SkinFrames(const char* key, int def)
{
    return g_Skin ? g_Skin->GetImageFrames(key, def) : def;
}
COLORREF SkinColour(const char* key, COLORREF def)
{
    return g_Skin ? g_Skin->GetColor(key, def) : def;
}
std::u16string T(const char16_t* key)
{
    return GetPopupPort().TranslateText(key);
}

void SetupButton(CPelloraButton& button)
{
    SkinPushButton(button);
    TranslateWindowText(button);
}

void SetLabelOrText(CDlgControlHandler& part, CWnd& dialog, int id, const std::u16string& text)
{
    if (auto* label = dynamic_cast<CPelloraLabel*>(dialog.GetDlgItem(id)))
    {
        label->SetText(text, 1);
        label->Invalidate(TRUE);
    }
    else
    {
        // The qualified name bypasses the virtual call. CLabelViewPart's override leads back here,
        // so a plain call would recurse without end.
        part.CDlgControlHandler::SetItemText(id, text);
    }
}

void AddButton(CDlgControlHandler& view, CPelloraButton& button, int anchors)
{
    SetupButton(button);
    view.RegisterButton(&button, anchors, nullptr, 21);
}

void AddText(CDlgControlHandler& view, CPelloraLabel& label, int anchors, COLORREF colour, CFont* font)
{
    view.RegisterInfoText(&label, 0x44, 1, anchors, colour, 1, font, 21);
}

void AddHeader(CDlgControlHandler& view, CPelloraLabel& header)
{
    header.SetOwnBackground(TRUE);
    CFont* font = g_SkinResources ? g_SkinResources->popuptitlefont : nullptr;
    if (font == nullptr && g_SkinResources)
        font = g_SkinResources->titlefont;
    AddText(view, header, 136, SkinColour("titletext", kTitleText), font);
    // The header is the popup's title: it sits in the title band, centred on it (inside the band's
    // edges) as every popup's title is.
    if (auto* popup = dynamic_cast<CMyModalDialog*>(header.GetParent()))
    {
        CRect rect;
        header.GetWindowRect(&rect);
        popup->ScreenToClient(&rect);
        // A header ending at 58 gives a band of 60 and a new rectangle from 1 to 59, whose centre
        // is the band's centre.
        const int band = rect.bottom + 2;
        popup->SetTitleBand(band);
        rect.top = 1;
        rect.bottom = band - 1;
        header.MoveWindow(&rect, FALSE);
        view.GetResizer().UpdateItem(&header, 136, 21);
    }
}

CBCGPGridRow* AddTextRow(CPelloraGridCtrl& grid, const void* record)
{
    // The record must be a non-null TEXT_LIST_ROW, because the cast checks nothing, and the grid
    // needs at least three columns.
    const auto& source = *static_cast<const TEXT_LIST_ROW*>(record);
    CBCGPGridRow* row = grid.CreateRow(grid.GetColumnCount());
    for (int column = 0; column < 3; ++column)
        row->GetItem(column)->SetValue(_variant_t(CString(source.texts[column].c_str())), FALSE);
    // Going through uint32_t prevents sign extension in a 64-bit build: -1 is stored as
    // 0xFFFFFFFF.
    row->SetData(DWORD_PTR(uint32_t(source.data)));
    grid.AddRow(row, TRUE);
    return row;
}

void Shown(CMyModalDialog& popup, const char* name)
{
    std::function<void(CMyModalDialog&, const char*)> hook;
    {
        std::lock_guard guard(HookLock());
        // The hook is copied under the lock and called outside it, so it may itself call
        // SetPopupShownHook without deadlocking.
        hook = ShownHook();
    }
    if (hook)
        hook(popup, name);
}

void SetPopupTitle(CMyModalDialog& popup, const char16_t* key)
{
    popup.GetViewPart().SetOwner(&popup);
    popup.GetViewPart().SetTitle(T(key));
}

void StartController(CMyModalDialog& popup)
{
    CMyModalDialog::CViewPart& view = popup.GetViewPart();
    view.SetOwner(&popup);
    // The owner is set before the control starts, and OnViewCreated comes last, when the view can
    // already answer.
    popup.StartControl();
    if (IControls* control = view.GetControl())
        control->OnViewCreated();
}

void ResizeAboutCentre(CWnd& popup, int change)
{
    CRect window;
    popup.GetWindowRect(&window);
    // With a top of 300 and a height of 400, a change of 210 gives 195 and 610, and the centre
    // stays at 500.
    popup.SetWindowPos(nullptr, window.left, window.top - change / 2, window.Width(), window.Height() + change,
                       SWP_NOZORDER);
}

void StartPopup(CMyModalDialog& popup, const char* name)
{
    StartController(popup);
    Shown(popup, name);
}

void SendCommand(CMyModalDialog& popup, int id, int code)
{
    if (IControls* control = popup.GetViewPart().GetControl())
        control->OnCommand(id, code);
}

CLabelViewPart::CLabelViewPart(CMyModalDialog* dialog, int templateId, std::vector<int> ids)
    : CViewPart(dialog, templateId), m_ids(std::move(ids))
{
}

int CLabelViewPart::GetControlId(int index)
{
    // An index outside the list and a slot holding 0 are treated alike: an assertion, then id 0.
    if (index >= 0 && index < int(m_ids.size()) && m_ids[size_t(index)] != 0)
        return m_ids[size_t(index)];
    ASSERT_AS(false, "0");
    return 0;
}

void CLabelViewPart::SetItemText(int id, std::u16string text)
{
    SetLabelOrText(*this, *m_dialog, id, text);
}
} // namespace popup_view
