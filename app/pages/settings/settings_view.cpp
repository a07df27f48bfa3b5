/*
 * Builds the settings page: a view holding a tabbed sheet of three or four property pages, laid
 * out by dialog templates registered at static initialisation. Most clicks go from a page to its
 * controller as a control id and a value; the controller acts back through the page's view part,
 * which maps item indices to control ids. The view makes the sheet object first, so that page
 * controllers can be attached, and creates its window last, because the pages look for their
 * controllers while their windows are set up. Language and skin changes enter at the view and are
 * passed to the pages.
 */
#include "pages/settings/settings_view.h"

#include "baselib/datamodel/model_ref.h"
#include "baselib/debugtools/assert.h"
#include "controls/skin_values.h"
#include "pages/framework/framework_statics.h"
#include "pages/framework/item_resizer.h"
#include "pages/framework/page_factory.h"
#include "pages/settings/settings_controls.h"
#include "shell/main_app_control.h"
#include "shell/popup_launcher.h"
#include "skin/skin_resources.h"
#include "ui/dialog.h"
#include "ui/file_dialogs.h"

namespace
{
constexpr DWORD kText = WS_CHILD | WS_VISIBLE;
// The automatic styles switch the button before the click is reported, so GetCheck in a click
// handler already gives the new state.
constexpr DWORD kCheck = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;
constexpr DWORD kRadio = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTORADIOBUTTON;
constexpr DWORD kPush = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
// The sheet takes the keyboard navigation of its pages.
constexpr DWORD kControlParent = 0x00010000;
constexpr int kPageWidth = 454, kPageHeight = 355;

// This text is both the lookup key and what is shown when there is no translation, so changing a
// letter changes the key. Item 1182 is empty in the advanced page's template; the page sets this
// text itself, at setup and again at each language change.
const char16_t* const kAdvancedText = u"Online contents downloaded from the internet are stored in a "
                                      u"temporary folder for furhter usage. This way "
                                      u"the time of reinstalling a map is shortened considerably, though it "
                                      u"takes extra disk space on your PC. You "
                                      u"can turn off this feature to save space on your PC, or you can empty "
                                      u"this temporary folder any time here.";

// A settings page's template: its items on a page of the sheet's size.
DIALOG_TEMPLATE SettingsPage(UINT id, std::vector<DIALOG_ITEM> items)
{
    return {id, kPageWidth, kPageHeight, WS_CHILD, 0, u"", u"Microsoft Sans Serif", 8, std::move(items)};
}

// The view's own template has no items: the sheet is created by code in OnInitialUpdate, which
// takes the template's size to fit it in.
const DialogTemplateRegistrar
    s_view({CSettingsView::IDD, 479, 450, WS_CHILD, 0, u"", u"Microsoft Sans Serif", 8, {}});

// The ids tie a template to its page class: 1170 is what the general page hands to its base, and
// the control ids are those bound in its DoDataExchange. They are unique within one page only;
// 1182 is a different text on the general, advanced and folder pages. Texts holding {: are keys
// that are translated at run time.
const DialogTemplateRegistrar s_general(SettingsPage(
    1170,
    {
        {1180, u"Static", u"{:Language of Quorvex Pellora software:}", 20, 20, 410, 12, kText},
        {1052, u"Button", u"{:Choose the language:}", 20, 36, 160, 18, kPush},
        {1182, u"Static",
         u"{:On the bottom of the main window there's a status bar. It shows useful information about the "
         u"processes running in the background.:}",
         20, 74, 410, 24, kText},
        {1221, u"Button", u"{:Show statusbar:}", 20, 100, 300, 14, kCheck},
        {1318, u"Static",
         u"{:Tooltips are displayed on some pages to help you getting familiar with the software. You can "
         u"turn "
         u"them on or off here.:}",
         20, 132, 410, 24, kText},
        {1134, u"Button", u"{:Show tooltips:}", 20, 158, 300, 14, kCheck},
    }));

const DialogTemplateRegistrar s_user(SettingsPage(
    1171,
    {
        {1181, u"Static",
         u"{:Your navigation application can collect GPS logs and usage statistics on your device. This "
         u"information may be used for improving the quality of maps and the navigation software. These "
         u"logs "
         u"are processed anonymously.:}",
         20, 20, 410, 40, kText},
        {1056, u"Button", u"{:Enable gathering tracklogs and usage statistics anonymously:}", 20, 66, 410, 14,
         kCheck},
    }));

// WS_GROUP on 1294 begins the radio group, so choosing one of 1294, 1223 and 1295 clears the other
// two.
const DialogTemplateRegistrar s_advanced(SettingsPage(
    250,
    {
        {1296, u"Static",
         u"{:When navigation contents are selected for removal from your device to free up some space, "
         u"Pellora "
         u"can:}",
         20, 16, 410, 20, kText},
        {1294, u"Button", u"{:Move content to PC instead of deleting:}", 30, 38, 380, 14, kRadio | WS_GROUP},
        {1223, u"Button", u"{:Delete content permanently:}", 30, 54, 380, 14, kRadio},
        {1295, u"Button", u"{:Always ask what to do:}", 30, 70, 380, 14, kRadio},
        {1182, u"Static", u"", 20, 96, 410, 40, kText},
        {1136, u"Button", u"{:Keep download cache:}", 20, 140, 200, 14, kCheck},
        {1055, u"Button", u"{:Clear cache now!:}", 300, 137, 120, 18, kPush},
        {1183, u"Static",
         u"{:Enable preliminary download if you want to download all updated content from the download "
         u"server "
         u"before connecting any device.:}",
         20, 172, 410, 24, kText},
        {1137, u"Button", u"{:Enable preliminary download:}", 20, 198, 300, 14, kCheck},
    }));

const DialogTemplateRegistrar s_folder(SettingsPage(
    1169,
    {
        {1181, u"Static",
         u"{:Downloaded maps and various configuration files are stored on your PC in the Working "
         u"directory. You "
         u"can change the location of this folder here.:}",
         20, 16, 410, 24, kText},
        {1203, u"Static", u"{:Working directory:}", 20, 46, 310, 24, kText},
        {1053, u"Button", u"{:Change...:}", 340, 46, 90, 18, kPush},
        {1182, u"Static", u"{:The following folder is used to store the backup of your navigation device.:}",
         20, 84, 410, 14, kText},
        {1188, u"Static", u"{:Backup destination:}", 20, 104, 310, 24, kText},
        {1187, u"Button", u"{:Change...:}", 340, 104, 90, 18, kPush},
        {1334, u"Static",
         u"{:Map updates can be installed from a DVD or removable hard drive instead of downloading them "
         u"from "
         u"the Internet. Enable this option only if you have such disc available.:}",
         20, 144, 410, 32, kText},
        {1333, u"Button", u"{:Use Update DVD:}", 20, 180, 300, 14, kCheck},
    }));

std::u16string T(const char16_t* key)
{
    const char16_t* text = CMainAppControl::TranslateText(key);
    return text != nullptr ? std::u16string(text) : std::u16string(key);
}

CFont* InfoFont()
{
    return g_SkinResources != nullptr ? g_SkinResources->infofont : nullptr;
}

CFont* ButtonFont()
{
    return g_SkinResources != nullptr ? g_SkinResources->buttonfont : nullptr;
}

constexpr int kTopLeft = CDlgItemResizer::kLeft | CDlgItemResizer::kTop;
constexpr int kTopStretch = CDlgItemResizer::kLeft | CDlgItemResizer::kRight | CDlgItemResizer::kTop;

// One flag for the whole process and not one per view: a settings view made again later does not
// turn to the general page by itself unless ResetFirstActivation was called in between.
bool g_firstActivation = true;

std::unique_ptr<MODEL_REF> PrecachingSwitch()
{
    static constexpr char kModel[] = "pellora.precaching";
    // Both lengths leave out the closing zero: sizeof gives 19 for the 18 characters of the
    // model's name, and "enabled" has 7. The result can be null, and both users of it test for
    // that.
    MODEL_REF model(kModel, int32_t(sizeof(kModel) - 1));
    return model.GetChild("enabled", 7);
}

// --- the pages ------------------------------------------------------------------------------

class CMyPropertyPage_General final : public CMyPropertyPageBase
{
public:
    // The map's pairs are the controller's item index and the control id, so index 11 leads to
    // 1221. The base is given a pointer to m_language so that the menu functions of the view part
    // can reach the button.
    CMyPropertyPage_General()
        : CMyPropertyPageBase(1170, {{0, 1052}, {11, 1221}, {12, 1134}, {19, 1180}}, u"General settings")
    {
        m_menuButton = &m_language;
    }

protected:
    void DoDataExchange(CDataExchange* dx) override
    {
        DDX_Control(dx, 1180, m_texts[0]);
        DDX_Control(dx, 1182, m_texts[1]);
        DDX_Control(dx, 1318, m_texts[2]);
        DDX_Control(dx, 1052, m_language);
        DDX_Control(dx, 1221, m_statusline);
        DDX_Control(dx, 1134, m_tooltips);
    }
    void SetupControls() override
    {
        for (CPelloraLabel& text : m_texts)
            AddText(text);
        AddCheckBox(m_statusline, false, true);
        AddCheckBox(m_tooltips, false, true);
        TranslateWindowText(m_language);
        GetViewPart().RegisterMenuButton(&m_language, kTopLeft);
    }
    bool OnClicked(int id) override
    {
        if (id != 1052)
            return CMyPropertyPageBase::OnClicked(id);
        const int chosen = m_language.m_nMenuResult;
        // Zero means that no menu item was chosen. The click still counts as handled, but the
        // caption, the check marks and the controller are left alone.
        if (chosen == 0)
            return true;
        CString caption;
        if (m_innerMenu.GetMenuString(UINT(chosen), caption, MF_BYCOMMAND) > 0)
            m_language.SetWindowText(caption);
        for (int i = 0; i < m_innerMenu.GetMenuItemCount(); ++i)
        {
            const UINT id = m_innerMenu.GetMenuItemID(i);
            m_innerMenu.CheckMenuItem(id, MF_BYCOMMAND | (int(id) == chosen ? MF_CHECKED : MF_UNCHECKED));
        }
        if (IControls* control = Control())
            control->OnCommand(1052, chosen);
        return true;
    }
    void OnRetranslate() override { Invalidate(TRUE); }
    // A status line that is not offered takes its paragraph with it: the rows below move up into the gap.
    void OnItemShown(int controlId, bool show) override
    {
        // m_statuslineGap doubles as the state: zero while the row is shown, the distance while it
        // is hidden. A request for the state already reached ends here; without this a second hide
        // would measure again and move the rows a second time.
        if (controlId != 1221 || show == (m_statuslineGap == 0))
            return;
        if (!show)
        {
            CRect paragraph, next;
            m_texts[1].GetWindowRect(&paragraph);
            m_texts[2].GetWindowRect(&next);
            // Measured from the windows and not from the template, so that earlier resizing is
            // counted in. With the paragraph's top at 150 and the next text's at 260 the gap is
            // 110: hiding moves the two rows up by 110, and showing moves them down by the same
            // 110.
            m_statuslineGap = next.top - paragraph.top;
        }
        const int shift = show ? m_statuslineGap : -m_statuslineGap;
        if (show)
            m_statuslineGap = 0;
        m_texts[1].ShowWindow(show ? SW_SHOW : SW_HIDE);
        for (CWnd* below : {static_cast<CWnd*>(&m_texts[2]), static_cast<CWnd*>(&m_tooltips)})
        {
            CRect r;
            below->GetWindowRect(&r);
            // GetWindowRect gives screen coordinates, but SetWindowPos on a child window wants
            // those of its parent.
            ScreenToClient(&r);
            below->SetWindowPos(nullptr, r.left, r.top + shift, 0, 0,
                                SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            GetViewPart().GetResizer().UpdateItem(below, below == &m_tooltips ? kTopLeft : kTopStretch, 21);
        }
        Invalidate(TRUE);
    }

private:
    int m_statuslineGap = 0; // while the status line is not offered: how far the rows below moved up
    CPelloraLabel m_texts[3];
    CPelloraMenuButton m_language;
    CPelloraButton m_statusline;
    CPelloraButton m_tooltips;
};

class CMyPropertyPage_User final : public CMyPropertyPageBase
{
public:
    // Index 13 is the consent check box 1056. Its clicks need no code here, because the base class
    // reports the new check state to the controller.
    CMyPropertyPage_User() : CMyPropertyPageBase(1171, {{13, 1056}}, u"User settings") {}

protected:
    void DoDataExchange(CDataExchange* dx) override
    {
        DDX_Control(dx, 1181, m_text);
        DDX_Control(dx, 1056, m_tracklog);
    }
    void SetupControls() override
    {
        AddText(m_text);
        AddCheckBox(m_tracklog, false, true);
    }

private:
    CPelloraLabel m_text;
    CPelloraButton m_tracklog;
};

class CMyPropertyPage_Advanced final : public CMyPropertyPageBase
{
public:
    CMyPropertyPage_Advanced()
        : CMyPropertyPageBase(
              250,
              {{4, 1055}, {5, 1295}, {6, 1294}, {7, 1223}, {14, 1136}, {16, 1137}, {22, 1296}, {24, 1183}},
              u"Advanced settings")
    {
    }
    BOOL OnInitDialog() override
    {
        // The base call comes first: its data exchange attaches m_precaching to control 1137, and
        // SetCheck needs that window. A switch that has no value shows as off.
        const BOOL result = CMyPropertyPageBase::OnInitDialog();
        // The preliminary download is the precaching model's switch.
        if (std::unique_ptr<MODEL_REF> enabled = PrecachingSwitch())
            m_precaching.SetCheck(enabled->GetBool().value_or(false) ? 1 : 0);
        return result;
    }

protected:
    void DoDataExchange(CDataExchange* dx) override
    {
        DDX_Control(dx, 1296, m_texts[0]);
        DDX_Control(dx, 1182, m_texts[1]);
        DDX_Control(dx, 1183, m_texts[2]);
        DDX_Control(dx, 1294, m_modes[0]);
        DDX_Control(dx, 1223, m_modes[1]);
        DDX_Control(dx, 1295, m_modes[2]);
        DDX_Control(dx, 1136, m_keepCache);
        DDX_Control(dx, 1055, m_clearCache);
        DDX_Control(dx, 1137, m_precaching);
        // The delete-mode group: index 0 is 1294, 1 is 1223, 2 is 1295.
        if (dx->m_bSaveAndValidate)
        {
            // When no button is checked, m_mode keeps the value it had.
            for (int i = 0; i < 3; ++i)
            {
                if (m_modes[i].GetCheck() != 0)
                    m_mode = i;
            }
        }
        else
        {
            // Mode 1 checks 1223 and clears the other two; a mode outside 0 to 2 matches no index
            // and leaves all three clear.
            for (int i = 0; i < 3; ++i)
                m_modes[i].SetCheck(i == m_mode ? 1 : 0);
        }
    }
    void SetupControls() override
    {
        m_texts[1].SetWindowText(T(kAdvancedText).c_str());
        for (CPelloraLabel& text : m_texts)
            AddText(text);
        for (CPelloraButton& mode : m_modes)
            AddCheckBox(mode, true, true);
        AddCheckBox(m_keepCache, false, false);
        AddCheckBox(m_precaching, false, false);
        AddPushButton(m_clearCache);
    }
    bool OnClicked(int id) override
    {
        if (id == 1294 || id == 1223 || id == 1295)
        {
            // Brings m_mode up to date before the controller hears of the click. The command
            // carries 0, so the value does not tell the choice apart; GetMode does, and after a
            // click on 1295 it gives 2.
            UpdateData(TRUE);
            if (IControls* control = Control())
                control->OnCommand(id, 0);
            return true;
        }
        if (id == 1137)
        {
            // Whatever watches the model reacts; nothing more here.
            if (std::unique_ptr<MODEL_REF> enabled = PrecachingSwitch())
                enabled->SetBool(m_precaching.GetCheck() != 0);
            return true;
        }
        return CMyPropertyPageBase::OnClicked(id);
    }
    void OnRetranslate() override { m_texts[1].SetWindowText(T(kAdvancedText).c_str()); }

private:
    CPelloraLabel m_texts[3];
    CPelloraButton m_modes[3];
    CPelloraButton m_keepCache;
    CPelloraButton m_clearCache;
    CPelloraButton m_precaching;
};

class CMyPropertyPage_Folder final : public CMyPropertyPageBase
{
public:
    CMyPropertyPage_Folder()
        : CMyPropertyPageBase(
              1169, {{2, 1187}, {3, 1053}, {15, 1333}, {17, 1188}, {18, 1203}, {21, 1182}, {23, 1334}},
              u"Folder settings")
    {
    }

protected:
    void DoDataExchange(CDataExchange* dx) override
    {
        const int texts[] = {1181, 1182, 1188, 1203, 1334};
        for (int i = 0; i < 5; ++i)
            DDX_Control(dx, texts[i], m_texts[i]);
        DDX_Control(dx, 1053, m_working);
        DDX_Control(dx, 1187, m_backup);
        DDX_Control(dx, 1333, m_updateDisc);
    }
    void SetupControls() override
    {
        for (CPelloraLabel& text : m_texts)
            AddText(text);
        AddPushButton(m_working);
        AddPushButton(m_backup);
        AddCheckBox(m_updateDisc, false, false);
    }

private:
    CPelloraLabel m_texts[5];
    CPelloraButton m_working;
    CPelloraButton m_backup;
    CPelloraButton m_updateDisc;
};

// The settings view's part: pages get their controllers, texts and skin follow the view.
class CSettingsViewPart final : public CDlgControlHandler
{
public:
    explicit CSettingsViewPart(CSettingsView* view) : CDlgControlHandler(CSettingsView::IDD), m_view(view) {}
    int SetData(int kind, const void* data) override { return m_view->AttachPage(kind, data); }
    void RetranslateTexts() override { m_view->Retranslate(); }
    void ReapplySkin() override
    {
        CDlgControlHandler::ReapplySkin();
        m_view->Reskin();
    }
    void RefreshView() override
    {
        // The view names itself as the sender, and UpdateAllViews leaves the sender out, so the
        // document's other views are updated and this one is not.
        if (CDocument* document = m_view->GetDocument())
            document->UpdateAllViews(m_view, 0, nullptr);
    }

private:
    CSettingsView* m_view;
};

void MakeSettingsControl(CWnd* view)
{
    if (auto* page = dynamic_cast<CSettingsView*>(view))
        new CSettingsControl(page->GetView()); // attaches itself; the view owns it
}
} // namespace

// --- view part of a page ---------------------------------------------------------------------

void CPropertyPageViewPart::ShowItem(int id, bool show)
{
    // The base deals with the control itself first; then the page may move what surrounds it, as
    // the general page does for 1221.
    CDlgControlHandler::ShowItem(id, show);
    m_page->OnItemShown(id, show);
}

int CPropertyPageViewPart::GetControlId(int index)
{
    auto it = m_items.find(index);
    if (it != m_items.end())
        return it->second;
    // An index missing from the page's map is a caller's mistake; where execution goes on after
    // the assertion, the id is 0.
    ASSERT(0);
    return 0;
}

void CPropertyPageViewPart::SetMode(int, int mode)
{
    // Stores the number only. The advanced page turns it into a checked button when data exchange
    // next runs towards the controls, as it does while the page's window is being initialised.
    m_page->m_mode = mode;
}

int CPropertyPageViewPart::GetMode(int)
{
    return m_page->m_mode;
}

void CPropertyPageViewPart::RetranslateTexts()
{
    CDlgControlHandler::RetranslateTexts();
    // A page without a window, such as the user page when it has no tab, has no controls to
    // translate. If its window is created later, OnInitDialog uses the language active by then.
    if (m_page->GetSafeHwnd() == nullptr)
        return;
    m_page->RetranslateKeyedTexts();
    m_page->OnRetranslate();
}

void CPropertyPageViewPart::ReapplySkin()
{
    if (m_page->GetSafeHwnd() != nullptr)
        m_page->OnReapplySkin();
}

void CPropertyPageViewPart::ClearMenu(int)
{
    // Destroying and creating gives the menu a new handle, while the button still holds the old
    // one. ResetMenuSelection has to follow before the button opens its menu again.
    m_page->m_innerMenu.DestroyMenu();
    m_page->m_innerMenu.CreatePopupMenu();
}

void CPropertyPageViewPart::AddMenuItem(int menuId, const PAGE_MENU_ITEM* item)
{
    if (item == nullptr)
        return;
    // The item has to be in the menu before UpdateMenuItem runs, because that finds it by its
    // command id to set the mark.
    m_page->m_innerMenu.AppendMenu(MF_STRING, UINT_PTR(item->commandId), item->caption.c_str());
    UpdateMenuItem(menuId, item);
}

void CPropertyPageViewPart::UpdateMenuItem(int, const PAGE_MENU_ITEM* item)
{
    if (item == nullptr)
        return;
    // Bit 0 alone decides: flags of 1 or 3 mark the item, 0 or 2 clear it. A marked item also puts
    // its caption on the menu button, while a cleared one leaves the button's text as it is.
    const bool checked = (item->flags & 1u) != 0;
    m_page->m_innerMenu.CheckMenuItem(UINT(item->commandId),
                                      MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
    if (checked && !item->caption.empty() && m_page->m_menuButton != nullptr &&
        m_page->m_menuButton->GetSafeHwnd() != nullptr)
        m_page->m_menuButton->SetWindowText(item->caption.c_str());
}

void CPropertyPageViewPart::ResetMenuSelection(int)
{
    if (m_page->m_menuButton == nullptr)
        return;
    // The button gets the current menu handle, and the cleared result makes the general page take
    // a click without a choice as no choice instead of repeating the last command.
    m_page->m_menuButton->m_hMenu = m_page->m_innerMenu.GetSafeHmenu();
    m_page->m_menuButton->m_nMenuResult = 0;
}

bool CPropertyPageViewPart::BrowseForFolder(std::u16string* path, const std::u16string* initial,
                                            std::u16string title)
{
    if (g_pShellManager == nullptr || path == nullptr)
        return false;
    if (g_pPopupLauncher != nullptr)
        g_pPopupLauncher->SetModalRunning(1);
    CString folder;
    const BOOL chosen = g_pShellManager->BrowseForFolder(
        folder, AfxGetMainWnd(), initial != nullptr ? initial->c_str() : nullptr, title.c_str(),
        BIF_RETURNONLYFSDIRS | BIF_EDITBOX | BIF_NEWDIALOGSTYLE);
    if (g_pPopupLauncher != nullptr)
        g_pPopupLauncher->SetModalRunning(0);
    // Cancelling leaves the caller's path as it was.
    if (chosen)
        *path = std::u16string(folder.c_str());
    return chosen != FALSE;
}

// --- page base -------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CMyPropertyPageBase, CBCGPPropertyPage)

BEGIN_MESSAGE_MAP(CMyPropertyPageBase, CBCGPPropertyPage)
ON_WM_TIMER()
END_MESSAGE_MAP()

CMyPropertyPageBase::CMyPropertyPageBase(UINT templateId, std::map<int, int> items,
                                         const char16_t* captionKey)
    : CBCGPPropertyPage(templateId, 0), m_viewPart(this, int(templateId), std::move(items)),
      m_captionKey(captionKey)
{
}

CMyPropertyPageBase::~CMyPropertyPageBase() = default;

BOOL CMyPropertyPageBase::OnInitDialog()
{
    // The base call runs the data exchange, which attaches the page's control objects. Only after
    // it can the loop below tell a CPelloraLabel from the other children by its class.
    const BOOL result = CBCGPPropertyPage::OnInitDialog();
    SetWindowText(T(m_captionKey).c_str());
    // The skinned labels keep their "{:key:}" texts and translate them as they are drawn, so a language
    // change reaches them with the page's repaint; translated here, they would keep the first language.
    // The other controls show the translation and keep their key, so a language change translates them
    // again (RetranslateKeyedTexts).
    m_keyedTexts.clear();
    for (CWnd* child = GetWindow(GW_CHILD); child != nullptr; child = child->GetWindow(GW_HWNDNEXT))
    {
        if (dynamic_cast<CPelloraLabel*>(child) != nullptr)
            continue;
        CString key;
        child->GetWindowText(key);
        if (std::u16string(key.c_str()).find(u"{:") == std::u16string::npos)
            continue;
        TranslateWindowText(*child);
        // The text is read back after the translation because RetranslateKeyedTexts later compares
        // it with what the control shows at that time.
        CString shown;
        child->GetWindowText(shown);
        m_keyedTexts.push_back({child->GetSafeHwnd(), key.c_str(), shown.c_str()});
    }
    // The order matters from here on: the controls are registered with the view part, the page
    // becomes its owner, and only then is the controller started, which may show, hide or fill
    // those controls at once.
    SetupControls();
    m_viewPart.SetOwner(this);
    StartPageControl();
    if (IControls* control = Control())
        control->OnViewCreated();
    return result;
}

// A control still showing the translation it was given shows its key's new one; a text the controller or
// the language menu set since is theirs and stays.
void CMyPropertyPageBase::RetranslateKeyedTexts()
{
    SetWindowText(T(m_captionKey).c_str());
    for (KEYED_TEXT& keyed : m_keyedTexts)
    {
        CWnd* control = IsWindowHandle(keyed.control) ? CWnd::FromHandle(keyed.control) : nullptr;
        if (control == nullptr)
            continue;
        CString now;
        control->GetWindowText(now);
        if (std::u16string(now.c_str()) != keyed.shown)
            continue;
        // The stored text is renewed together with the control's. With the old one left in place,
        // the next language change would see a difference and skip the control.
        keyed.shown = T(keyed.key.c_str());
        control->SetWindowText(keyed.shown.c_str());
        control->Invalidate(TRUE);
    }
}

void CMyPropertyPageBase::StartPageControl()
{
    // Gives the controller a ProcessEvents call about five times a second, on the window's own
    // thread. The timer is started even without a controller, because OnTimer looks for one at
    // each tick.
    SetTimer(kDrainTimer, 200, nullptr);
    if (IControls* control = Control())
    {
        control->RegisterItemIDs();
        control->OnDrainStarted();
    }
}

void CMyPropertyPageBase::OnTimer(UINT_PTR id)
{
    if (id == kDrainTimer)
    {
        if (IControls* control = Control())
            control->ProcessEvents();
    }
}

CDC* CMyPropertyPageBase::GetBackgroundDC(BOOL force, CDC* dc, CRect rect)
{
    return m_background.Get(force, dc, rect);
}

BOOL CMyPropertyPageBase::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // BN_CLICKED is 0, which is also the high word of a menu command, so such commands come this
    // way too. The base OnClicked refuses an id that has no button, and the command then goes on
    // to the base class.
    if (HIWORD(wParam) == BN_CLICKED && OnClicked(int(LOWORD(wParam))))
        return TRUE;
    return CBCGPPropertyPage::OnCommand(wParam, lParam);
}

bool CMyPropertyPageBase::OnClicked(int id)
{
    IControls* control = Control();
    // GetDlgItem gives back a page's own object only for a control attached in DoDataExchange; for
    // others the cast fails and the click is left to the base class.
    CButton* button = dynamic_cast<CButton*>(GetDlgItem(id));
    if (control == nullptr || button == nullptr)
        return false;
    // The low four bits of the style hold the button type. A check box sends its new state, 0 or
    // 1; other types send 0, and the id alone tells the controller what was clicked.
    const bool check = (button->GetStyle() & 0x0F) == BS_AUTOCHECKBOX;
    control->OnCommand(id, check ? button->GetCheck() : 0);
    return true;
}

void CMyPropertyPageBase::OnReapplySkin()
{
    m_background.Release();
    Invalidate(TRUE);
}

void CMyPropertyPageBase::AddText(CPelloraLabel& text)
{
    GetViewPart().RegisterInfoText(&text, 0x11, DT_LEFT, kTopStretch, CDlgControlHandler::kSkinColour, 1,
                                   nullptr, 21);
}

void CMyPropertyPageBase::AddCheckBox(CPelloraButton& button, bool radio, bool infoDisabled)
{
    SkinCheckBox(button, radio,
                 infoDisabled ? SkinColor("text_info_disabled", RGB(96, 107, 117))
                              : CPelloraButton::kSkinColour);
    GetViewPart().RegisterButton(&button, kTopLeft, InfoFont(), 21);
}

void CMyPropertyPageBase::AddPushButton(CPelloraButton& button)
{
    SkinPushButton(button);
    GetViewPart().RegisterButton(&button, kTopLeft, ButtonFont(), 21);
}

// --- the sheet ----------------------------------------------------------------------------------

CSettingsPropertySheet::CSettingsPropertySheet(bool showUserPage)
    : CBCGPPropertySheet(u"property sheet", nullptr, 0),
      m_advanced(std::make_unique<CMyPropertyPage_Advanced>()),
      m_folder(std::make_unique<CMyPropertyPage_Folder>()),
      m_general(std::make_unique<CMyPropertyPage_General>()),
      m_user(std::make_unique<CMyPropertyPage_User>()), m_showUserPage(showUserPage)
{
    // All four page objects are built, so AttachPage and the language and skin loops can use the
    // user page even when it gets no tab. The order of the AddPage calls is the order of the tabs,
    // and SetTabCaptions and LoadTabIcons count on it.
    SetLook(PropSheetLook_OneNoteTabs, 100);
    AddPage(m_general.get());
    if (m_showUserPage)
        AddPage(m_user.get());
    AddPage(m_folder.get());
    AddPage(m_advanced.get());
}

CSettingsPropertySheet::~CSettingsPropertySheet()
{
    // The page windows end with the sheet's, before the page objects go.
    if (GetSafeHwnd() != nullptr)
        DestroyWindow();
}

void CSettingsPropertySheet::LoadTabIcons()
{
    CBCGPToolBarImages strip;
    const std::u16string path = SkinImagePath("settings_icons");
    m_icons.DeleteImageList();
    if (path.empty() || !strip.Load(path.c_str()))
        return;
    // The layer's pictures are 32-bit with alpha: the icon list keeps it.
    const CSize whole = strip.GetBitmapSize();
    // At least one frame, because the width is divided by it. A strip 128 pixels wide with 4
    // frames is cut into pieces of 32.
    const int frames = std::max(1, SkinImageFrames("settings_icons", 1));
    strip.SetImageSize(CSize(whole.cx / frames, whole.cy));
    CBitmap bitmap;
    CDC dc;
    if (!bitmap.CreateBitmap32(whole.cx, whole.cy) || !dc.CreateCompatibleDC(nullptr))
        return;
    CBitmap* previous = dc.SelectObject(&bitmap);
    for (int frame = 0; frame < frames; ++frame)
        strip.DrawEx(&dc, CRect(frame * (whole.cx / frames), 0, (frame + 1) * (whole.cx / frames), whole.cy),
                     frame);
    dc.SelectObject(previous);
    m_icons.Create(32, whole.cy, ILC_COLOR32 | ILC_MASK, 0, 0);
    // Add cuts the bitmap by the list's width of 32, so a strip 128 pixels wide gives four icons.
    m_icons.Add(&bitmap);
    SetIconsList(m_icons.GetSafeHandle());
    // The row is as high as the icons with a small margin.
    if (GetTab().GetTabsHeight() < whole.cy + 6)
    {
        // The row is only ever raised here: with icons 32 high, a row lower than 38 becomes 38 and
        // a higher one stays.
        GetTab().SetTabsHeight(whole.cy + 6);
        if (GetSafeHwnd() != nullptr)
            AdjustLayout();
    }
    // Each page keeps its own picture (General, User, Folder, Advanced) when the User page is left out.
    int tab = 0;
    // With the user page, tabs 0 to 3 take icons 0 to 3. Without it icon 1 is skipped and tab does
    // not move on, so tabs 0, 1 and 2 take icons 0, 2 and 3.
    for (int icon : {0, 1, 2, 3})
    {
        if (icon != 1 || m_showUserPage)
            GetTab().SetTabIcon(tab++, icon);
    }
}

BOOL CSettingsPropertySheet::OnInitDialog()
{
    CBCGPPropertySheet::OnInitDialog();
    LoadTabIcons();
    SetTabCaptions();
    SetTabColours();
    // On the first activation RefreshPage replaces this choice with the general page; a view made
    // after that opens on the advanced page.
    SetActivePage(m_advanced.get());
    return TRUE;
}

void CSettingsPropertySheet::SetTabCaptions()
{
    // The index moves on only for tabs that exist: Folder and Advanced are 2 and 3 with the user
    // page, 1 and 2 without it.
    int tab = 0;
    GetTab().SetTabLabel(tab++, T(u"General settings").c_str());
    if (m_showUserPage)
        GetTab().SetTabLabel(tab++, T(u"User settings").c_str());
    GetTab().SetTabLabel(tab++, T(u"Folder settings").c_str());
    GetTab().SetTabLabel(tab, T(u"Advanced settings").c_str());
}

void CSettingsPropertySheet::SetTabColours()
{
    CBCGPTabWnd& tabs = GetTab();
    const COLORREF face = SkinColor("settingstab", RGB(215, 235, 240));
    // One equal entry for each tab gives all of them the same face colour, so the pages must have
    // been added before this runs.
    tabs.SetAutoColors(std::vector<COLORREF>(size_t(tabs.GetTabsNum()), face));
    const COLORREF text = SkinColor("settingstab_text", SkinColor("button_text", RGB(83, 95, 109)));
    for (int tab = 0; tab < tabs.GetTabsNum(); ++tab)
        tabs.SetTabTextColor(tab, text);
    tabs.SetActiveTabTextColor(SkinColor("button_text_high", RGB(255, 115, 0)));
    tabs.SetActiveTabColor(
        SkinColor("settingstab_active", SkinColor("dialog_background", RGB(240, 251, 255))));
    if (CFont* font = ButtonFont())
        tabs.SetFont(font);
}

void CSettingsPropertySheet::ActivateGeneralPage()
{
    SetActivePage(m_general.get());
}

// --- the view ----------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CSettingsView, CPageViewBase)

CSettingsView::CSettingsView() : CPageViewBase(IDD, std::make_unique<CSettingsViewPart>(this)) {}

CSettingsView::~CSettingsView() = default;

bool CSettingsView::IsFirstActivation()
{
    return g_firstActivation;
}

void CSettingsView::ResetFirstActivation()
{
    g_firstActivation = true;
}

void CSettingsView::OnInitialUpdate()
{
    CDlgControlHandler& part = GetViewPart();
    // The title label is made in the view itself, so the handler must know it first.
    part.SetOwner(this);
    CPageViewBase::OnInitialUpdate();
    part.SetTitle(T(u"{:Settings:}"));
    IControls* control = part.GetControl();
    // The sheet object must exist before StartControl and OnViewCreated run, since AttachPage
    // refuses controllers while there is none. Its window is created only afterwards, when the
    // pages can find their controllers. Without a controller to ask, the user page is included.
    m_sheet = std::make_unique<CSettingsPropertySheet>(control == nullptr || control->GetPageSetting(0));
    StartControl();
    if (control != nullptr)
        control->OnViewCreated();
    m_sheet->Create(this, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, kControlParent);
    m_sheet->GetTab().EnableAutoColor(TRUE);
    m_sheet->GetTab().SetButtonsVisible(FALSE);
    if (CFont* font = ButtonFont())
        m_sheet->SetFont(font);
    m_sheet->EnableVisualManagerStyle(TRUE, TRUE);
    SIZE size{0, 0};
    part.GetResizer().GetTemplateSize(&size);
    // With a left edge of 20 and a top of 90, margins of 5 remain on the right and at the bottom:
    // a size of 700 by 600 gives a sheet of 675 by 505, ending at 695 and 595. The lower bound
    // keeps a small template from giving a negative size; the int is spelled out because cx and cy
    // are of type LONG.
    m_sheet->SetWindowPos(nullptr, 20, 90, std::max<int>(0, size.cx - 25), std::max<int>(0, size.cy - 95),
                          SWP_NOZORDER);
    part.AddToResizer(m_sheet.get(),
                      CDlgItemResizer::kLeft | CDlgItemResizer::kRight | CDlgItemResizer::kTop |
                          CDlgItemResizer::kBottom,
                      0);
    part.GetResizer().RelayoutScaled(this);
}

void CSettingsView::RefreshPage()
{
    if (m_sheet != nullptr)
    {
        // Tested only once there is a sheet, so a refresh that comes before OnInitialUpdate leaves
        // the flag set for a later one.
        if (g_firstActivation)
        {
            g_firstActivation = false;
            m_sheet->ActivateGeneralPage();
        }
        if (IControls* general = m_sheet->General().GetViewPart().GetControl())
            general->OnViewActivated();
    }
    CPageViewBase::RefreshPage();
}

int CSettingsView::AttachPage(int kind, const void* controller)
{
    if (m_sheet == nullptr || controller == nullptr)
        return 0;
    CMyPropertyPageBase* page = nullptr;
    switch (kind)
    {
    case SETTINGS_PAGE_ADVANCED:
        page = &m_sheet->Advanced();
        break;
    case SETTINGS_PAGE_FOLDER:
        page = &m_sheet->Folder();
        break;
    case SETTINGS_PAGE_GENERAL:
        page = &m_sheet->General();
        break;
    case SETTINGS_PAGE_USER:
        page = &m_sheet->User();
        break;
    default:
        return 0;
    }
    // The void pointer must have been made from an IControls pointer: this cast adjusts nothing,
    // so the address of a derived object with several bases could be wrong here. The const is
    // taken off because SetData passes its data as const, while a controller is changed by being
    // attached.
    auto* control = static_cast<IControls*>(const_cast<void*>(controller));
    // The link is made in both directions: the controller reaches the page through this view, and
    // the page's view part reaches the controller for clicks and timer ticks.
    control->SetView(page->GetView());
    page->GetView()->SetControl(control);
    return 1;
}

void CSettingsView::Retranslate()
{
    GetViewPart().SetTitle(T(u"{:Settings:}"));
    if (m_sheet == nullptr)
        return;
    m_sheet->SetTabCaptions();
    for (CMyPropertyPageBase* page :
         {&m_sheet->Advanced(), &m_sheet->Folder(), &m_sheet->General(), &m_sheet->User()})
        page->GetView()->RetranslateTexts();
    // A language change ends on the general page, whichever page was open before.
    m_sheet->ActivateGeneralPage();
}

void CSettingsView::Reskin()
{
    if (m_sheet == nullptr)
        return;
    m_sheet->SetTabColours();
    m_sheet->LoadTabIcons();
    for (CMyPropertyPageBase* page :
         {&m_sheet->Advanced(), &m_sheet->Folder(), &m_sheet->General(), &m_sheet->User()})
        page->GetView()->ReapplySkin();
    m_sheet->Invalidate(TRUE);
    // Invalidate only marks the sheet for painting; this call paints it at once, so the new skin
    // does not wait for the message loop.
    m_sheet->UpdateWindow();
}

void RegisterSettingsPage()
{
    RegisterPageView(PAGE_VIEW_SETTINGS, false, RUNTIME_CLASS(CSettingsView), &MakeSettingsControl);
}
