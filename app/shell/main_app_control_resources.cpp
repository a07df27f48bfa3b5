// Translations of the texts the program declares as string resources.
#include "shell/main_app_control.h"

#include "ui/menu.h"

const char16_t* CMainAppControl::TranslateTextById(uint32_t id, int unused)
{
    CString text;
    AfxLoadString(id, text);
    return TranslateText(text.c_str(), unused);
}
