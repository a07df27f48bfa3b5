/*
 * Runs the licence popup: a language choice starts a load, a worker thread reads the file and
 * stores its text, and an event brings the UI thread back to show it. StartLoad disables the
 * buttons and OnEulaAnswer enables them again, so a load has to end in that event. The two threads
 * share the file name, the text and the loading flag, all under mLock. Link handling at the end is
 * separate and touches none of this state.
 */
#include "pages/popups/eula_control.h"

#include <filesystem>
#include <fstream>

#include "baselib/debugtools/debug_logger.h"
#include "pages/popups/popup_port.h"

namespace
{
// The licence file names come from the language packs, which refuse any name
// that is not a plain file name; a name past this length is not read.
constexpr size_t kMaxFileName = 259;

bool StartsWithHttp(const std::u16string& text)
{
    if (text.size() < 4)
        return false;
    const char* http = "http";
    for (size_t i = 0; i < 4; ++i)
    {
        char16_t c = text[i];
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c - u'A' + u'a');
        if (c != char16_t(http[i]))
            return false;
    }
    return true;
}

bool HasPrefixNoCase(const std::u16string& text, const std::u16string& prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
    {
        char16_t c = text[i];
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c - u'A' + u'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}
} // namespace

PopupEulaControl::PopupEulaControl(IView* view, int mode) : CPageControl(view), mMode(mode) {}

// The worker uses this object's members, and destroying a std::thread that is still joinable ends
// the process, so the join has to come before the members go.
PopupEulaControl::~PopupEulaControl()
{
    WaitForLoader();
}

// The thread is moved out under the lock but joined without it: the worker takes mLock itself, and
// joining with the lock held could leave both waiting for each other. A second call finds nothing
// joinable and returns at once.
void PopupEulaControl::WaitForLoader()
{
    std::thread loader;
    {
        std::lock_guard guard(mLock);
        loader = std::move(mLoader);
    }
    if (loader.joinable())
        loader.join();
}

void PopupEulaControl::RegisterItemIDs()
{
    AddItemIDPair(kDenyId, ItemDeny);
    AddItemIDPair(kAcceptId, ItemAccept);
    AddItemIDPair(kLanguageId, ItemLanguage);
    AddItemIDPair(kTextId, ItemText);
    AddItemIDPair(kBusyId, ItemBusy);
}

void PopupEulaControl::OnViewCreated()
{
    IView* view = GetView();
    POPUP_PORT& port = GetPopupPort();
    const int language = GetUIItemID(ItemLanguage);
    view->ClearMenu(language);
    for (const LANGUAGE_CHOICE& choice : port.GetLanguages())
    {
        LANGUAGE_MENU_ITEM item;
        item.caption = choice.name;
        item.commandId = choice.lcid;
        item.checked = choice.active;
        item.flags = 1;
        item.licenceFile = choice.licenceFile;
        // The language already in use is loaded without a click; if no choice is active, no load
        // starts here.
        if (choice.active)
            StartLoad(choice.licenceFile);
        view->AddMenuItem(language, &item);
    }
    view->ResetMenuSelection(language);
    // The read-only view needs no answer, so the button that ends the view with 0 becomes Close.
    if (mMode == 1)
    {
        view->ShowItem(GetUIItemID(ItemAccept), false);
        view->ShowItem(language, false);
        view->SetItemText(GetUIItemID(ItemDeny), port.TranslateText(u"Close"));
    }
}

void PopupEulaControl::StartLoad(const std::u16string& file)
{
    IView* view = GetView();
    view->ShowBusyIndicator();
    view->EnableItem(GetUIItemID(ItemAccept), false);
    view->EnableItem(GetUIItemID(ItemDeny), false);
    std::lock_guard guard(mLock);
    mLicenceFile = file;
    if (mLoading)
        return; // the running worker reads the new name before it ends
    // Assigning to a std::thread that is still joinable ends the process, so the finished one is
    // joined first. Holding the lock is no problem here, as that worker has already released it
    // for the last time.
    if (mLoader.joinable())
        mLoader.join(); // ended: it cleared mLoading as its last step
    mLoading = true;
    mLoader = std::thread([this] { LoaderMain(); });
}

// The file is read without the lock, so the UI thread can store another name meanwhile. The name
// is then compared under the lock: with A being read and B chosen, the names differ and the loop
// runs again for B, whose text replaces A's.
void PopupEulaControl::LoaderMain()
{
    POPUP_PORT& port = GetPopupPort();
    std::u16string file;
    {
        std::lock_guard guard(mLock);
        file = mLicenceFile;
    }
    for (;;)
    {
        std::u16string text;
        if (!file.empty() && file.size() <= kMaxFileName)
        {
            const std::u16string path16 = port.GetLicencePath(file);
            std::ifstream in(std::filesystem::path(path16), std::ios::binary);
            if (in)
            {
                in.seekg(0, std::ios::end);
                const std::streamoff length = in.tellg();
                in.seekg(0, std::ios::beg);
                std::string bytes(size_t(length > 0 ? length : 0), '\0');
                in.read(bytes.data(), std::streamsize(bytes.size()));
                // A short read gives no text. If tellg fails, length is -1 while gcount is 0, so
                // that case is dropped too.
                if (in.gcount() == length)
                    text = FillHelpUrl(WidenBytes(bytes), port.GetHelpUrl());
            }
            else
            {
                DebugLog({"main", 2, __FILE__}, "Licence file not found: %ls", path16.c_str());
            }
        }
        std::lock_guard guard(mLock);
        // An empty text, from a refused name, a failed read or an empty file, does not set
        // mHasText.
        if (!text.empty())
        {
            mLoadedText = std::move(text);
            mHasText = true;
        }
        if (mLicenceFile == file)
            break;
        file = mLicenceFile; // a language chosen meanwhile: load that one too
    }
    port.ClearTranslationCache();
    // Fired whether or not a text was read, because the handler is what enables the buttons again.
    // The translation cache is cleared before it, since the handler translates the captions anew.
    port.FireEvent(ZEV_EVENT_EULA_ANSWER, 0);
    std::lock_guard guard(mLock);
    mLoading = false;
}

std::u16string PopupEulaControl::FillHelpUrl(std::u16string text, const std::u16string& address)
{
    static constexpr std::u16string_view kVariable = u"%help_url%";
    std::u16string escaped;
    for (char16_t c : address)
    {
        // These three characters are RTF syntax, so they need a backslash to be shown as
        // themselves.
        if (c == u'\\' || c == u'{' || c == u'}')
            escaped += u'\\';
        if (c < 0x80)
        {
            escaped += c;
            continue;
        }
        // RTF names a character beyond ASCII by its signed 16-bit number.
        for (char digit : "\\u" + std::to_string(int(int16_t(c))) + "?")
            escaped += char16_t(digit);
    }
    // The search goes on behind the inserted address, so an address that itself contains the
    // variable cannot make the loop endless. An empty address just removes the variable.
    for (size_t at = text.find(kVariable); at != std::u16string::npos;
         at = text.find(kVariable, at + escaped.size()))
        text.replace(at, kVariable.size(), escaped);
    return text;
}

// The cast to unsigned char keeps bytes from 0x80 up from being sign-extended: 0xE9 becomes
// 0x00E9, not 0xFFE9.
std::u16string PopupEulaControl::WidenBytes(const std::string& bytes)
{
    std::u16string out;
    out.reserve(bytes.size());
    for (char c : bytes)
        out.push_back(char16_t(static_cast<unsigned char>(c)));
    return out;
}

void PopupEulaControl::OnEulaAnswer()
{
    IView* view = GetView();
    POPUP_PORT& port = GetPopupPort();
    std::u16string text;
    bool hasText = false;
    {
        std::lock_guard guard(mLock);
        hasText = mHasText;
        // Text and flag are taken together under the lock, so a further event without a new text
        // leaves the view's text alone.
        mHasText = false;
        text = std::move(mLoadedText);
        mLoadedText.clear();
    }
    if (hasText)
        view->SetItemText(GetUIItemID(ItemText), text);
    // In mode 1 Accept stays hidden and Deny keeps its Close caption; the lines after this block
    // serve both modes.
    if (mMode == 0)
    {
        view->SetItemText(GetUIItemID(ItemAccept), port.TranslateText(u"Accept"));
        view->SetItemText(GetUIItemID(ItemDeny), port.TranslateText(u"Exit"));
        view->EnableItem(GetUIItemID(ItemAccept), true);
    }
    view->HideBusyIndicator();
    view->EnableItem(GetUIItemID(ItemDeny), true);
}

void PopupEulaControl::OnCommand(int itemId, int code)
{
    switch (GetCtrlItemID(itemId))
    {
    case ItemDeny:
        GetView()->EndView(0);
        break;
    case ItemAccept:
        GetView()->EndView(1);
        break;
    // For the menu, code carries the chosen item's commandId, which is the language's lcid.
    case ItemLanguage:
        ChooseLanguage(code);
        break;
    default:
        ASSERT_AS(false, "0");
        break;
    }
}

void PopupEulaControl::ChooseLanguage(int lcid)
{
    POPUP_PORT& port = GetPopupPort();
    port.SetLanguage(lcid);
    const int language = GetUIItemID(ItemLanguage);
    for (const LANGUAGE_CHOICE& choice : port.GetLanguages())
    {
        LANGUAGE_MENU_ITEM item;
        item.caption = choice.name;
        item.commandId = choice.lcid;
        // Checked by comparing with the chosen lcid instead of reading choice.active. All items
        // are updated, so the language chosen before loses its mark.
        item.checked = choice.lcid == lcid;
        item.flags = 1;
        item.licenceFile = choice.licenceFile;
        if (item.checked)
            StartLoad(choice.licenceFile);
        GetView()->UpdateMenuItem(language, &item);
    }
}

// The first test drops short or unrelated text; the second asks for the full scheme, so "httpfoo"
// passes the first and is refused by the second.
std::u16string PopupEulaControl::LinkUrl(const std::u16string& text)
{
    if (text.size() <= 4 || !StartsWithHttp(text))
        return {};
    // Only web addresses go to the browser.
    if (!HasPrefixNoCase(text, u"http://") && !HasPrefixNoCase(text, u"https://"))
        return {};
    return text;
}

void PopupEulaControl::OpenUrl(int, std::u16string url, bool, bool openExternal)
{
    if (url.empty())
        return;
    POPUP_PORT& port = GetPopupPort();
    // At the first start the licence comes before the side bar: a stored link
    // would wait for an opener that is not there, so the browser is asked here.
    if (!port.HasLinkOpener())
    {
        port.OpenInBrowser(url);
        return;
    }
    // The event carries just a number, so the address is stored before it is fired.
    port.SetUrlToOpen(url);
    port.FireEvent(ZEV_EVENT_OPEN_URL, openExternal ? 0 : 2);
}
