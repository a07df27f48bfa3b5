// What every popup window of this folder shares: the template styles, the
// skin's pictures and colours, the set-up of skinned buttons and labels, the
// view part that maps a controller's item indexes to ids, the start of a
// popup with its controller and the hook that tells the tests it is up.
// UI thread only.
#pragma once

#include <string>
#include <vector>

#include "controls/pellora_button.h"
#include "controls/pellora_grid_ctrl.h"
#include "controls/pellora_label.h"
#include "pages/framework/dlg_control_handler.h"
#include "pages/framework/framework_statics.h"
#include "pages/framework/modal_dialog.h"

namespace popup_view
{
inline constexpr DWORD kButton = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
inline constexpr DWORD kStatic = WS_CHILD | WS_VISIBLE;

const char16_t* SkinImage(const char* key);
int SkinFrames(const char* key, int def = 1);
COLORREF SkinColour(const char* key, COLORREF def);
std::u16string T(const char16_t* key);

// A skinned push button with its translated caption.
void SetupButton(CPelloraButton& button);
// Labels show their texts through their renderer; other items take the window text.
void SetLabelOrText(CDlgControlHandler& part, CWnd& dialog, int id, const std::u16string& text);
// A skinned push button, placed by its anchors.
void AddButton(CDlgControlHandler& view, CPelloraButton& button, int anchors);
// A label drawn by the skin's renderer, translating the keys it is given.
void AddText(CDlgControlHandler& view, CPelloraLabel& label, int anchors,
             COLORREF colour = CDlgControlHandler::kSkinColour, CFont* font = nullptr);
// A popup's header line: its title, in the title colour and font, on the title band.
void AddHeader(CDlgControlHandler& view, CPelloraLabel& header);
// A grid row of a TEXT_LIST_ROW's three texts, with its data.
CBCGPGridRow* AddTextRow(CPelloraGridCtrl& grid, const void* record);

// The tests hear that the popup named name is up.
void Shown(CMyModalDialog& popup, const char* name);
// Runs a dialog with its controller, which the view part owns from then on.
template <class D> int Run(D& dialog)
{
    return int(dialog.DoModal());
}
// The title needs the view's window.
void SetPopupTitle(CMyModalDialog& popup, const char16_t* key);
// Once the items are set up: the controller starts and learns the window is up.
void StartController(CMyModalDialog& popup);
// The controller started, then the tests hear the popup is up.
void StartPopup(CMyModalDialog& popup, const char* name);
void SendCommand(CMyModalDialog& popup, int id, int code = 0);
// Taller (or shorter, change < 0) by change pixels, its centre kept: it stays centred on the frame.
void ResizeAboutCentre(CWnd& popup, int change);

// A view part with its controller's item ids by index (0: none there) whose
// labels take their texts through the renderer.
class CLabelViewPart : public CMyModalDialog::CViewPart
{
public:
    CLabelViewPart(CMyModalDialog* dialog, int templateId, std::vector<int> ids);
    int GetControlId(int index) override;
    void SetItemText(int id, std::u16string text) override;

private:
    std::vector<int> m_ids;
};
} // namespace popup_view
