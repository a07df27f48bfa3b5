#include "baselib/text/secret_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

std::string Planted(std::string form, const std::string& secret)
{
    const size_t at = form.find("{S}");
    return form.replace(at, 3, secret);
}

// Each form a log line or a message may give a secret, "{S}" where it stands.
TEST(RedactSecrets, NoPlantedSecretSurvives)
{
    const std::vector<std::string> plain = {"hunter2", "S3cr3t-Value_99", "a.b~c!d*e(f)g", "x+y/z==",
                                            "0123456789abcdef"};
    // Quoted values may hold blanks and separators.
    const std::vector<std::string> quoted = {"hunter2", "two words", "tab\tinside", "a; b & c, d", "p=q: r"};
    const std::vector<std::string> unquotedForms = {
        "password={S}",
        "password = {S}",
        "password=\t{S}",
        "password\t=\t{S} and after",
        "Password: {S}",
        "PASSWORD:{S}",
        "pwd={S}",
        "user_pwd={S}",
        "passwd={S}",
        "pass={S}",
        "passphrase: {S}",
        "jsessionid={S}",
        "JSESSIONID={S}",
        "session_id={S}",
        "sessionid: {S}",
        "token={S}",
        "access_token={S}",
        "refresh-token: {S}",
        "X-Auth-Token: {S}",
        "client_secret={S}",
        "api_key={S}",
        "apikey:{S}",
        "api-key = {S}",
        "credentials={S}",
        "session_log_key = {S}",
        "cipher_key={S}",
        "private_key={S}",
        "GET /x?user=bob&password={S}&next=1",
        "form user=bob&pwd={S}",
        "password%3D{S}",
        "token%3a{S}",
        "Authorization: Bearer {S}",
        "authorization:\tBasic {S}",
        "Proxy-Authorization: Digest username=\"x\", response={S}",
        "sent Bearer {S} to the shop",
        "Bearer\t{S}",
        "Cookie: a=1; JSESSIONID={S}; b=2",
        "Set-Cookie: JSESSIONID={S}; Path=/shop/; HttpOnly",
        "cookie={S}",
        "<password>{S}</password>",
        "error at 12:00 (password={S}), retrying",
        "line one\npassword: {S}\nline three",
    };
    const std::vector<std::string> quotedForms = {
        "login failed for password=\"{S}\" and more",
        "password='{S}'",
        "password = \"{S}\"",
        "password:\t\"{S}\"",
        "{\"password\": \"{S}\", \"user\": \"bob\"}",
        "{\"token\":\"{S}\"}",
        "{\\\"password\\\":\\\"{S}\\\"}",
        "secret=\"{S}",
        "Authorization: Bearer \"{S}\"",
    };
    const std::vector<std::string> addressForms = {
        "https://bob:{S}@example.com/x",
        "http://{S}@example.com",
        "Service URL: http://user:{S}@127.0.0.1:8080/path?q=1",
    };
    auto check = [](const std::vector<std::string>& forms, const std::vector<std::string>& secrets)
    {
        for (const std::string& form : forms)
            for (const std::string& secret : secrets)
            {
                const std::string line = Planted(form, secret);
                const std::string out = RedactSecrets(line);
                EXPECT_EQ(out.find(secret), std::string::npos) << "[" << line << "] gave [" << out << "]";
                EXPECT_NE(out.find("***"), std::string::npos) << line;
            }
    };
    check(unquotedForms, plain);
    check(quotedForms, quoted);
    check(quotedForms, plain);
    check(addressForms, {"hunter2", "S3cr3t-Value_99", "p@ss"});
}

TEST(RedactSecrets, KeepsWhatIsNoSecret)
{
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
    };
    for (const auto& [line, expected] : cases)
        EXPECT_EQ(RedactSecrets(line), expected) << line;
}

} // namespace
