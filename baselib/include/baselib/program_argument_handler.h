// PROGRAM_ARGUMENT_HANDLER: splits a C-style argument vector into named
// options and positional parameters.
//
// The command line is "program -name[=value] ... parameter ...": every option
// comes before the first parameter. An option without "=" has an empty value,
// the first "=" splits name from value ("-a=b=c" is a with "b=c"), and a later
// option of the same name replaces the earlier value. Entries are narrow texts
// taken as they are (no code page).
#pragma once

#include <map>
#include <vector>

#include "baselib/buffers/string_tmpl.h"

class PROGRAM_ARGUMENT_HANDLER
{
public:
    // Reads argv[1] .. argv[argc - 1] (argv[0] is the program) in place of any
    // earlier parse. False, with a report, for an empty option ("-"), an
    // option whose name is empty ("-=x"), an option after a parameter, a null
    // entry, a negative count or a null vector; what was read before the fault
    // stays, and the parameter places after it stay empty.
    bool Parse(int argc, const char* const* argv);

    // --- Options (a null or empty name is never given) ---------------------
    bool HasOption(const char* name) const;
    // False, and value untouched, when the option was not given.
    bool GetOption(const char* name, CSTRING& value) const;
    // False, and value untouched, when missing or not wholly a decimal 32-bit number.
    bool GetOptionInt(const char* name, int& value) const;
    // The value with each byte widened to one UTF-16 unit.
    bool GetOptionWide(const char* name, WSTRING& value) const;

    // --- Positional parameters, in command-line order ----------------------
    int GetParameterCount() const;
    // An index outside [0, count) is reported and gives an empty text.
    CSTRING GetParameter(int index) const;

private:
    const CSTRING* FindOption(const char* name) const;

    std::map<CSTRING, CSTRING> mOptions;
    std::vector<CSTRING> mParameters;
};
