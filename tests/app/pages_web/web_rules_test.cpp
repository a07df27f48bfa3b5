// The shop pages' text rules: request numbering, the login nick, the rights
// comments, the cookie's address, allowed hosts, local paths, and the plain
// offline pages' folder test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pages/web/web_offline.h"
#include "pages/web/web_rules.h"

using namespace web_rules;

// Each address is written by AddExecutionId and then read back by GetExecutionId, so the two must
// agree on the parameter's name and place. A query that already exists is continued with "&",
// otherwise "?" starts one.
TEST(WebRules, ExecutionIdIsAppendedAndReadBack)
{
    struct CASE
    {
        std::u16string url, sent;
    };
    const CASE cases[] = {
        {u"http://h/shop/plCatalog", u"http://h/shop/plCatalog?pellora.executionid=7"},
        {u"http://h/shop/p?a=1", u"http://h/shop/p?a=1&pellora.executionid=7"},
        // A "?" only as the very first character is no query of the address.
        {u"?x", u"?x?pellora.executionid=7"},
    };
    for (const CASE& c : cases)
    {
        EXPECT_EQ(AddExecutionId(c.url, 7), c.sent);
        EXPECT_EQ(GetExecutionId(c.sent), 7);
    }
    // The number ends at the next "&", so the following parameter and the fragment do not spoil
    // it.
    EXPECT_EQ(GetExecutionId(u"http://h/p?pellora.executionid=12&b=2#top"), 12);
    // The parameter's name must match from its start. 0 stands for "no number", the same answer as
    // for an address without the parameter.
    EXPECT_EQ(GetExecutionId(u"http://h/p?xpellora.executionid=3"), 0);
    // One stray character voids the whole value; the leading 3 is not salvaged.
    EXPECT_EQ(GetExecutionId(u"http://h/p?pellora.executionid=3x"), 0);
    // 99999999999 does not fit a 32-bit int and must give 0, not a wrapped number that could match
    // another request.
    EXPECT_EQ(GetExecutionId(u"http://h/p?pellora.executionid=99999999999"), 0);
    EXPECT_EQ(GetExecutionId(u"http://h/p"), 0);
    // An address that carried one already: the one appended last counts.
    EXPECT_EQ(GetExecutionId(AddExecutionId(u"http://h/p?pellora.executionid=x", 5)), 5);
    EXPECT_EQ(GetExecutionId(AddExecutionId(u"http://h/p?pellora.executionid=9", 5)), 5);
}

TEST(WebRules, NickAndRightsComments)
{
    // The nick runs to the next "&" or the end of the address, wherever it stands in the query.
    EXPECT_EQ(ExtractTempNick(u"http://h/shop/x?msg2pellora=successLogin&tempNick=ab12&z=1"), u"ab12");
    EXPECT_EQ(ExtractTempNick(u"http://h/shop/x?tempNick=ab12"), u"ab12");
    EXPECT_EQ(ExtractTempNick(u"http://h/shop/x?msg2pellora=successLogin"), u"");
    EXPECT_TRUE(IsPlainNick(u"ab12-x_y.Z"));
    // Empty, 129 characters long, percent-encoded, with a fragment, outside ASCII, or with a
    // space: each alone is enough to refuse a nick.
    for (const std::u16string& bad :
         {std::u16string(), std::u16string(129, u'a'), std::u16string(u"a%20b"), std::u16string(u"ab#top"),
          std::u16string(u"\u00e9t\u00e9"), std::u16string(u"a b")})
        EXPECT_FALSE(IsPlainNick(bad)) << std::string(bad.begin(), bad.end());

    // Four comments, of which three count: the word may stand in a comma-separated list and needs
    // no space before the end mark, while "other" adds nothing.
    const std::u16string three = u"<!-- msg2pellora=rightsUpdated --><p><!-- msg2pellora=x,rightsUpdated -->"
                                 u"<!-- msg2pellora=other --><!-- msg2pellora=rightsUpdated-->";
    EXPECT_EQ(CountRightsComments(three), 3);
    // A marker without its end stops the scan; the body ends at the first "-->".
    EXPECT_EQ(CountRightsComments(u"<!-- msg2pellora=rightsUpdated"), 0);
    EXPECT_EQ(CountRightsComments(u"<!-- msg2pellora=a --> rightsUpdated -->"), 0);
    // The comment closed before the broken one still counts, so the result is 1 and not 0.
    EXPECT_EQ(CountRightsComments(u"<!-- msg2pellora=rightsUpdated --><!-- msg2pellora=rightsUpdated"), 1);
}

