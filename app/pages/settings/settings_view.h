// The settings screen (view 6): CSettingsView holds CSettingsPropertySheet,
// whose pages (General, User, Folder, Advanced) are CMyPropertyPageBase
// windows driven by the controllers of settings_controls.h. A page's window
// exists once its tab was first active; its controller drains events only from
// then on. UI thread only.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "controls/pellora_button.h"
#include "controls/pellora_label.h"
#include "controls/pellora_menu_button.h"
#include "controls/visual_manager.h"
#include "pages/framework/dlg_control_handler.h"
#include "pages/framework/modal_dialog.h"
#include "pages/framework/page_view_base.h"
#include "ui/image_list.h"
#include "ui/kit_sheet.h"
#include "ui/menu.h"

class CMyPropertyPageBase;

// A page's view part: logical items to dialog items by the page's table.
class CPropertyPageViewPart : public CDlgControlHandler
{
public:
    CPropertyPageViewPart(CMyPropertyPageBase* page, int templateId, std::map<int, int> items)
        : CDlgControlHandler(templateId), m_page(page), m_items(std::move(items))
    {
    }
    int GetControlId(int index) override;
    void SetMode(int word, int mode) override;
    int GetMode(int word) override;
    void RetranslateTexts() override;
    void ReapplySkin() override;
    void ClearMenu(int menuId) override;
    void AddMenuItem(int menuId, const PAGE_MENU_ITEM* item) override;
    void UpdateMenuItem(int menuId, const PAGE_MENU_ITEM* item) override;
    void ResetMenuSelection(int menuId) override;
    bool BrowseForFolder(std::u16string* path, const std::u16string* initial, std::u16string title) override;
    void ShowItem(int id, bool show) override;

private:
    CMyPropertyPageBase* m_page;
    std::map<int, int> m_items;
};

class CMyPropertyPageBase : public CBCGPPropertyPage, public ISkinnedWindow
{
    DECLARE_DYNAMIC(CMyPropertyPageBase)
public:
    static constexpr UINT_PTR kDrainTimer = 67432;

    CMyPropertyPageBase(UINT templateId, std::map<int, int> items, const char16_t* captionKey);
    ~CMyPropertyPageBase() override;

    CPropertyPageViewPart& GetViewPart() { return m_viewPart; }
    IView* GetView() { return &m_viewPart; }
    const char16_t* GetCaptionKey() const { return m_captionKey; }

    // The drain timer, then the controller registers its items.
    void StartPageControl();
    Kind GetSkinnedKind() const override { return kPropertyPage; }
    CDC* GetBackgroundDC(BOOL force, CDC* dc, CRect rect) override;
    void ReleaseBackground() { m_background.Release(); }

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override {}
    void OnCancel() override {}

    // The page's own parts of the view interface.
    void RetranslateKeyedTexts();
    virtual void OnRetranslate() {}
    // The controller showed or hid the dialog item (a setting offered or not).
    virtual void OnItemShown(int controlId, bool show) {}
    virtual void OnReapplySkin();
    int m_mode = 0;
    CPelloraMenuButton* m_menuButton = nullptr;
    CMenu m_outerMenu;
    CMenu m_innerMenu;

protected:
    // The page's controls: skinned, registered with the view part.
    virtual void SetupControls() = 0;
    // A click on one of the page's buttons; false when the id is not the page's.
    virtual bool OnClicked(int id);
    void OnTimer(UINT_PTR id);
    // A page's rows, skinned and registered with the view part: a text across
    // the page, a check box (or radio button) and a push button.
    void AddText(CPelloraLabel& text);
    void AddCheckBox(CPelloraButton& button, bool radio, bool infoDisabled);
    void AddPushButton(CPelloraButton& button);

    IControls* Control() { return m_viewPart.GetControl(); }

private:
    // A control made with a "{:key:}" text: the key and the translation last set.
    struct KEYED_TEXT
    {
        HWND control;
        std::u16string key;
        std::u16string shown;
    };
    CPropertyPageViewPart m_viewPart;
    CDialogBackground m_background;
    const char16_t* m_captionKey;
    std::vector<KEYED_TEXT> m_keyedTexts;

    DECLARE_MESSAGE_MAP()
};

class CSettingsPropertySheet : public CBCGPPropertySheet, public ISkinnedWindow
{
public:
    explicit CSettingsPropertySheet(bool showUserPage);
    ~CSettingsPropertySheet() override;

    BOOL OnInitDialog() override;
    Kind GetSkinnedKind() const override { return kSettingsSheet; }
    bool ShowsUserPage() const { return m_showUserPage; }

    void SetTabCaptions();
    void SetTabColours();
    // The tabs' icons: 32-pixel slices of the skin picture "settings_icons".
    void LoadTabIcons();
    const CImageList& GetTabIcons() const { return m_icons; }
    void ActivateGeneralPage();

    CMyPropertyPageBase& Advanced() { return *m_advanced; }
    CMyPropertyPageBase& Folder() { return *m_folder; }
    CMyPropertyPageBase& General() { return *m_general; }
    CMyPropertyPageBase& User() { return *m_user; }

private:
    // Member order: Advanced, Folder, General, User (destroyed in reverse).
    std::unique_ptr<CMyPropertyPageBase> m_advanced;
    std::unique_ptr<CMyPropertyPageBase> m_folder;
    std::unique_ptr<CMyPropertyPageBase> m_general;
    std::unique_ptr<CMyPropertyPageBase> m_user;
    bool m_showUserPage;
    CImageList m_icons;
};

class CSettingsView : public CPageViewBase
{
    DECLARE_DYNCREATE(CSettingsView)
public:
    enum
    {
        IDD = 164,
    };
    CSettingsView();
    ~CSettingsView() override;

    void OnInitialUpdate() override;
    void RefreshPage() override;
    CSettingsPropertySheet* GetSheet() const { return m_sheet.get(); }

    // The view part's overrides.
    int AttachPage(int kind, const void* controller);
    void Retranslate();
    void Reskin();

    // Whether the next showing makes the General page active (true until the first one).
    static bool IsFirstActivation();
    static void ResetFirstActivation();

private:
    std::unique_ptr<CSettingsPropertySheet> m_sheet;
};

// Registers view 6 with the page factory.
void RegisterSettingsPage();
