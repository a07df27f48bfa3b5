#include "install_model/install_model_port.h"

#include "backend/zevr_install.h"
#include "baselib/lumcore/autogcom.h"
#include "baselib/platform/platform.h"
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
    while (!key.empty() && key.back() == u'\\')
        key.pop_back();
    DWORD value = 0;
    if (!registry->GetDWORD(key.c_str(), name, &value))
        return def;
    return value;
}

int INSTALL_MODEL_PORT::ShowQuestionMessage(const std::u16string& caption, const std::u16string& text)
{
    // Without a box on screen the platform answers OK, which is not Yes.
    int answer = PlatformMessageBox(text.c_str(), caption.c_str(), MB_YESNO | MB_ICONQUESTION);
    return answer == IDYES ? QUESTION_YES : 0;
}

INSTALL_MODEL_PORT& INSTALL_MODEL_PORT::Default()
{
    static INSTALL_MODEL_PORT port;
    return port;
}
