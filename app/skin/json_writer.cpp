// The document written back as the other system's text file: members in their
// order, reals that read back unchanged, CR LF line ends.
#include "skin/json_parser.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "win32/utf8.h"

namespace json
{

namespace
{
// Bytes from 0x80 up pass through unchanged, so UTF-8 text survives. Escaping line feeds here also
// means that the CR LF step in Write meets only those of the layout and can't alter a string
// value.
void WriteQuoted(std::string& out, const std::string& text)
{
    out += '"';
    for (char c : text)
    {
        // Plain char may be signed: a byte such as 0xC3 would then count as negative and fall
        // below 0x20. As unsigned it is 195 and is copied.
        const auto u = static_cast<unsigned char>(c);
        switch (c)
        {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (u < 0x20)
            {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", u);
                out += escape;
            }
            else
            {
                out += c;
            }
        }
    }
    out += '"';
}

void WriteReal(std::string& out, double value)
{
    if (!std::isfinite(value))
    {
        // JSON has no infinity; the nearest value that reads back as a real.
        out += value != value ? "0.0" : (value > 0 ? "1.7976931348623157e308" : "-1.7976931348623157e308");
        return;
    }
    // The shortest form of a finite double takes at most 24 characters, so the conversion can't
    // run out of room.
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    // A real 5 comes out as "5" and would read back as an integer, so it becomes "5.0"; 1e+22
    // already has an exponent and stays as it is.
    if (text.find_first_of(".e") == std::string::npos)
        text += ".0";
    out += text;
}

// Declared ahead because WriteElement and WriteMembers call each other, one indent deeper for each
// nested object.
void WriteMembers(std::string& out, const JsonMemberMap& map, int indent);

void WriteElement(std::string& out, const JsonValue& value, int type, int i, int indent)
{
    switch (type)
    {
    case JSON_BOOLEAN:
        out += value.GetBool(i) == 1 ? "true" : "false";
        break;
    case JSON_INTEGER:
        out += std::to_string(value.GetInt(i));
        break;
    case JSON_REAL:
        WriteReal(out, value.GetReal(i));
        break;
    case JSON_STRING:
        WriteQuoted(out, value.GetString(i));
        break;
    case JSON_OBJECT:
        out += "{\n";
        WriteMembers(out, *value.GetObject(i), indent + 1);
        // WriteMembers ends with a line feed, so the brace starts a fresh line, level with the
        // name the object belongs to.
        out.append(std::size_t(indent), '\t');
        out += '}';
        break;
    default:
        break;
    }
}

void WriteMembers(std::string& out, const JsonMemberMap& map, int indent)
{
    bool first = true;
    for (const auto& [name, value] : map)
    {
        if (!first)
            out += ",\n";
        first = false;
        out.append(std::size_t(indent), '\t');
        WriteQuoted(out, name);
        out += " : ";
        const int count = value.Count();
        // Tested before GetType is called, since that raises an assertion report for a value
        // without any element.
        if (count == 0)
        {
            out += "null";
            continue;
        }
        const int type = value.GetType();
        // A single element is written bare: an array [5] is saved as 5, and both are held as the
        // same one-element list.
        if (count == 1)
        {
            WriteElement(out, value, type, 0, indent);
            continue;
        }
        out += " [ ";
        for (int k = 0; k < count; ++k)
        {
            if (k)
                out += ", ";
            WriteElement(out, value, type, k, indent);
        }
        out += " ] ";
    }
    out += '\n';
}
} // namespace

std::string JsonDocument::Write() const
{
    std::string text = "{\n";
    if (m_root)
        WriteMembers(text, *m_root, 1);
    else
        text += '\n';
    text += "\n}\n";
    // Written as a text file on the other system: every line feed becomes CR LF.
    std::string bytes;
    bytes.reserve(text.size() + text.size() / 8);
    for (char c : text)
    {
        if (c == '\n')
            bytes += '\r';
        bytes += c;
    }
    return bytes;
}

// Narrow names are the system's own bytes; wide ones are converted to them (UTF-8).
int JsonDocument::Save(const std::string& path) const
{
    return WriteFile(path);
}

int JsonDocument::SaveW(const std::u16string& path) const
{
    return WriteFile(utf::ToUtf8(path.data(), path.size()));
}

int JsonDocument::WriteFile(const std::string& path) const
{
    std::ofstream out(NativePath(path), std::ios::binary | std::ios::trunc);
    if (!out)
        return 1;
    const std::string bytes = Write();
    out.write(bytes.data(), std::streamsize(bytes.size()));
    // Flushing before the state is tested brings out a write error that would otherwise surface
    // only in the destructor, after the result is fixed.
    out.flush();
    return out ? 0 : 1;
}

} // namespace json
