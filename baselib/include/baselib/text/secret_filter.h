// What goes into a log file or an error report: texts with the values that
// look like secrets replaced by "***".
#pragma once

#include <string>
#include <string_view>

// Replaced (the name and its separator stay):
// - the value after a name holding "pass", "pwd", "secret", "token", "session",
//   "cookie", "auth", "credential", "apikey", "api_key", "api-key", "cipher" or
//   "private" (any case, inside a longer name too) and "=", ":", "%3D", "%3A"
//   or ">", with blanks, quotes and backslashes allowed around the separator:
//   a quoted value to its closing quote, an XML one to "<", any other to the
//   next blank or one of & ; , " ' < >;
// - after a name holding "auth" or "cookie" (headers such as "Authorization:
//   Bearer ...", "Cookie: a=1; b=2") the rest of the line;
// - the word after "Bearer";
// - the user part of an address ("https://user:secret@host" -> "https://***@host").
std::string RedactSecrets(std::string_view text);
