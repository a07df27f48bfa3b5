/*
 * Checks the redaction of secrets in log text from both sides. The first test plants secrets in
 * the forms listed in secret_forms.h and expects them to be gone, and the second makes sure that
 * ordinary text survives and that replacement stops at the right place. Both are needed, since
 * redacting too much would satisfy the first one alone.
 */
#include "baselib/text/secret_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "secret_forms.h"

namespace
{

// Each form a log line or a message may give a secret (secret_forms.h).
TEST(RedactSecrets, NoPlantedSecretSurvives)
{
    const std::vector<std::string> plain = {"hunter2", "S3cr3t-Value_99", "a.b~c!d*e(f)g",
                                            "x+y/z==", "0123456789abcdef"};
    // Quoted values may hold blanks and separators.
    const std::vector<std::string> quoted = {"hunter2", "two words", "tab\tinside", "a; b & c, d", "p=q: r"};
    auto check = [](const std::vector<std::string>& forms, const std::vector<std::string>& secrets)
    {
        // Pairs each form with each secret. Finding the stars as well shows that the value was
        // replaced and the line not merely emptied.
        for (const std::string& form : forms)
            for (const std::string& secret : secrets)
            {
                const std::string line = PlantedSecret(form, secret);
                const std::string out = RedactSecrets(line);
                EXPECT_EQ(out.find(secret), std::string::npos) << "[" << line << "] gave [" << out << "]";
                EXPECT_NE(out.find("***"), std::string::npos) << line;
            }
    };
    check(kUnquotedSecretForms, plain);
    check(kQuotedSecretForms, quoted);
    check(kQuotedSecretForms, plain);
    // The last value contains an '@' itself, so the first one found must not be taken as the end
    // of the secret.
    check(kAddressSecretForms, {"hunter2", "S3cr3t-Value_99", "p@ss"});
}

TEST(RedactSecrets, KeepsWhatIsNoSecret)
{
    // An unquoted value ends at '&', a quoted one at its closing quote, and a Cookie header at the
    // end of its line. An empty value gets no stars.
    const std::pair<std::string, std::string> cases[] = {
        {"nothing to hide here", "nothing to hide here"},
        {"status 8004A00F: the install failed", "status 8004A00F: the install failed"},
        {"user=bob&password=x&next=1", "user=bob&password=***&next=1"},
        {"password=\"two words\" done", "password=\"***\" done"},
        {"Cookie: a=1; b=2\nnext line", "Cookie: ***\nnext line"},
        {"https://example.com/a@b", "https://example.com/a@b"},
        {"mail bob@example.com at http://example.com", "mail bob@example.com at http://example.com"},
        {"password=", "password="},
        {"the password was changed", "the password was changed"},
        {"", ""},
        // A quoted value left open ends with its line, even after a backslash.
        {"pass='open\\\nnext token='x y'", "pass='***\nnext token='***'"},
    };
    for (const auto& [line, expected] : cases)
        EXPECT_EQ(RedactSecrets(line), expected) << line;
}

} // namespace
