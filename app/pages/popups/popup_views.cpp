/*
 * Implements a set of modal popups and a desktop alert on one pattern. A run function makes the
 * dialog on the stack, attaches its controller to the view and enters the modal loop; OnInitDialog
 * binds and skins the items, starts the controller and tells the shown hook. Button handlers
 * mostly forward a command id, and the controller answers through the view part, which maps its
 * indexes to template ids. The dialogs register templates as static objects, so these exist before
 * a popup is run. The shown hook and the alert hook share one mutex and are called outside it.
 */
#include "pages/popups/popup_views.h"

#include <algorithm>
#include <mutex>

#include "baselib/callbacks/ui_thread_queue.h"
#include "baselib/debugtools/assert.h"
#include "baselib/debugtools/debug_logger.h"
#include "controls/grid_items.h"
#include "controls/pellora_popup_window.h"
#include "pages/framework/framework_statics.h"
#include "pages/popups/about_control.h"
#include "pages/popups/clean_expired_control.h"
#include "pages/popups/eula_control.h"
#include "pages/popups/history_control.h"
#include "pages/popups/popup_port.h"
#include "pages/popups/report_controls.h"
#include "pages/popups/self_update_flow.h"
#include "pages/popups/vindop_control.h"
#include "shell/popup_launcher.h"
#include "skin/pellora_skin.h"
#include "skin/skin_resources.h"
#include "ui/afx.h"

