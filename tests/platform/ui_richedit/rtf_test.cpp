// The RTF reader, checked through the document Qt builds from its HTML: text, formats, links, bad input.
#include "ui/app.h"
#include "ui/rtf.h"

#include <QGuiApplication>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <string>

namespace
{
QString ToQ(const std::u16string& s)
{
    return QString::fromUtf16(s.data(), qsizetype(s.size()));
}

// Turns each byte into one character of the same value. The loop variable is unsigned, so byte
// 0xE9 becomes 0x00E9 and not a sign-extended 0xFFE9.
std::u16string Widen(const std::string& bytes)
{
    std::u16string w;
    for (unsigned char c : bytes)
        w.push_back(char16_t(c));
    return w;
}

// Runs the whole path in its constructor: bytes are widened, turned into HTML by RtfToHtml and
// parsed by Qt. The checks then read the finished document, so they do not depend on how the HTML
// is written.
struct Doc
{
    explicit Doc(const std::string& rtf) { doc.setHtml(ToQ(ui_rtf::RtfToHtml(Widen(rtf)))); }
    QString Text() const { return doc.toPlainText(); }
    // The format of the first character of what.
    QTextCharFormat FormatOf(const QString& what) const
    {
        // Plain text has one character per document position, breaks included, so the index serves
        // as a cursor position. The first match counts, so what should not occur earlier in the
        // text.
        const int at = int(Text().indexOf(what));
        EXPECT_GE(at, 0) << what.toStdString();
        // QTextCursor wants a document it could change; here it only reads.
        QTextCursor c(const_cast<QTextDocument*>(&doc));
        // A missing text has already failed the check above, and position 0 keeps the cursor valid
        // for the rest of the test.
        c.setPosition(std::max(0, at));
        c.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        return c.charFormat();
    }
    Qt::Alignment AlignmentOf(const QString& what) const
    {
        // Keeps only the horizontal flags, so other alignment bits cannot upset the comparison.
        return doc.findBlock(int(Text().indexOf(what))).blockFormat().alignment() &
               (Qt::AlignLeft | Qt::AlignRight | Qt::AlignHCenter | Qt::AlignJustify);
    }
    QTextDocument doc;
};

const char* kLicence =
    R"({\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0\fswiss Arial;}})"
    R"({\colortbl;\red255\green0\blue0;\red0\green0\blue255;})"
    R"({\info{\title Secret title}})"
    R"(\pard\qc\b\fs32 Licence\b0\fs20\par)"
    R"(\pard\ql Normal \i slanted\i0  \ul under\ulnone  \cf1 red\cf0  caf\'e9 \u8364? end\par)"
    R"(\pard\qr See {\field{\*\fldinst{HYPERLINK "https://example.org/terms"}}{\fldrslt{\ul terms}}} here.\par)"
    R"(})";
class Rtf : public ::testing::Test
{
public:
    // Fonts in a QTextDocument need the application object, so it is made once before the first
    // test.
    static void SetUpTestSuite() { AfxEnsureUiApplication(); }
};
} // namespace

TEST_F(Rtf, ShowsTextWithoutControlWordsOrSkippedGroups)
{
    Doc d(kLicence);
    EXPECT_EQ(d.Text(),
              QStringLiteral("Licence\nNormal slanted under red caf\u00e9 \u20ac end\nSee terms here."));
    EXPECT_FALSE(d.Text().contains(QStringLiteral("Arial")));
    EXPECT_FALSE(d.Text().contains(QStringLiteral("Secret")));
}

TEST_F(Rtf, KeepsCharacterFormats)
{
    Doc d(kLicence);
    EXPECT_EQ(d.FormatOf(QStringLiteral("Licence")).fontWeight(), QFont::Bold);
    // \fs counts half points: 32 gives 16 points and 20 gives 10.
    EXPECT_DOUBLE_EQ(d.FormatOf(QStringLiteral("Licence")).fontPointSize(), 16.0);
    EXPECT_EQ(d.FormatOf(QStringLiteral("Normal")).fontWeight(), QFont::Normal);
    EXPECT_DOUBLE_EQ(d.FormatOf(QStringLiteral("Normal")).fontPointSize(), 10.0);
    EXPECT_TRUE(d.FormatOf(QStringLiteral("slanted")).fontItalic());
    EXPECT_FALSE(d.FormatOf(QStringLiteral("under")).fontItalic());
    EXPECT_TRUE(d.FormatOf(QStringLiteral("under")).fontUnderline());
    EXPECT_EQ(d.FormatOf(QStringLiteral("red")).foreground().color(), QColor(255, 0, 0));
    // \cf0 must leave no colour set at all, which differs from setting black.
    EXPECT_FALSE(d.FormatOf(QStringLiteral("caf")).hasProperty(QTextFormat::ForegroundBrush));
}

