// PopupEulaControl, the licence popup's controller: the language menu from the
// language packs, the chosen language's licence read on a worker thread, the
// answer (Accept 1, Deny/Exit/Close 0) and the licence's links.
//
// Mode 0 is the agreement at start (Accept and Exit once the text is in),
// mode 1 the read-only view (one Close button). The worker only reads the file
// and fires ZEV_EVENT_EULA_ANSWER; the text reaches the view on the UI thread
// when that event is handled, so the worker never touches a window. The
// destructor waits for a running worker. A link goes to the side bar's opener,
// or straight to the browser while there is no side bar (the first start).
#pragma once

#include <mutex>
#include <string>
#include <thread>

#include "pages/framework/page_control.h"

// The language menu's item: the page menu item with its check mark and the
// pack's licence file.
struct LANGUAGE_MENU_ITEM : PAGE_MENU_ITEM
{
    bool checked = false;
    std::u16string licenceFile;
};

class PopupEulaControl : public CPageControl
{
public:
    enum Item
    {
        ItemDeny = 0,
        ItemAccept = 1,
        ItemLanguage = 2,
        ItemText = 3,
        ItemBusy = 4,
    };
    static constexpr int kDenyId = 1241;
    static constexpr int kAcceptId = 1240;
    static constexpr int kLanguageId = 1052;
    static constexpr int kTextId = 1239;
    static constexpr int kBusyId = 1249;

    PopupEulaControl(IView* view, int mode);
    ~PopupEulaControl() override;

    void RegisterItemIDs() override;
    void OnViewCreated() override;
    void OnCommand(int itemId, int code) override;
    void OpenUrl(int itemId, std::u16string url, bool endView, bool openExternal) override;
    void OnEulaAnswer() override;

    // The URL of a link's text as the rich edit gave it, or empty when the
    // link is to be ignored (4 characters or fewer, not a web address).
    static std::u16string LinkUrl(const std::u16string& text);
    // The bytes of a licence file, each widened to one character as it stands.
    static std::u16string WidenBytes(const std::string& bytes);
    // The licence text with each "%help_url%" replaced by the address (as RTF text): the texts link the
    // service's help page, which the embedded service serves on a port of its own at every start.
    static std::u16string FillHelpUrl(std::u16string text, const std::u16string& address);

    int GetMode() const { return mMode; }
    // Waits for the running worker (tests).
    void WaitForLoader();

private:
    void StartLoad(const std::u16string& file);
    void LoaderMain();
    void ChooseLanguage(int lcid);

    int mMode = 0;
    std::mutex mLock; // guards what follows
    std::thread mLoader;
    bool mLoading = false;
    std::u16string mLicenceFile;
    std::u16string mLoadedText;
    bool mHasText = false;
};
