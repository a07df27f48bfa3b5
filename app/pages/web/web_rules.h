// The text rules of the shop pages, apart from any window: the request
// numbering parameter, the login page's nick, the message comments of a page,
// the cookie's address, host patterns and the shape of an address in the log.
// Addresses are compared with case, as the service writes them. No Qt type
// appears here.
#pragma once

#include <string>
#include <vector>

namespace web_rules
{
// The parameter name a sent request carries.
inline constexpr char16_t kExecutionIdName[] = u"pellora.executionid";

// url with "?pellora.executionid=<id>" appended, or with "&" in front when the
// url holds a "?" after its first character.
std::u16string AddExecutionId(const std::u16string& url, int id);
// The number of the url's last "pellora.executionid=" parameter (digits up to
// the next "&", "#" or the end); 0 when it has none or it is not a positive
// number.
int GetExecutionId(const std::u16string& url);

// The text after "tempNick=" up to the next "&" or the end; empty without one.
std::u16string ExtractTempNick(const std::u16string& url);
// A nick the back end can take over: 1 to 128 of the letters A-Z and a-z, digits, "-", "_" and ".".
bool IsPlainNick(const std::u16string& nick);

// How many "<!-- msg2pellora=" ... "-->" comments of source hold
// "rightsUpdated" in their body; a marker without "-->" after it ends the scan.
int CountRightsComments(const std::u16string& source);

// The address the session cookie is read for: the url cut at the first "/"
// from its ninth character on (scheme and host stay), then "/shop/".
std::u16string CookieAddress(const std::u16string& url);

// The lower-case scheme and host of an address ("" when it has no "://").
std::u16string SchemeOf(const std::u16string& url);
std::u16string HostOf(const std::u16string& url);
bool IsWebAddress(const std::u16string& url); // http or https with a host
// host (lower case) matches one of the patterns: "name.example" exactly, or
// "*.name.example" for any host below it on a dot boundary; letter case
// ignored. Any other pattern matches nothing.
bool HostAllowed(const std::u16string& host, const std::vector<std::u16string>& patterns);

// "about:blank", letter case ignored, and nothing more.
bool IsAboutBlank(const std::u16string& url);

// The local path of a file: URL (percent escapes decoded, UTF-8), or the text
// itself when it is a path already; empty for any other address.
std::u16string LocalPathOf(const std::u16string& address);

// The address as the log shows it: without its query and fragment, so that
// login nicks and session ids never reach the log.
std::u16string ForLog(const std::u16string& url);
} // namespace web_rules
