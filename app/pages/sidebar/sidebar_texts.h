// Text helpers of the side bar: translated patterns get their argument by
// plain replacement, never as a printf format (a language pack may be
// downloaded, and its texts must not steer a formatter).
#pragma once

#include <string>
#include <vector>

// pattern with its first "%s" (or "%ls") replaced by value; value appended
// after a space when the pattern has none.
std::u16string ReplaceFirstArgument(const std::u16string& pattern, const std::u16string& value);
// A name from outside (a device's, a user's) made fit for a skinned caption,
// which reads "^" as the start of its second part, "{:" as a language key and
// U+200B as a break mark: the caret becomes its look-alike U+02C6, "{:" gets
// an invisible U+2060 between its signs and U+200B goes.
std::u16string PlainCaptionText(const std::u16string& name);
// The parts joined with separator.
std::u16string JoinTexts(const std::vector<std::u16string>& parts, const std::u16string& separator);
// True for an absolute http or https address with a host and no blank,
// control character, quote or angle bracket (fit for a link's markup).
bool IsPlainWebAddress(const std::u16string& url);
