#include "controls/accessible_names.h"

#include "controls/pellora_button.h"
#include "controls/pellora_label.h"
#include "controls/pellora_menu_button.h"
#include "shell/main_app_control.h"
#include "skin/pellora_text_renderer.h"
#include "ui/accessible.h"

namespace
{
std::u16string TranslatedKeys(const std::u16string& text)
{
    if (text.find(u"{:") == std::u16string::npos)
        return text;
    const char16_t* translated = CMainAppControl::TranslateText(text.c_str());
    return translated != nullptr ? std::u16string(translated) : text;
}

// What a renderer draws for the text: its own translation once it drew this text.
const std::u16string* Drawn(const CPelloraTextRenderer* renderer, const std::u16string& text)
{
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
