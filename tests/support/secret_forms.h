#pragma once
// The forms a log line or a message may give a secret, "{S}" where it
// stands: for the secret filter's tests and its fuzz target.
#include <string>
#include <vector>

// Values that stand unquoted; plain secrets (no blank, no & ; , quote < >).
inline const std::vector<std::string> kUnquotedSecretForms = {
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

// Quoted values: the secret may hold blanks and separators too.
inline const std::vector<std::string> kQuotedSecretForms = {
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

// Addresses with a user part.
inline const std::vector<std::string> kAddressSecretForms = {
    "https://bob:{S}@example.com/x",
    "http://{S}@example.com",
    "Service URL: http://user:{S}@localhost:8080/path?q=1",
};

inline std::string PlantedSecret(std::string form, const std::string& secret)
{
    const size_t at = form.find("{S}");
    return form.replace(at, 3, secret);
}
