/*
 * Composes translated sentences for system updates and for a count of countries. Two of the
 * methods remember values in variables shared by the whole process: a call that supplies values
 * replaces the remembered ones, and a later call can ask for the same text without knowing them.
 */
#include "shell/text_builder.h"

#include "baselib/debugtools/assert.h"
#include "baselib/text/format.h"
#include "shell/main_app_control.h"

namespace
{
int g_rememberedKind = 3;
int g_rememberedSpaceCase = 2;
int g_rememberedCount = 0;
std::u16string g_rememberedCountry;
} // namespace

std::u16string TextBuilder::GetRootSwUpdateText(bool useRemembered, int kind, int spaceCase)
{
    // With useRemembered the other two arguments are ignored: after (false, 0, 1), a call with
    // (true, 5, 5) again names the OS and the lack of space on the device.
    if (useRemembered)
    {
        kind = g_rememberedKind;
        spaceCase = g_rememberedSpaceCase;
    }
    else
    {
        g_rememberedKind = kind;
        g_rememberedSpaceCase = spaceCase;
    }
    const char16_t* name = CMainAppControl::TranslateText(kind == 0   ? u"OS"
                                                          : kind == 1 ? u"Quenlo"
                                                                      : u"system files");
    // A translated text is a format only through the type-safe formatter.
    char16_t buffer[400];
    FormatToBuffer(buffer, std::size(buffer),
                   CMainAppControl::TranslateText(u"Some important system file (%s) has to be updated."),
                   name);
    std::u16string text = buffer;
    // Each of the three sentences brings its own leading newline, so it starts on a new line after
    // the first sentence.
    if (spaceCase == 0)
        text += CMainAppControl::TranslateText(u"\nHowever you don't have enough space on the "
                                               u"pendrive.\nPlease delete some content or use another "
                                               u"device.");
    else if (spaceCase == 1)
        text += CMainAppControl::TranslateText(
            u"\nHowever you don't have enough space on the device.\nPlease delete some content.");
    else
        text += CMainAppControl::TranslateText(u"\nDon't disconnect your device during the update process.");
    return text;
}

std::u16string TextBuilder::GetUpdateFinishedText()
{
    return CMainAppControl::TranslateText(u"The update process finished successfully.");
}

std::u16string TextBuilder::GetPostInstallInstruction()
{
    return CMainAppControl::TranslateText(u"ROOTSW_POSTINSTALL_INSTRUCTION");
}

std::u16string TextBuilder::GetCountriesText(int mode, int count, int number, const std::u16string& text)
{
    if (mode != 0)
    {
        if (mode == 2)
            CMainAppControl::TranslateText(u"Hungary");
        return std::u16string();
    }
    ASSERT(count == 2 || count == 0);
    // A count of 0 leaves the memory alone: after count 2 with number 5 and Norway it gives "5
    // countries of Norway" again. Before any count of 2 the number is 0 and the name empty.
    if (count == 2)
    {
        g_rememberedCount = number;
        g_rememberedCountry = text;
    }
    return FormatToStd(CMainAppControl::TranslateText(u"%d countries of %s"), g_rememberedCount,
                       g_rememberedCountry);
}
