// The one table of the back end's configuration keys the program reads, with
// each key's type and default. Every read of a key uses the default given here.
#pragma once

#include <cstddef>

enum class CONFIG_TYPE
{
    Text,
    Bool,
    Int,
    Double,
};

struct CONFIG_KEY
{
    const char* section;
    const char* key;
    CONFIG_TYPE type;
    const char16_t* text; // the default of a text key
    double number;        // the default of a bool, int or double key
};

// All keys, section by section.
const CONFIG_KEY* GetConfigKeys(size_t& count);
// The entry of section/key, or null.
const CONFIG_KEY* FindConfigKey(const char* section, const char* key);

#include <string>

// A value read with the table's default (a key missing from the table is
// reported and read with an empty or zero default).
std::u16string ConfigString(const char* section, const char* key);
bool ConfigBool(const char* section, const char* key);
int ConfigInt(const char* section, const char* key);
double ConfigDouble(const char* section, const char* key);
