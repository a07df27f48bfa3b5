// INSTALL_MODEL_PORT: what the install model asks of the shell around it
// (translations, user settings, the question box) and of the back end's
// removability rule, behind one interface so tests can script the answers.
#pragma once

#include <cstdint>
#include <string>

class INSTALL_MODEL_PORT
{
public:
    // The answer of ShowQuestionMessage for Yes.
    static constexpr int QUESTION_YES = 4;

    virtual ~INSTALL_MODEL_PORT() = default;

    // CMainAppControl::TranslateText.
    virtual std::u16string TranslateText(const std::u16string& key);
    // ZEVR_IsRemovableItem.
    virtual bool IsRemovableItem(const std::u16string& removalKey);
    // A DWORD of the user's settings key (configuration "registry"/
    // "regpath_settings"); def when it is missing or the registry is absent.
    virtual uint32_t ReadUserSetting(const char16_t* name, uint32_t def);
    // A Yes/No question; QUESTION_YES for Yes. Without a window layer that
    // shows the box the answer is No, so nothing is removed unasked.
    virtual int ShowQuestionMessage(const std::u16string& caption, const std::u16string& text);

    // The process's default port.
    static INSTALL_MODEL_PORT& Default();
};
