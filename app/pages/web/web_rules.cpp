/*
 * Takes addresses and page text apart as plain strings, giving the answers the shop pages need:
 * execution ids, nicks, cookie addresses, allowed hosts and local paths. The functions keep no
 * state and load nothing, so they can be called in any order. Text that does not fit yields an
 * empty string, 0 or false instead of an exception. Schemes and hosts are returned in lower case,
 * and HostAllowed folds both sides itself.
 */
#include "pages/web/web_rules.h"

#include <string_view>

#include "baselib/buffers/string_tmpl.h"

namespace web_rules
{
namespace
{
// Folds ASCII letters only, so the result does not depend on the system's language settings.
char16_t Lower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
}

std::u16string LowerText(std::u16string_view text)
{
    std::u16string out(text);
    for (char16_t& c : out)
        c = Lower(c);
    return out;
}

int HexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    c = Lower(c);
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    return -1;
}

// The authority of an address: after "://", up to the first "/", "?" or "#".
std::u16string_view AuthorityOf(const std::u16string& url)
{
    const size_t start = url.find(u"://");
    if (start == std::u16string::npos)
        return {};
    const std::u16string_view rest = std::u16string_view(url).substr(start + 3);
    // When no delimiter follows, find_first_of returns npos and the whole rest is the authority.
    return rest.substr(0, rest.find_first_of(u"/?#"));
}
} // namespace

std::u16string AddExecutionId(const std::u16string& url, int id)
{
    const size_t question = url.find(u'?');
    const char16_t joiner = question == std::u16string::npos || question == 0 ? u'?' : u'&';
    std::u16string out = url;
    out += joiner;
    out += kExecutionIdName;
    out += u'=';
    for (char c : std::to_string(id))
        out += char16_t(c);
    return out;
}

int GetExecutionId(const std::u16string& url)
{
    const std::u16string name = std::u16string(kExecutionIdName) + u"=";
    // The last whole parameter (right after "?" or "&") counts: the view appends its own to an address
    // that may carry one already.
    size_t at = url.rfind(name);
    // A hit inside a longer name, preceded by neither "?" nor "&", is skipped and the search goes
    // on to the left. A hit at 0 has to end the loop, since at - 1 would wrap round and start
    // again from the end.
    while (at != std::u16string::npos && (at == 0 || (url[at - 1] != u'?' && url[at - 1] != u'&')))
        at = at == 0 ? std::u16string::npos : url.rfind(name, at - 1);
    if (at == std::u16string::npos)
        return 0;
    long long value = 0;
    size_t i = at + name.size();
    const size_t first = i;
    for (; i < url.size() && url[i] >= u'0' && url[i] <= u'9'; ++i)
    {
        value = value * 10 + (url[i] - u'0');
        // Testing after each digit keeps the value far below the limit of long long however many
        // digits follow. A number above the int range counts as no id.
        if (value > 0x7FFFFFFF)
            return 0;
    }
    // The digits must fill the whole value: "=12&" gives 12, while "=" and "=12x" give 0, the same
    // answer as no parameter.
    if (i == first || (i < url.size() && url[i] != u'&' && url[i] != u'#'))
        return 0;
    return int(value);
}

std::u16string ExtractTempNick(const std::u16string& url)
{
    static constexpr std::u16string_view marker = u"tempNick=";
    const size_t at = url.find(marker);
    if (at == std::u16string::npos)
        return {};
    // The value runs to the next "&" or the end and is returned undecoded. IsPlainNick refuses a
    // "%" or "#" left in it.
    const size_t start = at + marker.size();
    const size_t end = url.find(u'&', start);
    return url.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
}

