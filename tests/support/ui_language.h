// Test aid: the window tests' pictures in another language. With
// $QUORVEX_UI_LANGUAGE set to a pack's language id (1031 for German) a fixture
// that started the program's module switches to that pack and saves the
// pictures in a subfolder named by the id, beside the English ones.
// Texts a test compares with English then differ: such a run is for looking
// at the pictures.
#pragma once

#include <cstdlib>

#include "shell/localization.h"
#include "shell/main_app_control.h"
#include "ui_render.h"

namespace ui_test
{
// The language id asked for, 0 when none.
inline int UiLanguage()
{
    const char* id = std::getenv("QUORVEX_UI_LANGUAGE");
    return id != nullptr ? std::atoi(id) : 0;
}

// Once the module is up: the pack asked for becomes the active one, and the pictures go to its
// subfolder of the picture folder.
inline void ApplyUiLanguage()
{
    if (const int language = UiLanguage(); language != 0)
    {
        const QString folder = RenderDir() + QLatin1Char('/') + QString::number(language);
        ::setenv("QUORVEX_UI_RENDER_DIR", folder.toUtf8().constData(), 1);
        Localization::GetInstance().SetLanguage(language);
        CMainAppControl::OnLanguageChanged();
    }
}
// For a test that draws a window in a given pack: the pack is active while it lives, the one
// before it again afterwards.
class ScopedLanguage
{
public:
    explicit ScopedLanguage(int language) : mPrevious(Localization::GetInstance().GetLanguageId())
    {
        Switch(language);
    }
    ~ScopedLanguage() { Switch(mPrevious); }
    ScopedLanguage(const ScopedLanguage&) = delete;
    ScopedLanguage& operator=(const ScopedLanguage&) = delete;

private:
    static void Switch(int language)
    {
        Localization::GetInstance().SetLanguage(language);
        CMainAppControl::OnLanguageChanged();
    }
    int mPrevious;
};
} // namespace ui_test