TEST_F(Rtf, KeepsParagraphAlignmentAndLinks)
{
    Doc d(kLicence);
    EXPECT_EQ(d.AlignmentOf(QStringLiteral("Licence")), Qt::AlignHCenter);
    EXPECT_EQ(d.AlignmentOf(QStringLiteral("Normal")), Qt::AlignLeft);
    EXPECT_EQ(d.AlignmentOf(QStringLiteral("See")), Qt::AlignRight);
    const QTextCharFormat link = d.FormatOf(QStringLiteral("terms"));
    EXPECT_TRUE(link.isAnchor());
    EXPECT_EQ(link.anchorHref(), QStringLiteral("https://example.org/terms"));
    // The link ends with its field, so the word after it is plain again.
    EXPECT_FALSE(d.FormatOf(QStringLiteral("here")).isAnchor());
}

TEST_F(Rtf, EscapesMarkupInText)
{
    // The characters <, > and & mean something in HTML, so they have to be escaped both in the
    // text and in the link's address. The backslash escapes stand for literal braces and a literal
    // backslash.
    Doc d(R"({\rtf1 a<b>&c "q" \{x\} \\ {\field{\*\fldinst HYPERLINK "http://x/?a=1&b=<2>"}{\fldrslt go}}})");
    EXPECT_EQ(d.Text(), QStringLiteral("a<b>&c \"q\" {x} \\ go"));
    EXPECT_EQ(d.FormatOf(QStringLiteral("go")).anchorHref(), QStringLiteral("http://x/?a=1&b=<2>"));
    // Bytes above 127 outside escapes are read in the code page, as escaped ones are.
    EXPECT_EQ(Doc("{\\rtf1 5\x80 caf\xe9 \\'80}").Text(), QStringLiteral("5\u20ac caf\u00e9 \u20ac"));
}

TEST_F(Rtf, MalformedInputShowsWhatCanBeRead)
{
    struct Case
    {
        std::string rtf;
        QString shows;
    } cases[] = {
        {R"({\rtf1 open group {\b bold)", QStringLiteral("open group bold")},
        {R"({\rtf1 extra}} braces} after)", QStringLiteral("extra braces after")},
        {R"({\rtf1 cut escape \'4)", QStringLiteral("cut escape 4")},
        {R"({\rtf1 bad hex \'zz ok})", QStringLiteral("bad hex zz ok")},
        {R"({\rtf1 trailing backslash \)", QStringLiteral("trailing backslash ")},
        {R"({\rtf1 \u-10179?\u-8704? pair})", QStringLiteral("\U0001F600 pair")},
        {R"({\rtf1 huge \fs99999999999 size \bin999999999)", QStringLiteral("huge size ")},
        {R"({\rtf1 {\field{\*\fldinst HYPERLINK}{\fldrslt empty}} link})", QStringLiteral("empty link")},
    };
    // The input is printed on failure, as the cases share this one check.
    for (const Case& c : cases)
        EXPECT_EQ(Doc(c.rtf).Text(), c.shows) << c.rtf;
}

TEST_F(Rtf, DeepNestingIsBoundedAndKeepsReading)
{
    std::string deep = R"({\rtf1 start )";
    // Every opening brace has its closing one, so the reader must be back in the outer group at "
    // after", however few levels it keeps.
    deep += std::string(200000, '{') + "\\b inner" + std::string(200000, '}') + " after}";
    Doc d(deep);
    EXPECT_EQ(d.Text(), QStringLiteral("start inner after"));
    // The bold was set at the innermost level and must not leak out as the groups close.
    EXPECT_EQ(d.FormatOf(QStringLiteral("after")).fontWeight(), QFont::Normal);
}

TEST_F(Rtf, RecognisesRtfByItsOpening)
{
    EXPECT_TRUE(ui_rtf::LooksLikeRtf(u"{\\rtf1 x}"));
    // The opening must be the very first characters; even one space before it makes the text
    // plain.
    EXPECT_FALSE(ui_rtf::LooksLikeRtf(u" {\\rtf1 x}"));
    EXPECT_FALSE(ui_rtf::LooksLikeRtf(u"plain"));
}
