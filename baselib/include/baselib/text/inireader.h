// IniReader: the key-value text files of the language packs ("info.ini",
// "i18n/Dictionary.lang", "branding.ini").
//
// The text is UTF-16 LE with its byte-order mark; lines end at CR (CR LF in the
// files). "[name]" makes a section current ("[name:target]" also copies the
// section's keys under target, "[]" returns to the default section); ";", "//"
// and "#" start comment lines. A line is split at its middle "=" when it has an
// odd number of them, and skipped otherwise. Keys and values may be quoted
// (the text between the first and the last double quote) and carry the escapes
// \n \t \r \b \" \\. A value may refer to a key with "${name}" (same section)
// or "${section/name}". Keys live in one ordered map as "<section>/<key>", the
// default section's as "/<key>".
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "baselib/path.h"

class IniReader
{
public:
    // Expanded values are cut at this many characters, and a value stops
    // expanding after this many references: a downloaded file must not be
    // able to make a value grow without end.
    static constexpr size_t MAX_EXPANDED_LENGTH = 65536;
    static constexpr int MAX_REFERENCES = 1024;
    // A whole text is bounded too: what its references insert and its section
    // copies add may reach this many characters per character of the text,
    // plus a base, never more than the total. A text that asks for more is
    // refused, so memory and time stay linear in the text's length.
    static constexpr size_t MAX_ADDED_PER_CHARACTER = 8;
    static constexpr size_t MAX_ADDED_BASE = size_t(1) << 20;
    static constexpr size_t MAX_ADDED_TOTAL = size_t(16) << 20;

    // Without case sensitivity section names and keys are stored and looked up
    // in lower case; values never change case.
    explicit IniReader(bool caseSensitive);

    // Reads a whole file and parses it; false when it cannot be read or the
    // text has no byte-order mark.
    bool LoadFile(const PATH& path);
    // Reads innerPath of the zip archive at archivePath through the framework's
    // root factory. False when any step fails or innerPath would leave the
    // archive (absolute, "..").
    bool LoadFromArchive(const PATH& archivePath, const std::u16string& innerPath);
    // False without the byte-order mark (also for fewer than 2 bytes), and for
    // a text whose expansion passes its bound: then nothing is kept (the
    // reader is cleared).
    bool Parse(const uint8_t* bytes, size_t count);

    std::u16string GetString(const std::u16string& key, const std::u16string& def) const;
    // Hexadecimal digits ("809" is 2057; "0x" accepted); the default when the
    // value is missing or empty, 0 when it does not start with a digit.
    int GetInt(const std::u16string& key, int def) const;
    double GetDouble(const std::u16string& key, double def) const;
    // Expands the references of value, then stores it under fullKey.
    void SetValue(const std::u16string& fullKey, const std::u16string& value);

    bool HasKey(const std::u16string& key) const;
    bool HasSection(const std::u16string& name) const;
    void Clear();

    // Every full key with its value, in key order.
    const std::map<std::u16string, std::u16string>& GetValues() const { return mValues; }
    const std::vector<std::u16string>& GetSections() const { return mSections; }

private:
    std::u16string Fold(const std::u16string& text) const;
    void ParseSectionHeader(const std::u16string& header);
    void ParseLine(const std::u16string& line);
    std::u16string Expand(const std::u16string& prefix, const std::u16string& value);

    bool mCaseSensitive;
    std::u16string mPrefix;
    std::vector<std::u16string> mSections;
    std::set<std::u16string> mSectionNames;
    std::map<std::u16string, std::u16string> mValues;
    // What references and copies may still add during Parse (unbounded outside).
    size_t mAddedBudget = SIZE_MAX;
    bool mOverBudget = false;
};
