/*
 * Works out the text to report for a window. ShownText finds the text renderer by the window's
 * class, and Drawn decides whether what it last drew still belongs to the current text. If not,
 * the text is translated afresh, either as a whole or key by key.
 */
#include "controls/accessible_names.h"

#include "controls/pellora_button.h"
#include "controls/pellora_label.h"
#include "controls/pellora_menu_button.h"
#include "shell/main_app_control.h"
#include "skin/pellora_text_renderer.h"
#include "ui/accessible.h"

namespace
{
// Each "{:key:}" of the text translated where it stands (a name may put a key beside other text).
std::u16string TranslatedKeys(const std::u16string& text)
{
    std::u16string out;
    size_t at = 0;
    while (at < text.size())
    {
        const size_t open = text.find(u"{:", at);
        // The search starts after "{:" so that its colon cannot count as the start of ":}". In "A
        // {:k:} B" open is 2 and close is 5, so the scan goes on at 7.
        const size_t close = open == std::u16string::npos ? open : text.find(u":}", open + 2);
        // An opening mark without its end is copied as it stands, together with the rest.
        if (close == std::u16string::npos)
        {
            out += text.substr(at);
            break;
        }
        out += text.substr(at, open - at);
        const std::u16string key = text.substr(open, close + 2 - open);
        const char16_t* translated = CMainAppControl::TranslateText(key.c_str());
        // A key without a translation stays visible as the key itself.
        out += translated != nullptr ? std::u16string(translated) : key;
        at = close + 2;
    }
    return out;
}

// What a renderer draws for the text: its own translation once it drew this text.
const std::u16string* Drawn(const CPelloraTextRenderer* renderer, const std::u16string& text)
{
    // A caption changed since the last drawing fails this comparison, so an outdated translation
    // is not reported.
    return renderer != nullptr && !text.empty() && renderer->GetSourceText() == text &&
                   !renderer->GetDisplayText().empty()
               ? &renderer->GetDisplayText()
               : nullptr;
}

std::u16string ShownText(const CWnd& wnd, const std::u16string& text)
{
    const CPelloraTextRenderer* renderer = nullptr;
    bool always = false;
    if (const auto* button = dynamic_cast<const CPelloraButton*>(&wnd))
        renderer = button->GetTextRenderer();
    else if (const auto* menu = dynamic_cast<const CPelloraMenuButton*>(&wnd))
        renderer = menu->GetTextRenderer();
    else if (const auto* label = dynamic_cast<const CPelloraLabel*>(&wnd))
    {
        renderer = label->GetTextRenderer();
        // In the other modes the label's whole text is looked up, not just its marked keys.
        always = label->GetTextMode() != CPelloraTextRenderer::kTranslateKeys;
    }
    if (const std::u16string* drawn = Drawn(renderer, text))
        return *drawn;
    if (always && !text.empty())
    {
        const char16_t* translated = CMainAppControl::TranslateText(text.c_str());
        return translated != nullptr ? std::u16string(translated) : text;
    }
    return TranslatedKeys(text);
}
} // namespace

void InstallAccessibleNames()
{
    ui_access::SetTextHook(&ShownText);
}