bool IsPlainNick(const std::u16string& nick)
{
    // Exactly 128 characters still pass; an empty nick does not.
    if (nick.empty() || nick.size() > 128)
        return false;
    for (char16_t c : nick)
    {
        if (!((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-' ||
              c == u'_' || c == u'.'))
            return false;
    }
    return true;
}

int CountRightsComments(const std::u16string& source)
{
    static constexpr std::u16string_view open = u"<!-- msg2pellora=";
    static constexpr std::u16string_view close = u"-->";
    int count = 0;
    size_t from = 0;
    for (;;)
    {
        const size_t marker = source.find(open, from);
        if (marker == std::u16string::npos)
            break;
        const size_t body = marker + open.size();
        const size_t end = source.find(close, body);
        // A comment without its end stops the count, and what was counted before it stands.
        if (end == std::u16string::npos)
            break;
        // The search is confined to this one comment, which adds at most 1 even if the word occurs
        // in it twice.
        if (std::u16string_view(source).substr(body, end - body).find(u"rightsUpdated") !=
            std::u16string_view::npos)
            ++count;
        from = end;
    }
    return count;
}

std::u16string CookieAddress(const std::u16string& url)
{
    const size_t cut = url.size() > 8 ? url.find(u'/', 8) : std::u16string::npos;
    return url.substr(0, cut) + u"/shop/";
}

std::u16string SchemeOf(const std::u16string& url)
{
    const size_t end = url.find(u"://");
    return end == std::u16string::npos ? std::u16string()
                                       : LowerText(std::u16string_view(url).substr(0, end));
}

std::u16string HostOf(const std::u16string& url)
{
    std::u16string_view authority = AuthorityOf(url);
    // The last "@" ends the user part, so a name that contains one itself cannot pass for the
    // host.
    const size_t user = authority.rfind(u'@');
    if (user != std::u16string_view::npos)
        authority = authority.substr(user + 1);
    // A bracketed address holds colons of its own, so it is cut at the bracket: "[::1]:80" gives
    // "[::1]". Without a closing bracket npos + 1 is 0 and the host comes out empty, which
    // IsWebAddress and HostAllowed refuse.
    if (!authority.empty() && authority.front() == u'[')
        return LowerText(authority.substr(0, authority.find(u']') + 1));
    return LowerText(authority.substr(0, authority.find(u':')));
}

bool IsWebAddress(const std::u16string& url)
{
    const std::u16string scheme = SchemeOf(url);
    return (scheme == u"http" || scheme == u"https") && !HostOf(url).empty();
}

bool HostAllowed(const std::u16string& host, const std::vector<std::u16string>& patterns)
{
    const std::u16string wanted = LowerText(host);
    if (wanted.empty())
        return false;
    for (const std::u16string& entry : patterns)
    {
        const std::u16string pattern = LowerText(entry);
        // Entries are bare hosts; one with a port, path or user part is passed over, not trimmed
        // to fit.
        if (pattern.empty() || pattern.find_first_of(u"/?#@:") != std::u16string::npos)
            continue;
        if (pattern.rfind(u"*.", 0) == 0)
        {
            // The dot stays in the base, so "*.shop.example" matches "a.shop.example" but neither
            // "shop.example" nor "myshop.example". The size test also keeps the subtraction from
            // going below zero.
            const std::u16string_view base = std::u16string_view(pattern).substr(1); // ".name.example"
            if (base.size() > 1 && base.find(u'*') == std::u16string_view::npos &&
                wanted.size() > base.size() &&
                std::u16string_view(wanted).substr(wanted.size() - base.size()) == base)
                return true;
            continue;
        }
        if (pattern.find(u'*') == std::u16string::npos && pattern == wanted)
            return true;
    }
    return false;
}

bool IsAboutBlank(const std::u16string& url)
{
    return LowerText(url) == u"about:blank";
}

std::u16string LocalPathOf(const std::u16string& address)
{
    // A bare path is returned untouched: percent signs and "?" in it are ordinary characters,
    // unlike in a file address.
    if (!address.empty() && (address.front() == u'/' || address.front() == u'\\'))
        return address;
    if (LowerText(std::u16string_view(address).substr(0, 7)) != u"file://")
        return {};
    std::u16string_view rest = std::u16string_view(address).substr(7);
    // "file://localhost/…" and "file:///…" name this machine; any other host is not a local path.
    if (LowerText(rest.substr(0, 10)) == u"localhost/")
        rest = rest.substr(9);
    if (rest.empty() || rest.front() != u'/')
        return {};
    // Query and fragment go before decoding, so an encoded "%3F" survives as a question mark in
    // the file name.
    rest = rest.substr(0, rest.find_first_of(u"?#"));
    // Bytes are collected first and converted together at the end, because one character may span
    // several escapes, as "%C3%A9" does.
    std::string bytes;
    for (size_t i = 0; i < rest.size(); ++i)
    {
        const char16_t c = rest[i];
        // A "%" without two hex digits after it is kept as a plain character.
        if (c == u'%' && i + 2 < rest.size() && HexValue(rest[i + 1]) >= 0 && HexValue(rest[i + 2]) >= 0)
        {
            bytes += char(HexValue(rest[i + 1]) * 16 + HexValue(rest[i + 2]));
            i += 2;
            continue;
        }
        if (c >= 0x80)
        {
            // An address as the browser writes it is percent-encoded; keep other text as it is.
            const CSTRING utf8 = WideToUtf8(&c, 1);
            bytes += utf8.c_str();
            continue;
        }
        bytes += char(c);
    }
    const WSTRING wide = Utf8ToWide(bytes.c_str(), int(bytes.size()));
    return std::u16string(wide.c_str());
}

std::u16string ForLog(const std::u16string& url)
{
    // Besides query and fragment this cuts at ";", where a path can carry a session id, so such
    // values stay out of the log.
    return url.substr(0, url.find_first_of(u"?#;"));
}
} // namespace web_rules
