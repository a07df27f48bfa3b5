/*
 * Answers the install model's questions by forwarding them to the main application control, the
 * back end's removability check and the registry; it holds no state, so one shared instance can
 * serve the process.
 */
#include "install_model/install_model_port.h"

#include "backend/zevr_install.h"
#include "baselib/lumcore/autogcom.h"
#include "registry/iregistry.h"
#include "shell/main_app_control.h"

std::u16string INSTALL_MODEL_PORT::TranslateText(const std::u16string& key)
{
    return CMainAppControl::TranslateText(key);
}

bool INSTALL_MODEL_PORT::IsRemovableItem(const std::u16string& removalKey)
{
    return ZEVR_IsRemovableItem(WSTRING(removalKey.c_str()));
}

uint32_t INSTALL_MODEL_PORT::ReadUserSetting(const char16_t* name, uint32_t def)
{
    AUTOGCOM<IREGISTRY> registry;
    if (!registry)
        return def;
    std::u16string key =
        CMainAppControl::GetConfigString("registry", "regpath_settings", u"Software\\Quorvex\\Pellora\\");
    // The default path ends in a backslash, and the loop strips all trailing ones: "A\B\\" is
    // looked up as "A\B". The empty() test keeps back() from being called on an empty string.
    while (!key.empty() && key.back() == u'\\')
        key.pop_back();
    DWORD value = 0;
    if (!registry->GetDWORD(key.c_str(), name, &value))
        return def;
    return value;
}

int INSTALL_MODEL_PORT::ShowQuestionMessage(const std::u16string& caption, const std::u16string& text)
{
    // The skinned question box; without a window to own it the answer is its first button, No, so
    // nothing is removed unasked.
    return CMainAppControl::ShowQuestionMessage(caption, text);
}

INSTALL_MODEL_PORT& INSTALL_MODEL_PORT::Default()
{
    static INSTALL_MODEL_PORT port;
    return port;
}