TEST(WebRules, AddressesHostsAndPaths)
{
    // The port stays, while the page name and query go; an address without a path gets the shop's
    // folder.
    EXPECT_EQ(CookieAddress(u"http://127.0.0.1:8080/shop/plNewCover?a=1"), u"http://127.0.0.1:8080/shop/");
    EXPECT_EQ(CookieAddress(u"https://shop.example"), u"https://shop.example/shop/");

    // Scheme, user and port are stripped and the case is folded, so hosts compare in one form.
    EXPECT_EQ(HostOf(u"HTTPS://User@Shop.Example:443/a"), u"shop.example");
    EXPECT_TRUE(IsWebAddress(u"http://h/"));
    EXPECT_FALSE(IsWebAddress(u"file:///tmp/x"));
    EXPECT_FALSE(IsWebAddress(u"http:///x"));

    // A bare "*" must not open every host: the refused hosts below are tested with it in the list.
    const std::vector<std::u16string> allowed = {u"partner.example", u"*.cdn.example", u"*", u"bad/x"};
    struct CASE
    {
        std::u16string host;
        bool allowed;
    };
    // "*.cdn.example" covers subdomains at any depth but neither cdn.example itself nor
    // evilcdn.example, which lacks the dot. Plain entries match the whole host.
    const CASE hosts[] = {
        {u"partner.example", true},  {u"PARTNER.example", true},       {u"evil-partner.example", false},
        {u"a.cdn.example", true},    {u"a.b.cdn.example", true},       {u"cdn.example", false},
        {u"evilcdn.example", false}, {u"partner.example.evil", false}, {u"", false},
    };
    for (const CASE& c : hosts)
        EXPECT_EQ(HostAllowed(c.host, allowed), c.allowed) << std::string(c.host.begin(), c.host.end());

    EXPECT_TRUE(IsAboutBlank(u"ABOUT:BLANK"));
    EXPECT_FALSE(IsAboutBlank(u"about:blank#x"));

    // Escapes are decoded; a file address naming a host other than localhost, or a web address,
    // gives an empty path.
    EXPECT_EQ(LocalPathOf(u"file:///srv/html/en_2057/home%20page.html"), u"/srv/html/en_2057/home page.html");
    EXPECT_EQ(LocalPathOf(u"file://localhost/srv/a.html"), u"/srv/a.html");
    EXPECT_EQ(LocalPathOf(u"file://server/share/a.html"), u"");
    EXPECT_EQ(LocalPathOf(u"/srv/a.html"), u"/srv/a.html");
    EXPECT_EQ(LocalPathOf(u"http://h/a.html"), u"");

    // The log never sees a nick or a session id.
    EXPECT_EQ(ForLog(u"http://h/shop/p;jsessionid=1?tempNick=ab#x"), u"http://h/shop/p");
}

TEST(WebOffline, PlainPagesTestTheFolderOnASeparatorBoundary)
{
    IWebOfflinePages& pages = GetWebOfflinePages();
    const std::u16string folder = pages.GetOfflineFolder();
    // Stops here on a short folder, because back() and the substr below need characters to work
    // on.
    ASSERT_GE(folder.size(), 2u);
    EXPECT_EQ(folder.back(), u'/');
    // Only ASCII letters are raised, enough to show that the folder test ignores case.
    const std::u16string upper = [&]
    {
        std::u16string text = folder;
        for (char16_t& c : text)
            c = c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c;
        return text;
    }();
    EXPECT_TRUE(pages.IsOfflinePage(folder + u"home.html"));
    EXPECT_TRUE(pages.IsOfflinePage(upper + u"home.html"));
    EXPECT_TRUE(pages.IsOfflinePage(u"file://" + folder + u"connect_error.html"));
    // A sibling folder whose name only begins with the offline folder's is not inside it.
    const std::u16string sibling = folder.substr(0, folder.size() - 1) + u"0/";
    EXPECT_FALSE(pages.IsOfflinePage(sibling + u"home.html"));
    // The folder alone is no page, and the same path on a web host is not local.
    EXPECT_FALSE(pages.IsOfflinePage(folder));
    EXPECT_FALSE(pages.IsOfflinePage(u"http://h" + folder + u"home.html"));
}
