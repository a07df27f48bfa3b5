// The filter of log lines and report texts. The fuzzer's bytes choose a form
// a secret may take (secret_forms.h), the secret, and the text around it on
// its own line and lines before and after. Oracle: the secret never survives.
// Secrets are at least 6 digits with other characters between, the text
// around holds no digit, so the secret appears nowhere but where it was planted.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "baselib/text/secret_filter.h"
#include "secret_forms.h"

namespace
{

// The bytes left, taken one at a time.
struct INPUT
{
    const uint8_t* data;
    size_t size;
    bool Empty() const { return size == 0; }
    uint8_t Take()
    {
        if (size == 0)
            return 0;
        --size;
        return *data++;
    }
};

// Text without digits: a digit becomes a letter.
std::string Around(INPUT& in, size_t length)
{
    std::string text;
    while (text.size() < length && !in.Empty())
    {
        char c = char(in.Take());
        text += c >= '0' && c <= '9' ? char('a' + (c - '0')) : c;
    }
    return text;
}

// Inside a line: no line break, lower-case letters, blanks and a few marks,
// so the form's own name is still the one that holds the secret.
std::string InLine(INPUT& in, size_t length)
{
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyz  ()[],.!?";
    std::string text;
    while (text.size() < length && !in.Empty())
        text += kChars[in.Take() % (sizeof kChars - 1)];
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    INPUT in{data, size};
    const uint8_t kind = in.Take() % 3;
    const std::vector<std::string>& forms = kind == 0   ? kUnquotedSecretForms
                                            : kind == 1 ? kQuotedSecretForms
                                                        : kAddressSecretForms;
    const std::string& form = forms[in.Take() % forms.size()];
    // Between the digits: what a value of the form may hold.
    const std::string marks = kind == 0 ? "!*()+-./~_" : kind == 1 ? "!*()+-./~_ \t;&,=:@<>" : "!*()+-.~_";
    std::string secret;
    const size_t digits = 6 + in.Take() % 10;
    for (size_t k = 0; k < digits; ++k)
    {
        secret += char('0' + in.Take() % 10);
        const uint8_t mark = in.Take();
        if (k + 1 < digits && mark % 3 == 0)
            secret += marks[(mark / 3) % marks.size()];
    }
    const std::string before = Around(in, in.Take());
    const std::string lineStart = InLine(in, in.Take() % 32);
    const std::string lineEnd = InLine(in, in.Take() % 32);
    const std::string after = Around(in, in.size);
    const std::string text =
        before + "\n" + lineStart + " " + PlantedSecret(form, secret) + " " + lineEnd + "\n" + after;
    if (RedactSecrets(text).find(secret) != std::string::npos)
        std::abort();
    return 0;
}
