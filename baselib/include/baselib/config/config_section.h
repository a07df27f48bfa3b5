#pragma once
// CONFIG_SECTION: named values and named sub-sections with typed accessors.
// Every typed accessor is built once here on two primitive forms, text
// (GetString/SetString) and 32-bit number (GetDWORD/SetDWORD); an
// implementation supplies the primitives. Results mean found or done.
#include <cstdint>
#include <set>
#include <utility>

#include "baselib/buffers/string_tmpl.h"
#include "baselib/datetime/datetime.h"

// A coordinate as two fixed-point numbers with 23 fraction bits.
using CONFIG_COORDINATE = std::pair<int32_t, int32_t>;

class CONFIG_SECTION
{
public:
    virtual ~CONFIG_SECTION() = default;

    // Names of the section's values, of its sub-sections.
    virtual void EnumValues(std::set<WSTRING>& names) = 0;
    virtual void EnumSections(std::set<WSTRING>& names) = 0;
    // The sub-section of that name, made when create is set; else null.
    virtual CONFIG_SECTION* GetSection(const WSTRING& name, bool create) = 0;

    // --- typed reads; out values are untouched on failure -------------------
    // Text with each character cut to its low 8 bits.
    virtual bool GetCString(const WSTRING& key, CSTRING& out);
    // GetInt64 taken as milliseconds.
    virtual bool GetTimeSpan(const WSTRING& key, TIMESPANTYPE& out);
    virtual bool GetInt64(const WSTRING& key, int64_t& out);
    virtual bool GetUInt64(const WSTRING& key, uint64_t& out);
    // "<date>|<time>": the date as "2009.05.17.", the time as "08:30:00.000".
    virtual bool GetDateTime(const WSTRING& key, DATETIMETYPE& out);
    // "08:30:00.000"; an empty text fails.
    virtual bool GetTime(const WSTRING& key, TIMETYPE& out);
    // "2009.05.17."; an empty text fails.
    virtual bool GetDate(const WSTRING& key, DATETYPE& out);
    // "a,b": b x 2^23 into first, a x 2^23 into second, rounded half away from
    // zero; fails for fewer than two numbers or numbers out of range.
    virtual bool GetCoordinate(const WSTRING& key, CONFIG_COORDINATE& out);
    virtual bool GetDouble(const WSTRING& key, double& out);
    // GetDWORD: true for any non-zero number.
    virtual bool GetBool(const WSTRING& key, bool& value);
    virtual bool GetInt(const WSTRING& key, int& value);
    // This version reads text: "x" and up to nine or "0x" and up to eight
    // hexadecimal digits (at most 10 characters; "0x" alone is 0), or a
    // decimal number that is the whole text.
    virtual bool GetDWORD(const WSTRING& key, uint32_t& out);
    virtual bool GetString(const WSTRING& key, WSTRING& out) = 0;

    // --- typed writes ----------------------------------------------------------
    virtual bool SetCString(const WSTRING& key, const CSTRING& value);
    virtual bool SetTimeSpan(const WSTRING& key, const TIMESPANTYPE& value);
    virtual bool SetInt64(const WSTRING& key, int64_t value);   // "%lld"
    virtual bool SetUInt64(const WSTRING& key, uint64_t value); // "%llu"
    virtual bool SetDateTime(const WSTRING& key, const DATETIMETYPE& value);
    virtual bool SetTime(const WSTRING& key, const TIMETYPE& value);
    virtual bool SetDate(const WSTRING& key, const DATETYPE& value);
    // "%f,%f" of (second / 2^23, first / 2^23).
    virtual bool SetCoordinate(const WSTRING& key, const CONFIG_COORDINATE& value);
    virtual bool SetDouble(const WSTRING& key, double value); // "%f"
    virtual bool SetBool(const WSTRING& key, bool value);     // SetDWORD of 0 or 1
    virtual bool SetInt(const WSTRING& key, int value);       // text, "%d"
    // This version writes the text of "%d".
    virtual bool SetDWORD(const WSTRING& key, uint32_t value);
    virtual bool SetString(const WSTRING& key, const WSTRING& value) = 0;
    virtual bool DeleteValue(const WSTRING& key) = 0;

    // The text rule of GetDWORD, for implementations that keep numbers as text.
    static bool ParseDWORD(const WSTRING& text, uint32_t& out);
};