namespace
{
constexpr DWORD kButton = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
constexpr DWORD kStatic = WS_CHILD | WS_VISIBLE;
// These colours are fallbacks, used when the skin is absent or does not define the matching key.
constexpr COLORREF kTitleText = RGB(101, 125, 151);
constexpr COLORREF kLink = RGB(0, 0, 228);
constexpr COLORREF kLinkDisabled = RGB(228, 247, 252);

// The text box needs the RichEdit20A window class registered before the dialog is created;
// otherwise Windows cannot create that control. Item 1249 is where DoDataExchange attaches the
// busy indicator.
const DialogTemplateRegistrar
    s_eula({CPopupEula::IDD,
            299,
            262,
            WS_POPUP | WS_SYSMENU,
            0,
            u"",
            u"Microsoft Sans Serif",
            8,
            {
                {1240, u"Button", u"{:Accept:}", 15, 226, 90, 22, kButton | BS_DEFPUSHBUTTON},
                {1241, u"Button", u"{:Deny:}", 193, 226, 90, 22, kButton},
                {1239, u"RichEdit20A", u"", 15, 60, 268, 157,
                 kStatic | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_READONLY},
                {1052, u"Button", u"{:Choose the language:}", 15, 30, 268, 22, kButton},
                {1249, u"Static", u"", 111, 40, 58, 55, kStatic | SS_OWNERDRAW},
            }});

// The grid is not part of this template. OnInitDialog registers it separately and hides static
// 1261.
const DialogTemplateRegistrar s_selfUpdate({CPopupSelfUpdate::IDD,
                                            338,
                                            271,
                                            WS_POPUP | WS_THICKFRAME,
                                            0,
                                            u"",
                                            u"Microsoft Sans Serif",
                                            8,
                                            {
                                                {1051, u"Button", u"{:Close:}", 124, 239, 90, 22, kButton},
                                                {1261, u"Static", u"Static", 30, 42, 277, 162, kStatic},
                                            }});

// Items 1286 to 1290 must keep consecutive ids, because DoDataExchange binds them in a loop.
// SS_NOTIFY on 1287 and 1288 lets those statics receive the mouse, which their double-click
// actions depend on.
const DialogTemplateRegistrar
    s_about({CPopupAbout::IDD,
             400,
             210,
             WS_POPUP,
             0,
             u"",
             u"Microsoft Sans Serif",
             8,
             {
                 {1051, u"Button", u"{:Close:}", 276, 178, 89, 22, kButton | BS_DEFPUSHBUTTON},
                 {1285, u"Static", u"", 25, 40, 115, 130, kStatic | SS_OWNERDRAW},
                 {1286, u"Static", u"{:Version::}", 160, 50, 90, 16, kStatic},
                 {1287, u"Static", u"0.0.0", 262, 50, 138, 16, kStatic | SS_NOTIFY},
                 {1288, u"Static", u"{:Configuration::}", 160, 70, 90, 16, kStatic | SS_NOTIFY},
                 {1289, u"Static", u"0.0", 262, 70, 138, 16, kStatic},
                 {1290, u"Static", u"{:Update server::}", 160, 90, 90, 22, kStatic},
                 {1291, u"Button", u"http://", 262, 88, 138, 16, kButton},
                 {1053, u"Button", u"{:Your Pellora software is up to date.:}", 155, 115, 225, 40, kButton},
                 {1284, u"Static", u"Quorvex Pellora, a project of its contributors.", 160, 155, 255, 16,
                  kStatic | SS_CENTER},
                 {1052, u"Button", u"{:License:}", 155, 178, 89, 22, kButton},
             }});

// The height includes the notes and Send, in line with the initial m_detailsShown. Send's caption
// is blank until OnInitDialog sets it, and 1310 is created hidden.
const DialogTemplateRegistrar s_errorReport(
    {CPopupErrorReport::IDD,
     360,
     324,
     WS_POPUP,
     0,
     u"",
     u"Microsoft Sans Serif",
     8,
     {
         {1302, u"Button", u"{:Close:}", 135, 292, 90, 22, kButton},
         {1308, u"Button", u"", 250, 292, 90, 22, kButton},
         {1300, u"Static", u"", 8, 3, 40, 40, kStatic | SS_OWNERDRAW},
         {1309, u"Static", u"", 47, 31, 266, 160, kStatic | SS_OWNERDRAW},
         {1301, u"Static", u"HEADER", 20, 10, 320, 29, kStatic | SS_CENTER},
         {1299, u"Static", u"ERROR MESSAGE", 20, 50, 320, 89, kStatic | SS_CENTER | SS_CENTERIMAGE},
         {1303, u"Button", u"{:Send error report:}", 20, 140, 320, 20,
          WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX | BS_PUSHLIKE},
         {1305, u"Edit", u"", 20, 168, 320, 70,
          WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_MULTILINE | ES_AUTOHSCROLL},
         {1307, u"Static", u"STATUS", 20, 245, 320, 16, kStatic | SS_CENTER},
         {1304, u"msctls_progress32", u"", 20, 261, 320, 14, kStatic | WS_BORDER},
         {1310, u"Static", u"", 20, 287, 100, 27, WS_CHILD | SS_CENTER},
     }});

// Item 1349 is created without WS_VISIBLE, unlike the bar and the status line around it.
const DialogTemplateRegistrar
    s_issueReport({CPopupIssueReport::IDD,
                   360,
                   214,
                   WS_POPUP | WS_SYSMENU,
                   0,
                   u"",
                   u"Microsoft Sans Serif",
                   8,
                   {
                       {1343, u"Button", u"{:Send:}", 77, 175, 90, 22, kButton},
                       {1344, u"Button", u"{:Cancel:}", 192, 175, 90, 22, kButton},
                       {1348, u"Static", u"", 8, 3, 40, 40, kStatic | SS_OWNERDRAW},
                       {1342, u"Static", u"", 47, 29, 266, 160, kStatic | SS_OWNERDRAW},
                       {1346, u"Static", u"HEADER", 19, 10, 320, 29, kStatic | SS_CENTER},
                       {1347, u"Static", u"MESSAGE", 20, 44, 320, 56, kStatic | SS_CENTER | SS_CENTERIMAGE},
                       {1351, u"Static", u"STATUS", 20, 130, 320, 16, kStatic | SS_CENTER},
                       {1350, u"msctls_progress32", u"", 20, 114, 320, 14, kStatic | WS_BORDER},
                       {1349, u"Static", u"PROGRESS", 20, 103, 320, 14, WS_CHILD | SS_CENTER},
                   }});

const char16_t* SkinImage(const char* key)
{
    // An empty path stands for no picture, so callers need not test for a skin themselves.
    return g_Skin ? g_Skin->GetImagePath(key, u"") : u"";
}
int SkinFrames(const char* key, int def = 1)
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

void SetupLink(CPelloraButton& button, const char* image)
{
    // Without an image the link is text only, with zero frames and an empty path. The highlight
    // colour falls back to the normal link colour, so a skin that lacks the key shows no change
    // under the mouse.
    button.Setup(image ? SkinFrames(image) : 0, CString(image ? SkinImage(image) : u""), 0, 0, u"", 0, 0, 0,
                 0, u"", SkinColour("text_about_link", kLink),
                 SkinColour("text_about_link_disabled", kLinkDisabled),
                 SkinColour("text_about_link_highlight", kLink));
    // A link reads as text: no push-button border around it.
    button.m_nFlatStyle = CBCGPButton::BUTTONSTYLE_NOBORDERS;
    TranslateWindowText(button);
}

// The bar shows only while an upload has something to count: an empty bar
// under the notes read as a second edit field.
void SetProgressBar(CProgressCtrl& bar, uint64_t total, uint64_t done)
{
    bar.SetRange32(0, 1000);
    // The 64-bit counts become thousandths that fit the control's int range: 512 of 2048 is 250.
    // Clamping done to total keeps the result at 1000 or below, and a total of 0 never reaches the
    // division.
    bar.SetPos(total == 0 ? 0 : int(std::min(done, total) * 1000 / total));
    bar.ShowWindow(total == 0 ? SW_HIDE : SW_SHOW);
}

// Labels show their texts through their renderer; other items take the window text.
void SetLabelOrText(CDlgControlHandler& part, CWnd& dialog, int id, const std::u16string& text)
{
    // GetDlgItem returns the C++ object already attached to the window, so the cast recognises
    // labels bound through DDX_Control. Any other item, or a missing one, takes the branch below.
    if (auto* label = dynamic_cast<CPelloraLabel*>(dialog.GetDlgItem(id)))
    {
        label->SetText(text, 1);
        label->Invalidate(TRUE);
    }
    else
    {
        // Naming the base class avoids the virtual call, which would come straight back here
        // through CLabelViewPart::SetItemText.
        part.CDlgControlHandler::SetItemText(id, text);
    }
}

// A skinned push button, placed by its anchors.
void AddButton(CDlgControlHandler& view, CPelloraButton& button, int anchors)
{
    // The caption is translated before the button is registered with the view.
    SetupButton(button);
    view.RegisterButton(&button, anchors, nullptr, 21);
}

// A label drawn by the skin's renderer, translating the keys it is given.
void AddText(CDlgControlHandler& view, CPelloraLabel& label, int anchors,
             COLORREF colour = CDlgControlHandler::kSkinColour, CFont* font = nullptr)
{
    view.RegisterInfoText(&label, 0x44, 1, anchors, colour, 1, font, 21);
}

// A popup's header line in the title colour and font.
void AddHeader(CDlgControlHandler& view, CPelloraLabel& header)
{
    // The background switch comes before registration. When the skin's resources are not loaded
    // the font is null.
    header.SetOwnBackground(TRUE);
    AddText(view, header, 136, SkinColour("titletext", kTitleText),
            g_SkinResources ? g_SkinResources->titlefont : nullptr);
}

// A grid row of a TEXT_LIST_ROW's three texts, with its data.
CBCGPGridRow* AddTextRow(CPelloraGridCtrl& grid, const void* record)
{
    // The cast is unchecked, so callers must test for null first and pass a real TEXT_LIST_ROW.
    // The loop writes columns 0 to 2, so a grid needs at least three.
    const auto& source = *static_cast<const TEXT_LIST_ROW*>(record);
    CBCGPGridRow* row = grid.CreateRow(grid.GetColumnCount());
    for (int column = 0; column < 3; ++column)
        row->GetItem(column)->SetValue(_variant_t(CString(source.texts[column].c_str())), FALSE);
    // The data is narrowed to 32 unsigned bits before it is widened to the pointer-sized field. A
    // value of -1 therefore reads back as 0xFFFFFFFF in both 32-bit and 64-bit builds.
    row->SetData(DWORD_PTR(uint32_t(source.data)));
    // The row joins the grid when its texts and data are complete. It is still returned, so the
    // caller can replace a cell or read the row's id.
    grid.AddRow(row, TRUE);
    return row;
}

// One lock serves both the popup hook and the alert hook. It is not recursive, so it must not be
// held while a hook runs.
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
void Shown(CMyModalDialog& popup, const char* name)
{
    // Copying the hook first keeps the call outside the lock. A hook can then install another
    // hook, and replacing it meanwhile does not destroy the function being run.
    std::function<void(CMyModalDialog&, const char*)> hook;
    {
        std::lock_guard guard(HookLock());
        hook = ShownHook();
    }
    if (hook)
        hook(popup, name);
}

// Runs a dialog with its controller, which the view part owns from then on.
template <class D> int Run(D& dialog)
{
    // DoModal returns after the dialog has ended, and the dialog object is still alive then, so
    // the caller can read results from its controller.
    return int(dialog.DoModal());
}

// The title needs the view's window.
void SetPopupTitle(CMyModalDialog& popup, const char16_t* key)
{
    // The owner is set first because the title is applied to the owner's window.
    popup.GetViewPart().SetOwner(&popup);
    popup.GetViewPart().SetTitle(T(key));
}

// Once the items are set up: the controller starts and learns the window is up.
void StartController(CMyModalDialog& popup)
{
    CMyModalDialog::CViewPart& view = popup.GetViewPart();
    // The order matters: the view gets its window, the control is started, and then OnViewCreated
    // lets the controller write to items that are ready. A popup without a controller skips the
    // last step.
    view.SetOwner(&popup);
    popup.StartControl();
    if (IControls* control = view.GetControl())
        control->OnViewCreated();
}

// The controller started, then the tests hear the popup is up.
void StartPopup(CMyModalDialog& popup, const char* name)
{
    // The hook comes second, so a listener sees the popup with whatever the controller wrote at
    // start.
    StartController(popup);
    Shown(popup, name);
}

void SendCommand(CMyModalDialog& popup, int id, int code = 0)
{
    // A command sent while no controller is attached is dropped.
    if (IControls* control = popup.GetViewPart().GetControl())
        control->OnCommand(id, code);
}

// A view part with its controller's item ids by index (0: none there) whose
// labels take their texts through the renderer.
class CLabelViewPart : public CMyModalDialog::CViewPart
{
public:
    // The ids are taken by value and moved in, so a caller's temporary brace list is enough.
    CLabelViewPart(CMyModalDialog* dialog, int templateId, std::vector<int> ids)
        : CViewPart(dialog, templateId), m_ids(std::move(ids))
    {
    }
    int GetControlId(int index) override
    {
        // With ids {1344, 1343, 0}, index 1 gives 1343, while index 2 and index 3 both assert and
        // give 0. Callers therefore have to treat 0 as no item.
        if (index >= 0 && index < int(m_ids.size()) && m_ids[size_t(index)] != 0)
            return m_ids[size_t(index)];
        ASSERT_AS(false, "0");
        return 0;
    }
    void SetItemText(int id, std::u16string text) override { SetLabelOrText(*this, *m_dialog, id, text); }

private:
    std::vector<int> m_ids;
};

// The report popups' view part: its labels and the upload's bar.
class CUploadViewPart : public CLabelViewPart
{
public:
    // The bar is kept as a reference because the popup's m_progress is not yet constructed when
    // its base class receives this part. It must not be used before the popup's constructor has
    // finished.
    CUploadViewPart(CMyModalDialog* dialog, int templateId, std::vector<int> ids, CProgressCtrl& bar)
        : CLabelViewPart(dialog, templateId, std::move(ids)), m_bar(bar)
    {
    }
    void SetProgress(int, uint64_t total, uint64_t done, uintptr_t, const char16_t*, int, int) override
    {
        SetProgressBar(m_bar, total, done);
    }
    // Passing a total of 0 resets the position and hides the bar in one step.
    void ResetProgress(int) override { SetProgressBar(m_bar, 0, 0); }

private:
    CProgressCtrl& m_bar;
};

// The report popups' head: the severity picture over the header's corner, the message on its background.
void SetupReportHead(CDlgControlHandler& view, const char* severityImage, CPelloraImageStatic& severity,
                     CPelloraImageStatic& background, CPelloraLabel& header, CPelloraLabel& message)
{
    message.SetOwnBackground(TRUE);
    view.RegisterEdit(&severity, SkinFrames("message_severity"), SkinImage(severityImage), 9, 21, true);
    view.RegisterEdit(&background, SkinFrames("message_background"), SkinImage("message_background"), 12, 21,
                      true);
    // The picture shares space with the header, so it goes to the top of the sibling order; the
    // flags keep its position and size.
    severity.SetWindowPos(&wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    AddHeader(view, header);
    AddText(view, message, 136);
}
} // namespace

// --- the licence popup ----------------------------------------------------------------------

class CPopupEula::CEulaViewPart : public CLabelViewPart
{
public:
    // The controller's indexes are 0 Deny, 1 Accept, 2 the language button, 3 the text and 4 the
    // busy indicator.
    explicit CEulaViewPart(CPopupEula* popup)
        : CLabelViewPart(popup, IDD, {1241, 1240, 1052, 1239, 1249}), m_popup(popup)
    {
    }
    void ClearMenu(int) override
    {
        // The menu is rebuilt as a bar with a single submenu at position 0. Destroying the bar
        // also destroys the submenu attached to it, so handles taken earlier are dead from here on
        // and the button needs ResetMenuSelection.
        m_popup->m_menuBar.DestroyMenu();
        m_popup->m_menuBar.CreateMenu();
        CMenu popupMenu;
        popupMenu.CreatePopupMenu();
        // Detach gives the submenu to the bar. Without it, the local CMenu's destructor would
        // destroy the menu at the end of this function.
        m_popup->m_menuBar.AppendMenu(MF_POPUP, UINT_PTR(popupMenu.Detach()), u"Dummy");
        m_popup->m_languageMenu = m_popup->m_menuBar.GetSubMenu(0);
    }
    void AddMenuItem(int menuId, const PAGE_MENU_ITEM* item) override
    {
        if (item == nullptr || m_popup->m_languageMenu == nullptr)
            return;
        // The entry is appended before UpdateMenuItem runs, because the check mark is set by
        // looking up the command id in the menu.
        m_popup->m_languageMenu->AppendMenu(MF_STRING, UINT_PTR(item->commandId), item->caption.c_str());
        UpdateMenuItem(menuId, item);
    }
    void UpdateMenuItem(int, const PAGE_MENU_ITEM* item) override
    {
        if (item == nullptr || m_popup->m_languageMenu == nullptr)
            return;
        // The downcast is unchecked: items sent to this menu have to be LANGUAGE_MENU_ITEM
        // objects.
        const auto* language = static_cast<const LANGUAGE_MENU_ITEM*>(item);
        m_popup->m_languageMenu->CheckMenuItem(
            UINT(item->commandId), MF_BYCOMMAND | (language->checked ? MF_CHECKED : MF_UNCHECKED));
        // The button shows the checked language. An update without a caption changes the mark
        // alone and leaves the button's text as it was.
        if (language->checked && !item->caption.empty())
            m_popup->m_language.SetWindowText(item->caption.c_str());
    }
    void ResetMenuSelection(int) override
    {
        // The button keeps a raw menu handle, so it has to be renewed after ClearMenu has replaced
        // the menu.
        if (CMenu* menu = m_popup->m_menuBar.GetSubMenu(0))
            m_popup->m_language.m_hMenu = menu->GetSafeHmenu();
    }

private:
    CPopupEula* m_popup;
};

BEGIN_MESSAGE_MAP(CPopupEula, CMyModalDialog)
ON_BN_CLICKED(1240, OnAccept)
ON_BN_CLICKED(1241, OnDeny)
ON_BN_CLICKED(1052, OnLanguage)
ON_NOTIFY(EN_LINK, 1239, OnLink)
END_MESSAGE_MAP()

CPopupEula::CPopupEula(CWnd* parent) : CMyModalDialog(IDD, parent, std::make_unique<CEulaViewPart>(this)) {}

CPopupEula::~CPopupEula() = default;

void CPopupEula::DoDataExchange(CDataExchange* dx)
{
    // The busy indicator is attached only when data goes to the controls, so a later save pass
    // does not attach it again.
    if (!dx->m_bSaveAndValidate)
        GetViewPart().AttachBusyIndicator(dx, 1249, SkinFrames("waiting"), SkinImage("waiting"), 0);
    DDX_Control(dx, 1240, m_accept);
    DDX_Control(dx, 1241, m_deny);
    DDX_Control(dx, 1239, m_text);
    DDX_Control(dx, 1052, m_language);
}

BOOL CPopupEula::OnInitDialog()
{
    CMyModalDialog::OnInitDialog();
    CViewPart& view = GetViewPart();
    SetPopupTitle(*this, u"End User License Agreement");
    AddButton(view, m_accept, 17);
    AddButton(view, m_deny, 17);
    view.RegisterMenuButton(&m_language, 76);
    TranslateWindowText(m_language);
    view.AddToResizer(&m_text, 0x0F, 21);
    StartController(*this);
    // The rich edit control reports links only with ENM_LINK set. The bit is added to the current
    // mask so that other notifications stay on.
    m_text.SetEventMask(m_text.GetEventMask() | ENM_LINK);
    m_text.SetAutoURLDetect(TRUE);
    Shown(*this, "eula");
    return TRUE;
}

void CPopupEula::OnAccept()
{
    // The popup does not close itself here; accepting is left to the controller, as is denying.
    SendCommand(*this, 1240);
}

void CPopupEula::OnDeny()
{
    SendCommand(*this, 1241);
}

void CPopupEula::OnLanguage()
{
    // The command id picked from the menu travels as the code, which lets the controller tell the
    // languages apart under one item id.
    SendCommand(*this, 1052, m_language.m_nMenuResult);
}

void CPopupEula::OpenLink(const std::u16string& text)
{
    // LinkUrl decides what the clicked text leads to. An empty result means there is nothing to
    // open, and the controller is not called.
    const std::u16string url = PopupEulaControl::LinkUrl(text);
    if (url.empty())
        return;
    if (IControls* control = GetViewPart().GetControl())
        control->OpenUrl(1239, url, false, true);
}

void CPopupEula::OnLink(NMHDR* header, LRESULT* result)
{
    *result = 0;
    // ENLINK begins with the NMHDR, which makes the cast valid for this notification. Mouse moves
    // and presses over a link also arrive here, so the test lets only the button's release
    // through, and only for a range with characters in it.
    const auto* link = reinterpret_cast<const ENLINK*>(header);
    if (link->msg != WM_LBUTTONUP || link->chrg.cpMax <= link->chrg.cpMin)
        return;
    CString text;
    m_text.GetTextRange(int(link->chrg.cpMin), int(link->chrg.cpMax), text);
    OpenLink(std::u16string(text.c_str(), size_t(text.GetLength())));
}

// The mode goes to the controller alone; the window is built the same way for each value.
int RunEulaPopup(CWnd* owner, int mode)
{
    CPopupEula popup(owner);
    new PopupEulaControl(popup.GetView(), mode); // the view owns it
    return Run(popup);
}

// --- the self-update popup ------------------------------------------------------------------

class CPopupSelfUpdate::CSelfUpdateViewPart : public CLabelViewPart
{
public:
    // Index 0 is Close, index 1 the id 1064 and index 2 the information text.
    explicit CSelfUpdateViewPart(CPopupSelfUpdate* popup)
        : CLabelViewPart(popup, IDD, {1051, 1064, 1261}), m_popup(popup)
    {
    }
    // The cell pointers belong to rows of the previous fill, so they are forgotten before new rows
    // arrive. Nothing is deleted through the map.
    void BeginFillList(int) override { m_popup->m_progressCells.clear(); }
    void EndFillList(int) override { m_popup->m_grid.AdjustColumnWidths(); }
    void AddListItem(int, const void* record) override
    {
        if (record == nullptr)
            return;
        // AddTextRow has already added the row and filled three columns. The new cell then takes
        // over column 3, and its pointer is stored under the row id for later progress calls.
        CBCGPGridRow* row = AddTextRow(m_popup->m_grid, record);
        auto* cell = new CProgressItem(0, 10000, 2);
        row->ReplaceItem(3, cell, TRUE);
        m_popup->m_progressCells[row->GetRowId()] = cell;
    }
    int GetListItemCount(int) override { return m_popup->m_grid.GetRowCount(); }
    uint32_t GetListItemData(int, int index) override
    {
        CBCGPGridRow* row = m_popup->m_grid.GetRow(index);
        // An index without a row asserts and yields 0, so 0 alone does not prove that a row
        // exists.
        if (row == nullptr)
        {
            ASSERT_AS(false, "row");
            return 0;
        }
        return uint32_t(row->GetData());
    }
    void SetListItemProgress(int, uint32_t key, int, int high, uint64_t done) override
    {
        // Progress may name a row that is not in the list; such a call is ignored. For a known row
        // the total is set before the progress, and then the grid is redrawn.
        auto it = m_popup->m_progressCells.find(int(key));
        if (it == m_popup->m_progressCells.end())
            return;
        it->second->SetTotal(high);
        it->second->SetProgress(int64_t(done));
        m_popup->m_grid.Invalidate(TRUE);
    }
    // This stays false until OnInitDialog has filled the grid and queued the first step.
    bool IsViewInitialized() override { return m_popup->m_initialized; }

private:
    CPopupSelfUpdate* m_popup;
};

BEGIN_MESSAGE_MAP(CPopupSelfUpdate, CMyModalDialog)
ON_BN_CLICKED(1051, OnClose)
END_MESSAGE_MAP()

CPopupSelfUpdate::CPopupSelfUpdate(CWnd* parent)
    : CMyModalDialog(IDD, parent, std::make_unique<CSelfUpdateViewPart>(this)),
      m_flow(std::make_unique<SELF_UPDATE_FLOW>(GetView()))
{
    // Watching starts in the constructor body, when the members the view part reaches, such as the
    // grid and the map, have been constructed.
    m_flow->Watch();
}

// The flow goes first: it releases the model's viewers, so no handler runs after this.
CPopupSelfUpdate::~CPopupSelfUpdate()
{
    // Resetting explicitly does not leave the flow's end to member order, so the grid and the cell
    // map are still valid while it shuts down.
    m_flow.reset();
}

void CPopupSelfUpdate::DoDataExchange(CDataExchange* dx)
{
    DDX_Control(dx, 1051, m_close);
    DDX_Control(dx, 1261, m_info);
}

BOOL CPopupSelfUpdate::OnInitDialog()
{
    CMyModalDialog::OnInitDialog();
    CViewPart& view = GetViewPart();
    SetPopupTitle(*this, u"{:Self update:}");
    AddButton(view, m_close, 20);
    view.RegisterInfoText(&m_info, 0x14, 1, 9, CDlgControlHandler::kSkinColour, 1, nullptr, 21);
    // The first three columns take the record's texts, and Status holds the progress cell. The
    // null name marks the end of the table.
    static const GridColumnInfo columns[] = {
        {u"Name", 70, 0, 0, 2},    {u"Description", 90, 0, 0, 2}, {u"Size", 50, 0, 2, 2},
        {u"Status", 150, 1, 2, 2}, {u"Install", 80, 1, 2, 2},     {nullptr, 0, 0, 0, 0},
    };
    view.RegisterGrid(this, &m_grid, columns, SELF_UPDATE_FLOW::kListId, true, true, 60, 70, true, 0, 27,
                      false, 0, 5);
    view.SetOwner(this);
    // StartControl is called without OnViewCreated, unlike in StartController. The flow fills the
    // list on the next line, which is why the grid must be registered before this point.
    StartControl();
    m_flow->FillList();
    m_grid.ShowWindow(SW_SHOW);
    m_info.ShowWindow(SW_HIDE);
    // Close stays disabled while the update has yet to start, and this also blocks Escape, because
    // OnCancel tests the same button.
    m_close.EnableWindow(FALSE);
    // The start runs after the window is up, from the UI thread's queue.
    SELF_UPDATE_FLOW* flow = m_flow.get();
    // The lambda holds a raw flow pointer and a weak reference to m_alive. If the popup is
    // destroyed before the queue reaches the call, the reference has expired and the pointer is
    // left untouched.
    PostUiThreadCall(
        [flow, alive = std::weak_ptr<bool>(m_alive)]
        {
            if (!alive.expired())
                flow->StartStep();
        });
    m_initialized = true;
    Shown(*this, "selfupdate");
    return TRUE;
}

void CPopupSelfUpdate::OnCancel()
{
    // The base handler is skipped on purpose: it would end the dialog whatever the state of the
    // button.
    if (m_close.IsWindowEnabled())
        OnClose();
}

void CPopupSelfUpdate::OnClose()
{
    // The popup does not end itself; the flow decides what closing means at this stage.
    m_flow->OnClose();
}

int RunSelfUpdatePopup(CWnd* owner)
{
    // The popup's constructor has already created the flow, so the plain page control is attached
    // to a view that the flow uses as well.
    CPopupSelfUpdate popup(owner);
    new CPageControl(popup.GetView()); // the view owns it
    return Run(popup);
}

// --- the about box --------------------------------------------------------------------------

namespace
{
class CAboutViewPart : public CLabelViewPart
{
public:
    // Indexes 0 to 2 are Close, Licence and the update note; the rest are the notice, the text
    // rows, the server link and, last, the picture.
    explicit CAboutViewPart(CMyModalDialog* popup)
        : CLabelViewPart(popup, CPopupAbout::IDD,
                         {1051, 1052, 1053, 1284, 1286, 1287, 1288, 1289, 1290, 1291, 1292, 1285})
    {
    }
    // Text longer than four characters that begins with the key mark is translated first, so
    // {:Version::} is looked up. The bare {::}, exactly four long, and ordinary text pass through
    // unchanged.
    void SetItemText(int id, std::u16string text) override
    {
        // "{:" keys are translated when the items show them.
        if (text.size() > 4 && text.compare(0, 2, u"{:") == 0)
            text = GetPopupPort().TranslateText(text);
        CLabelViewPart::SetItemText(id, text);
    }
};
} // namespace

BEGIN_MESSAGE_MAP(CAboutLabel, CPelloraLabel)
ON_WM_LBUTTONDBLCLK()
END_MESSAGE_MAP()

void CAboutLabel::OnLButtonDblClk(UINT, CPoint)
{
    // The callback is optional, and a label without one ignores the double click.
    if (onDoubleClick)
        onDoubleClick();
}

BEGIN_MESSAGE_MAP(CPopupAbout, CMyModalDialog)
ON_BN_CLICKED(1051, OnClose)
ON_BN_CLICKED(1052, OnLicence)
ON_BN_CLICKED(1291, OnServer)
ON_BN_CLICKED(1053, OnUpdateNote)
END_MESSAGE_MAP()

CPopupAbout::CPopupAbout(CWnd* parent) : CMyModalDialog(IDD, parent, std::make_unique<CAboutViewPart>(this))
{
}

void CPopupAbout::DoDataExchange(CDataExchange* dx)
{
    DDX_Control(dx, 1285, m_picture);
    // The loop binds 1286 to 1290 to m_labels[0] to m_labels[4]. That makes m_labels[1] the
    // version value and m_labels[2] the configuration caption, the two that OnInitDialog gives
    // actions.
    for (int i = 0; i < 5; ++i)
        DDX_Control(dx, 1286 + i, m_labels[i]);
    DDX_Control(dx, 1291, m_server);
    DDX_Control(dx, 1053, m_updateNote);
    DDX_Control(dx, 1284, m_notice);
    DDX_Control(dx, 1052, m_licence);
    DDX_Control(dx, 1051, m_close);
}

BOOL CPopupAbout::OnInitDialog()
{
    CMyModalDialog::OnInitDialog();
    CViewPart& view = GetViewPart();
    SetPopupTitle(*this, u"{:About Quorvex Pellora:}");
    view.RegisterEdit(&m_picture, SkinFrames("about_pellora"), SkinImage("about_pellora"), 0x09, 21, true);
    // Each caption is translated before its label is registered with the view.
    for (CPelloraLabel& label : m_labels)
    {
        TranslateWindowText(label);
        view.RegisterInfoText(&label, 0x41, 1, 0x09, CDlgControlHandler::kSkinColour, 1, nullptr, 21);
    }
    // The version value opens the error report; the configuration label restores the window's shape.
    m_labels[1].onDoubleClick = [this] { Send(1287); };
    // The lambdas capture this, which is valid for their whole life because the labels holding
    // them are members of the popup.
    m_labels[2].onDoubleClick = [this] { ApplyWindowRegion(true); };
    TranslateWindowText(m_notice);
    AddText(view, m_notice, 0x09);
    SetupLink(m_server, nullptr);
    // The update note has a status picture from the skin, while the server link above is text
    // only.
    SetupLink(m_updateNote, "selfupdate_status");
    view.RegisterButton(&m_server, 0x09, g_SkinResources ? g_SkinResources->infofont : nullptr, 21);
    view.RegisterButton(&m_updateNote, 0x09, nullptr, 21);
    AddButton(view, m_licence, 0x90);
    AddButton(view, m_close, 0x90);
    StartPopup(*this, "about");
    return TRUE;
}

void CPopupAbout::Send(int id)
{
    SendCommand(*this, id);
}
// Close, like the other buttons here, is sent as a command; none of these handlers ends the dialog
// itself.
void CPopupAbout::OnClose()
{
    Send(1051);
}
void CPopupAbout::OnLicence()
{
    Send(1052);
}
void CPopupAbout::OnServer()
{
    Send(1291);
}
void CPopupAbout::OnUpdateNote()
{
    Send(1053);
}

int RunAboutPopup(CWnd* owner)
{
    CPopupAbout popup(owner);
    new PopupAboutControl(popup.GetView()); // the view owns it
    return Run(popup);
}

// --- the report popups ----------------------------------------------------------------------

class CPopupErrorReport::CReportViewPart : public CUploadViewPart
{
public:
    // The order is the controller's numbering: Close, Send, the check box, the notes, the status
    // and the bar. The template's own order does not matter.
    explicit CReportViewPart(CPopupErrorReport* popup)
        : CUploadViewPart(popup, IDD, {1302, 1308, 1303, 1305, 1307, 1304}, popup->m_progress)
    {
    }
};

BEGIN_MESSAGE_MAP(CPopupErrorReport, CMyModalDialog)
ON_BN_CLICKED(1302, OnCloseButton)
ON_BN_CLICKED(1303, OnCheck)
ON_BN_CLICKED(1308, OnSend)
END_MESSAGE_MAP()

CPopupErrorReport::CPopupErrorReport(CWnd* parent)
    : CMyModalDialog(IDD, parent, std::make_unique<CReportViewPart>(this))
{
}

void CPopupErrorReport::DoDataExchange(CDataExchange* dx)
{
    DDX_Control(dx, 1299, m_messageLabel);
    DDX_Control(dx, 1301, m_header);
    DDX_Control(dx, 1300, m_severity);
    DDX_Control(dx, 1309, m_background);
    DDX_Control(dx, 1302, m_close);
    DDX_Control(dx, 1308, m_send);
    DDX_Control(dx, 1303, m_check);
    DDX_Control(dx, 1304, m_progress);
    DDX_Control(dx, 1307, m_status);
    DDX_Control(dx, 1305, m_notes);
}

// The items are bound and given their texts before the controller starts, so its first writes are
// the ones that remain. The hook runs after the fold, so a listener sees the popup at its reduced
// height.
BOOL CPopupErrorReport::OnInitDialog()
{
    CMyModalDialog::OnInitDialog();
    CViewPart& view = GetViewPart();
    SetupReportHead(view, "message_severity_error", m_severity, m_background, m_header, m_messageLabel);
    AddButton(view, m_send, 144);
    AddButton(view, m_close, 144);
    SkinCheckBox(m_check);
    TranslateWindowText(m_check);
    view.RegisterButton(&m_check, 65, g_SkinResources ? g_SkinResources->infofont : nullptr, 21);
    AddText(view, m_status, 136);
    const std::u16string header = T(u"{:Error detected!:}");
    m_header.SetText(header, 1);
    // The length is passed explicitly, so the copy does not have to search for the end of the
    // text.
    const std::u16string message(m_message.c_str(), size_t(m_message.GetLength()));
    m_messageLabel.SetText(message, 1);
    DebugLog({"main", 3, __FILE__}, "User error dialog says: %ls - %ls", header.c_str(), message.c_str());
    view.AddToResizer(&m_notes, 136, 21);
    view.AddToResizer(&m_progress, 136, 21);
    SetProgressBar(m_progress, 0, 0);
    if (g_SkinResources && g_SkinResources->infofont)
        m_notes.SetFont(g_SkinResources->infofont);
    m_status.SetText(T(u"{:Please enter your additional notes:}"), 1);
    m_send.SetWindowText(T(u"Send").c_str());
    StartController(*this);
    // This first toggle brings the popup from the template's unfolded layout to the folded one:
    // the box is clear, m_detailsShown is 1, and the difference sets it to 0.
    ToggleDetails();
    Shown(*this, "errorreport");
    return TRUE;
}

void CPopupErrorReport::ToggleDetails()
{
    // A click flips the automatic check box before this runs, so box and m_detailsShown differ and
    // the box wins. A call from code finds them equal and flips the box itself. Either way the two
    // agree afterwards.
    const int checked = m_check.GetCheck() != 0 ? 1 : 0;
    if (checked == m_detailsShown)
        m_check.SetCheck(m_detailsShown ? 0 : 1);
    m_detailsShown = m_check.GetCheck() != 0 ? 1 : 0;
    CRect window;
    GetWindowRect(&window);
    // The same 210 pixels are added or removed, so unfolding undoes folding: 600 becomes 390 and
    // then 600 again. The top left corner stays put, and the bottom edge moves.
    const int height = window.Height() + (m_detailsShown ? 210 : -210);
    SetWindowPos(nullptr, 0, 0, window.Width(), height, SWP_NOMOVE | SWP_NOZORDER);
    m_send.ShowWindow(m_detailsShown ? SW_SHOW : SW_HIDE);
    m_notes.ShowWindow(m_detailsShown ? SW_SHOW : SW_HIDE);
    // With the notes open, closing means declining to send, so the caption changes with the state.
    // Focus follows it, to the notes or to Close, and does not stay on a hidden item.
    m_close.SetWindowText(T(m_detailsShown ? u"Don't send" : u"Close").c_str());
    (m_detailsShown ? static_cast<CWnd&>(m_notes) : static_cast<CWnd&>(m_close)).SetFocus();
}

void CPopupErrorReport::OnCheck()
{
    ToggleDetails();
}

void CPopupErrorReport::OnCloseButton()
{
    SendCommand(*this, 1302);
}

void CPopupErrorReport::OnSend()
{
    IControls* control = GetViewPart().GetControl();
    if (control == nullptr)
        return;
    CString notes;
    m_notes.GetWindowText(notes);
    // The controller receives the text first and the command second; in the reverse order it would
    // act on 1308 before it had the notes.
    control->OnEditChanged(1305, std::u16string(notes.c_str(), size_t(notes.GetLength())));
    control->OnCommand(1308, 0);
    m_close.SetFocus();
}

// The popup holds its own copy of the message. The status is passed on as a pointer, so it must
// stay valid until the modal loop ends.
int RunErrorReportPopup(CWnd* owner, const std::u16string& message, const ZEVSTATUS* status)
{
    CPopupErrorReport popup(owner);
    popup.m_message = CString(message.c_str());
    new PopupErrorReportControl(popup.GetView(), status); // the view owns it
    return Run(popup);
}

class CPopupIssueReport::CIssueViewPart : public CUploadViewPart
{
public:
    // The zeros at indexes 2 and 3 keep the status at 4 and the bar at 5, the same numbering as in
    // the error report.
    explicit CIssueViewPart(CPopupIssueReport* popup)
        : CUploadViewPart(popup, IDD, {1344, 1343, 0, 0, 1351, 1350}, popup->m_progress)
    {
    }
};

BEGIN_MESSAGE_MAP(CPopupIssueReport, CMyModalDialog)
ON_BN_CLICKED(1344, OnCancelButton)
ON_BN_CLICKED(1343, OnSend)
END_MESSAGE_MAP()

CPopupIssueReport::CPopupIssueReport(CWnd* parent)
    : CMyModalDialog(IDD, parent, std::make_unique<CIssueViewPart>(this))
{
}

void CPopupIssueReport::DoDataExchange(CDataExchange* dx)
{
    DDX_Control(dx, 1347, m_messageLabel);
    DDX_Control(dx, 1346, m_header);
    DDX_Control(dx, 1348, m_severity);
    DDX_Control(dx, 1342, m_background);
    DDX_Control(dx, 1344, m_cancel);
    DDX_Control(dx, 1343, m_send);
    DDX_Control(dx, 1350, m_progress);
    DDX_Control(dx, 1351, m_status);
}

// The shown message is a fixed translated text, whereas m_message is written to the log.
BOOL CPopupIssueReport::OnInitDialog()
{
    CMyModalDialog::OnInitDialog();
    CViewPart& view = GetViewPart();
    SetupReportHead(view, "message_severity_info", m_severity, m_background, m_header, m_messageLabel);
    AddButton(view, m_send, 144);
    AddButton(view, m_cancel, 144);
    AddText(view, m_status, 136);
    view.AddToResizer(&m_progress, 136, 21);
    SetProgressBar(m_progress, 0, 0);
    const std::u16string header = T(u"{:Info:}");
    m_header.SetText(header, 1);
    m_messageLabel.SetText(T(u"{:DEVICE_REPORT_MESSAGE:}"), 1);
    const std::u16string message(m_message.c_str(), size_t(m_message.GetLength()));
    DebugLog({"main", 3, __FILE__}, "User issue dialog says: %ls - %ls", header.c_str(), message.c_str());
    // The status is emptied before the start, so that the template's placeholder is gone and a
    // first text from the controller is kept.
    m_status.SetText(std::u16string(), 1);
    StartPopup(*this, "issuereport");
    return TRUE;
}

void CPopupIssueReport::OnCancelButton()
{
    SendCommand(*this, 1344);
}

void CPopupIssueReport::OnSend()
{
    SendCommand(*this, 1343);
    // Send gives up the focus after its command, so a key pressed twice does not send twice.
    m_cancel.SetFocus();
}

int RunIssueReportPopup(CWnd* owner, const ZEVSTATUS* status)
{
    CPopupIssueReport popup(owner);
    new PopupIssueReportControl(popup.GetView(), status); // the view owns it
    return Run(popup);
}

void SetPopupShownHook(std::function<void(CMyModalDialog& popup, const char* name)> hook)
{
    // Assigning under the lock keeps a concurrent Shown from copying a half-written function. An
    // empty function turns the notice off.
    std::lock_guard guard(HookLock());
    ShownHook() = std::move(hook);
}

// --- the vehicle-number and purchase-date popup -------------------------------------------

namespace
{
// OK has id 1, which is IDOK, so both its click and the Enter key reach the virtual OnOK without
// an entry in the message map.
const DialogTemplateRegistrar
    s_vinDop({CPopupVinDop::IDD,
              334,
              229,
              WS_POPUP,
              0,
              u"",
              u"MS Shell Dlg",
              8,
              {
                  {1, u"Button", u"OK", 74, 182, 90, 21, kButton | BS_DEFPUSHBUTTON},
                  {1336, u"Static", u"{:VIN::}", 44, 42, 244, 16, kStatic | SS_CENTER},
                  {1335, u"Edit", u"", 66, 63, 200, 14,
                   WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL},
                  {1337, u"Static", u"{:RDA, date of first registration (dd/mm/yyyy)::}", 44, 90, 244, 16,
                   kStatic | SS_CENTER},
                  {1338, u"Edit", u"", 66, 111, 200, 14,
                   WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL},
                  {1339, u"Static", u"HEADER", 7, 7, 320, 29, kStatic | SS_CENTER},
                  {1340, u"Static", u"", 7, 138, 320, 33, kStatic | SS_CENTER},
                  {1341, u"Button", u"{:Exit Pellora:}", 169, 181, 90, 21, kButton},
              }});

// The message's caption is itself a translation key, line breaks included, so changing its wording
// here also changes the key that is looked up.
const DialogTemplateRegistrar
    s_cleanExpired({CPopupCleanExpired::IDD,
                    381,
                    359,
                    WS_POPUP,
                    0,
                    u"",
                    u"Microsoft Sans Serif",
                    8,
                    {
                        {1051, u"Button", u"{:Delete:}", 141, 321, 100, 22, kButton},
                        {1238, u"Static",
                         u"{:Some of your contents has been expired.\nYou can not use them anymore.\nThey "
                         u"will be removed to free up "
                         u"some space on your device.:}",
                         36, 40, 314, 35, kStatic | SS_CENTER},
                    }});

// The text box uses the RichEdit20W class, which has to be registered before this dialog can be
// created.
const DialogTemplateRegistrar
    s_history({CPopupHistory::IDD,
               368,
               321,
               WS_POPUP,
               0,
               u"",
               u"Microsoft Sans Serif",
               8,
               {
                   {1225, u"Button", u"{:Close:}", 147, 293, 74, 21, kButton | BS_DEFPUSHBUTTON},
                   {1260, u"RichEdit20W", u"", 16, 49, 330, 235,
                    WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | WS_VSCROLL | ES_MULTILINE |
                        ES_AUTOHSCROLL | ES_AUTOVSCROLL | ES_WANTRETURN},
               }});

// An alert is a child dialog, since it lives inside the popup window that ShowAlert opens.
const DialogTemplateRegistrar
    s_alert({CPopupEvent::IDD,
             169,
             62,
             WS_CHILD,
             0,
             u"",
             u"Microsoft Sans Serif",
             8,
             {
                 {1103, u"Static", u"{:Device connected!:}", 23, 26, 124, 28, kStatic},
             }});

// This larger variant uses the same label id, 1103, so one class can bind to either template; the
// caller of ShowAlert picks by template id.
const DialogTemplateRegistrar s_alertMessage({CPopupEvent::IDD_MESSAGE,
                                              186,
                                              94,
                                              WS_CHILD,
                                              0,
                                              u"",
                                              u"Microsoft Sans Serif",
                                              8,
                                              {
                                                  {1103, u"Static", u"Static", 7, 20, 172, 67, kStatic},
                                              }});
} // namespace

class CPopupVinDop::CVinDopViewPart : public CLabelViewPart
{
public:
    // Index 2 has no item. Indexes 3 and 4 are the two edits, and 5 is the warning line.
    explicit CVinDopViewPart(CPopupVinDop* popup) : CLabelViewPart(popup, IDD, {1, 1341, 0, 1335, 1338, 1340})
    {
    }
};

BEGIN_MESSAGE_MAP(CPopupVinDop, CMyModalDialog)
ON_BN_CLICKED(1341, OnExit)
END_MESSAGE_MAP()

CPopupVinDop::CPopupVinDop(CWnd* parent)
    : CMyModalDialog(IDD, parent, std::make_unique<CVinDopViewPart>(this))
{
}

void CPopupVinDop::DoDataExchange(CDataExchange* dx)
{
    DDX_Control(dx, 1, m_ok);
    DDX_Control(dx, 1341, m_exit);
    DDX_Control(dx, 1339, m_header);
    DDX_Control(dx, 1336, m_vinCaption);
    DDX_Control(dx, 1337, m_dateCaption);
    DDX_Control(dx, 1340, m_warning);
}

BOOL CPopupVinDop::OnInitDialog()
{
    CMyModalDialog::OnInitDialog();
    CViewPart& view = GetViewPart();
    AddHeader(view, m_header);
    for (CPelloraLabel* caption : {&m_vinCaption, &m_dateCaption})
    {
        TranslateWindowText(*caption);
        AddText(view, *caption, 136);
    }
    AddText(view, m_warning, 136, SkinColour("text_warning", RGB(255, 0, 0)));
    // A missing controller, one of another type and an empty header all lead to the default
    // prompt. The header can be read here because RunVinDopPopup sets it before the dialog runs.
    const auto* control = dynamic_cast<const PopupVinDopControl*>(view.GetControl());
    const std::u16string header = control != nullptr && !control->GetHeader().empty()
                                      ? control->GetHeader()
                                      : T(u"Please enter the following information");
    m_header.SetText(header, 1);
    AddButton(view, m_ok, 144);
    AddButton(view, m_exit, 144);
    // The two edits have no members of their own, so they are reached by id. Without the skin's
    // font they keep the dialog's.
    if (g_SkinResources && g_SkinResources->infofont)
        for (int id : {1335, 1338})
            GetDlgItem(id)->SetFont(g_SkinResources->infofont);
    view.AddToResizer(GetDlgItem(1335), 136, 21);
    view.AddToResizer(GetDlgItem(1338), 136, 21);
    StartPopup(*this, "vindop");
    return TRUE;
}

// The base OnOK is not called, so Enter or OK does not end the dialog by itself; the controller
// receives command 1 and decides.
void CPopupVinDop::OnOK()
{
    SendCommand(*this, 1);
}

void CPopupVinDop::OnExit()
{
    SendCommand(*this, 1341);
}

int RunVinDopPopup(CWnd* owner, VINDOP_VALUES& values)
{
    CPopupVinDop popup(owner);
    auto* control = new PopupVinDopControl(popup.GetView()); // the view owns it
    // The values go in before Run because the controller starts inside OnInitDialog.
    control->SetData(values.vin, values.date, values.vinEditable);
    control->SetTexts(values.header, std::u16string());
    const int result = Run(popup);
    // The controller is still alive after Run, since it goes with the popup's view at the end of
    // this function. The values are copied back whatever the result was, so callers should look at
    // the result or at changed.
    values.vin = control->GetVin();
    values.date = control->GetDate();
    values.message = control->GetMessage();
    values.changed = control->IsChanged();
    return result;
}

// --- the expired-content popup --------------------------------------------------------------

class CPopupCleanExpired::CCleanExpiredViewPart : public CLabelViewPart
{
public:
    explicit CCleanExpiredViewPart(CPopupCleanExpired* popup)
        : CLabelViewPart(popup, IDD, {1051, 1238, PopupCleanExpiredControl::kListId}), m_popup(popup)
    {
    }
    // There is no cell map to clear here, unlike in the update popup, so the start of a fill needs
    // no work.
    void BeginFillList(int) override {}
    void EndFillList(int) override { m_popup->m_grid.AdjustColumnWidths(); }
    void AddListItem(int listId, const void* record) override
    {
        // The assertion's result is used as a test: rows for another list are reported and
        // skipped. A null record is skipped silently, before AddTextRow could dereference it.
        if (!ASSERT_AS(listId == PopupCleanExpiredControl::kListId, "listID == 1064") || record == nullptr)
            return;
        AddTextRow(m_popup->m_grid, record);
    }

private:
    CPopupCleanExpired* m_popup;
};

BEGIN_MESSAGE_MAP(CPopupCleanExpired, CMyModalDialog)
ON_BN_CLICKED(1051, OnDelete)
END_MESSAGE_MAP()

CPopupCleanExpired::CPopupCleanExpired(CWnd* parent)
    : CMyModalDialog(IDD, parent, std::make_unique<CCleanExpiredViewPart>(this))
{
}

void CPopupCleanExpired::DoDataExchange(CDataExchange* dx)
{
    DDX_Control(dx, 1238, m_message);
    DDX_Control(dx, 1051, m_delete);
}

BOOL CPopupCleanExpired::OnInitDialog()
{
    CMyModalDialog::OnInitDialog();
    CViewPart& view = GetViewPart();
    SetPopupTitle(*this, u"{:Expired contents:}");
    AddButton(view, m_delete, 17);
    TranslateWindowText(m_message);
    AddText(view, m_message, 9);
    // The three columns match the three texts that AddTextRow writes, and the null name ends the
    // table.
    static const GridColumnInfo columns[] = {
        {u"Name", 70, 0, 0, 2},
        {u"Description", 90, 0, 0, 2},
        {u"Size", 50, 1, 2, 2},
        {nullptr, 0, 0, 0, 0},
    };
    // The grid is registered before StartPopup, because the controller may fill the list as soon
    // as it learns that the window is up.
    view.RegisterGrid(this, &m_grid, columns, PopupCleanExpiredControl::kListId, true, true, 160, 70, true, 0,
                      27, false, 0, 5);
    StartPopup(*this, "cleanexpired");
    return TRUE;
}

void CPopupCleanExpired::OnDelete()
{
    SendCommand(*this, 1051);
}

int RunCleanExpiredPopup(CWnd* owner, const std::list<uint32_t>& expired)
{
    CPopupCleanExpired popup(owner);
    auto* control = new PopupCleanExpiredControl(popup.GetView()); // the view owns it
    // The address of the caller's list is handed over. The run is modal, so the reference stays
    // valid until this function returns.
    control->SetExpiredContents(&expired);
    // The early return happens before a window is created, and the popup and its controller are
    // then released as usual.
    if (!control->HasContents())
        return 0; // all of it already gone: nothing to offer
    return Run(popup);
}

// --- the status history popup ---------------------------------------------------------------

class CPopupHistory::CHistoryViewPart : public CLabelViewPart
{
public:
    explicit CHistoryViewPart(CPopupHistory* popup) : CLabelViewPart(popup, IDD, {1225, 1260}), m_popup(popup)
    {
    }
    void SetItemText(int id, std::u16string text) override
    {
        // The history box is the one item that takes text here. Another id asserts and changes
        // nothing.
        if (!ASSERT_AS(id == 1260, "0"))
            return;
        m_popup->m_text.SetWindowText(text.c_str());
        // New text starts a fresh round of attempts, so an earlier round that ran out does not
        // prevent this one from scrolling.
        m_popup->m_scrollTries = 0;
        m_popup->ScrollToEnd();
    }

private:
    CPopupHistory* m_popup;
};

BEGIN_MESSAGE_MAP(CPopupHistory, CMyModalDialog)
ON_BN_CLICKED(1225, OnClose)
ON_WM_TIMER()
END_MESSAGE_MAP()

CPopupHistory::CPopupHistory(CWnd* parent)
    : CMyModalDialog(IDD, parent, std::make_unique<CHistoryViewPart>(this))
{
}

void CPopupHistory::ScrollToEnd()
{
    // Until the window is up the box has no lines on screen to scroll by: again a little later.
    if (!IsWindowVisible())
    {
        // Attempts are limited to 40 timers of 50 ms, about two seconds; after that the text stays
        // where it is.
        if (m_scrollTries++ < 40)
            SetTimer(kScrollTimer, 50, nullptr);
        return;
    }
    // The last lines show.
    m_text.LineScroll(m_text.GetLineCount() - m_text.GetFirstVisibleLine() - 10);
}

void CPopupHistory::OnTimer(UINT_PTR id)
{
    if (id != kScrollTimer)
    {
        CMyModalDialog::OnTimer(id);
        return;
    }
    // The timer is stopped before the new attempt. In the other order, KillTimer would cancel the
    // retry that ScrollToEnd may just have set.
    KillTimer(kScrollTimer);
    ScrollToEnd();
}

void CPopupHistory::DoDataExchange(CDataExchange* dx)
{
    DDX_Control(dx, 1225, m_close);
    DDX_Control(dx, 1260, m_text);
}

BOOL CPopupHistory::OnInitDialog()
{
    CMyModalDialog::OnInitDialog();
    CViewPart& view = GetViewPart();
    SetPopupTitle(*this, u"Status messages history:");
    AddButton(view, m_close, 0x11);
    // The font is set before the controller starts, so the first text already appears in it.
    if (g_SkinResources && g_SkinResources->infofont)
        m_text.SetFont(g_SkinResources->infofont);
    view.AddToResizer(&m_text, 0x0F, 21);
    StartPopup(*this, "history");
    return TRUE;
}

void CPopupHistory::OnClose()
{
    SendCommand(*this, 1225);
}

int RunHistoryPopup(CWnd* owner)
{
    CPopupHistory popup(owner);
    new PopupHistoryControl(popup.GetView()); // the view owns it
    return Run(popup);
}

// --- the desktop alert ----------------------------------------------------------------------

namespace
{
// Alerts have a hook of their own because they are not modal popups and do not pass through Shown.
// The static is created on first use.
std::function<void(CPopupEvent&)>& AlertHook()
{
    static std::function<void(CPopupEvent&)> hook;
    return hook;
}
} // namespace

BEGIN_MESSAGE_MAP(CAlertLabel, CPelloraLabel)
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

void CAlertLabel::OnLButtonDown(UINT flags, CPoint point)
{
    // The callback runs first and is optional; the base class then still handles the press.
    if (onPress)
        onPress();
    CPelloraLabel::OnLButtonDown(flags, point);
}

// ShowAlert passes the runtime class and not an object, so the dialog is created dynamically. That
// requires this macro and a constructor without arguments.
IMPLEMENT_DYNCREATE(CPopupEvent, CBCGPPopupDlg)

BEGIN_MESSAGE_MAP(CPopupEvent, CBCGPPopupDlg)
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

CPopupEvent::CPopupEvent() : m_viewPart(std::make_unique<CDlgControlHandler>(IDD)) {}

CPopupEvent::~CPopupEvent() = default;

IView* CPopupEvent::GetView()
{
    // The pointer is borrowed: the view part belongs to the alert and goes with it.
    return m_viewPart.get();
}

void CPopupEvent::DoDataExchange(CDataExchange* dx)
{
    DDX_Control(dx, 1103, m_label);
}

BOOL CPopupEvent::OnInitDialog()
{
    CBCGPPopupDlg::OnInitDialog();
    // The view needs its owner before the label is registered. No controller is started here; the
    // text arrives through SetText.
    m_viewPart->SetOwner(this);
    AddText(*m_viewPart, m_label, 2);
    // The text fills the body on the look's grid (16 px at the sides, 8 above and below), centred, rather
    // than sitting low in the template's box.
    CRect body;
    GetClientRect(&body);
    // A client area of 300 by 100 leaves 268 by 84 for the label. One 32 or less wide, or 16 or
    // less high, leaves nothing, and the label then keeps its place from the template.
    body.DeflateRect(16, 8);
    if (!body.IsRectEmpty())
    {
        m_label.MoveWindow(&body);
        // The label moved after its registration, so the resizer is told of the new rectangle.
        m_viewPart->GetResizer().UpdateItem(&m_label, 2, 21);
    }
    TranslateWindowText(m_label);
    m_label.onPress = [this] { BringMainWindowToFront(); };
    return TRUE;
}

void CPopupEvent::SetText(const std::u16string& text)
{
    // The text is stored twice, as the window's text and in the label's renderer, so that reading
    // the window gives what is drawn.
    m_label.SetWindowText(text.c_str());
    m_label.SetText(text, 1);
    m_label.Invalidate(TRUE);
}

void CPopupEvent::OnLButtonDown(UINT flags, CPoint point)
{
    // A press on the body does the same as one on the label, whose onPress was set in
    // OnInitDialog.
    BringMainWindowToFront();
    CBCGPPopupDlg::OnLButtonDown(flags, point);
}

void CPopupEvent::BringMainWindowToFront()
{
    // An alert shown before the main window exists has nothing to bring forward.
    if (AfxGetMainWnd() != nullptr && g_pPopupLauncher != nullptr)
        g_pPopupLauncher->SetForeground();
}

void CPopupEvent::SetShownHook(std::function<void(CPopupEvent&)> hook)
{
    // The lock is the one used for the popup hook, and setting an empty function removes the alert
    // hook.
    std::lock_guard guard(HookLock());
    AlertHook() = std::move(hook);
}

CPopupEvent* CPopupEvent::ShowAlert(CWnd* owner, UINT templateId, const std::u16string& text)
{
    CPelloraPopupWindow* window =
        CPelloraPopupWindow::Show(owner, templateId, CPoint(-1, -1), RUNTIME_CLASS(CPopupEvent));
    // A window that could not be opened and a dialog of another class both end as null, which
    // callers must expect.
    auto* alert = window != nullptr ? dynamic_cast<CPopupEvent*>(window->GetDialog()) : nullptr;
    if (alert == nullptr)
        return nullptr;
    alert->SetText(text);
    std::function<void(CPopupEvent&)> hook;
    {
        // The text is set before this point, so the hook sees the finished alert. As in Shown, the
        // copy lets the hook run without holding the lock.
        std::lock_guard guard(HookLock());
        hook = AlertHook();
    }
    if (hook)
        hook(*alert);
    return alert;
}
