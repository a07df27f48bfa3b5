// TextBuilder: the system-update texts of the install pages.
#pragma once

#include <string>

class TextBuilder
{
public:
    // kind 0 names the OS, 1 the sibling synchronisation tool, others the
    // system files; space case 0 the pendrive, 1 the device, others the
    // "don't disconnect" sentence. With useRemembered the values of the last
    // call without it are used (kind 3, space case 2 before any).
    static std::u16string GetRootSwUpdateText(bool useRemembered, int kind, int spaceCase);
    static std::u16string GetUpdateFinishedText();
    static std::u16string GetPostInstallInstruction();
    // Mode 0 only: with count 2 remembers number and text; "%d countries of %s"
    // with the remembered ones. Other modes give an empty text.
    static std::u16string GetCountriesText(int mode, int count, int number = 0,
                                           const std::u16string& text = u"");
};
