/*
 * Turns a template into a finished local page and makes it anew when the version marker in its
 * first line no longer matches. PrepareOfflinePage drives the work: it takes the file name from
 * the path, lets IsOfflinePageCurrent compare the marker, then has BuildOfflinePage produce the
 * text and WriteOfflinePage store it. While building, each template line is decoded and passed
 * through ReplaceOfflineKeys. Folders, language and versions come from m_inputs on every call,
 * with nothing cached between calls, so a language switch takes effect at the next call.
 */
#include "pages/web/offline_pages.h"

#include <cstdio>
#include <memory>

#include "baselib/debugtools/assert.h"
#include "baselib/debugtools/debug_logger.h"
#include "baselib/lumcore/autogcom.h"
#include "baselib/lumcore/irootdir_factory.h"
#include "baselib/path.h"
#include "pages/web/web_rules.h"
#include "shell/build_version.h"
#include "shell/localization.h"
#include "shell/main_app_control.h"
#include "skin/pellora_skin.h"

namespace
{
// A line this long stops the key replacement: translations that hold their own key twice double it.
constexpr size_t kMaxLineLength = size_t(1) << 20;

// Takes long long so that both the signed language id and the unsigned 32-bit pack version fit
// without changing their value.
std::u16string Number(long long value)
{
    std::u16string out;
    for (char c : std::to_string(value))
        out += char16_t(c);
    return out;
}

// Folds A to Z alone; other letters keep their case, so an accented letter in a folder name must
// match exactly.
std::u16string Lower(std::u16string text)
{
    for (char16_t& c : text)
        c = c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
    return text;
}

std::u16string Normalized(const std::u16string& path)
{
    return std::u16string(PATH::Normalize(WSTRING(path.c_str())).c_str());
}

// Every occurrence of what from position from on, in one pass.
void ReplaceAll(std::u16string& text, const std::u16string& what, const std::u16string& with, size_t from = 0)
{
    size_t at = text.find(what, from);
    // An empty what would be found again at the same place without moving done forward, and the
    // loop below would not end.
    if (what.empty() || at == std::u16string::npos)
        return;
    // The result grows in a second string, so inserted text is not searched again in this pass.
    // With "x{:a:}y{:a:}", from 1 and "T" as replacement, done goes 1, 6, 12 and the result is
    // "xTyT".
    std::u16string out = text.substr(0, at);
    size_t done = at;
    for (; at != std::u16string::npos; at = text.find(what, done))
    {
        out.append(text, done, at - done);
        out += with;
        done = at + what.size();
    }
    out.append(text, done, std::u16string::npos);
    text = std::move(out);
}

// A translation goes into markup: it may come from a downloaded language pack, so it stays text.
std::u16string EscapeHtml(const std::u16string& text)
{
    // One pass over the source, so the ampersand that begins an escape is not escaped itself.
    // Braces and colons pass unchanged, which lets ReplaceOfflineKeys find a key inside a
    // translation.
    std::u16string out;
    out.reserve(text.size());
    for (char16_t c : text)
    {
        switch (c)
        {
        case u'&':
            out += u"&amp;";
            break;
        case u'<':
            out += u"&lt;";
            break;
        case u'>':
            out += u"&gt;";
            break;
        case u'"':
            out += u"&quot;";
            break;
        case u'\'':
            out += u"&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Null when there is no factory, the folder is empty or it cannot be opened. The caller owns the
// result and keeps it until the files opened in it are closed.
std::unique_ptr<IROOTDIR> OpenFolder(const std::u16string& folder, bool write)
{
    AUTOGCOM<IROOTDIR_FACTORY> factory;
    if (!factory || folder.empty())
        return nullptr;
    return std::unique_ptr<IROOTDIR>(
        factory->OpenDirectory(WSTRING(folder.c_str()), write ? 0 : 1, write ? 1 : 0, 0));
}

std::unique_ptr<IROOT_FILE> OpenIn(IROOTDIR& root, const std::u16string& name, bool write)
{
    return std::unique_ptr<IROOT_FILE>(
        root.OpenFile(UTF8_PATH(PATH(name.c_str())), write ? ROOT_FILE_MODE_WRITE : ROOT_FILE_MODE_READ,
                      write ? ROOT_FILE_FLAGS_CREATE : ROOT_FILE_FLAGS_EXISTING));
}

// kEightBit is also the answer for an empty or one-byte file; kUtf16Be exists so that
// BuildOfflinePage can refuse it.
enum class TEMPLATE_ENCODING
{
    kUtf8,
    kUtf16Le,
    kEightBit,
    kUtf16Be,
};

// Reads the mark and leaves the file at the first byte of text.
TEMPLATE_ENCODING DetectEncoding(IROOT_FILE& file)
{
    unsigned char head[3] = {};
    const int64_t count = file.Read(head, 2);
    if (count == 2)
    {
        if (head[0] == 0xEF && head[1] == 0xBB)
        {
            // Without the third byte BF this is no UTF-8 mark, and control drops to the rewind at
            // the end, where the file counts as 8-bit text.
            if (file.Read(head + 2, 1) == 1 && head[2] == 0xBF)
                return TEMPLATE_ENCODING::kUtf8;
        }
        else if (head[0] == 0xFF && head[1] == 0xFE)
        {
            return TEMPLATE_ENCODING::kUtf16Le;
        }
        else if ((head[0] == 0xFE && head[1] == 0xFF) || (head[0] == 0 && head[1] != 0))
        {
            // Besides the mark FE FF, a zero byte before a non-zero one counts as big-endian: "<"
            // is stored there as 00 3C.
            return TEMPLATE_ENCODING::kUtf16Be;
        }
        else if (head[1] == 0)
        {
            // No mark, but a zero second byte, as in 3C 00 for "<". The two bytes read are already
            // text, so the file goes back to its start. This needs a first character below U+0100.
            file.Seek(0, ROOT_SEEK_BEGIN);
            return TEMPLATE_ENCODING::kUtf16Le;
        }
    }
    file.Seek(0, ROOT_SEEK_BEGIN);
    return TEMPLATE_ENCODING::kEightBit;
}

OFFLINE_PAGE_INPUTS ProgramInputs()
{
    OFFLINE_PAGE_INPUTS inputs;
    inputs.workingDir = CMainAppControl::GetWorkingDir();
    inputs.languageKey = u"en";
    inputs.languageId = Localization::FALLBACK_LANGUAGE;
    // Without an active pack the English defaults stand and packVersion stays 0.
    if (const LanguagePack* pack = Localization::GetInstance().GetActiveLocalization())
    {
        inputs.languageKey = pack->languageKey;
        inputs.languageId = pack->lcid;
        inputs.packVersion = pack->version;
    }
    inputs.productVersion = GetBuildVersion().wideText;
    const std::u16string offlinePath = g_Skin != nullptr ? g_Skin->GetHtml("offline_path", u"") : u"";
    // The skin writes its folders with "\"; pages point at the templates' pictures with "/".
    inputs.templateFolder = Normalized(CMainAppControl::GetRuntimeDir() + u"/" + offlinePath);
    return inputs;
}

std::u16string ProgramTranslation(const std::u16string& key)
{
    return CMainAppControl::TranslateText(key);
}
} // namespace

COfflinePages::COfflinePages() : COfflinePages(&ProgramInputs, &ProgramTranslation) {}

COfflinePages::COfflinePages(Inputs inputs, Translator translate)
    : m_inputs(std::move(inputs)), m_translate(std::move(translate))
{
}

// Key "en-GB" with id 2057 gives "html/en_2057/" under the working folder. The closing slash
// matters: callers append a file name directly.
std::u16string COfflinePages::GetOfflineFolder()
{
    const OFFLINE_PAGE_INPUTS inputs = m_inputs();
    return inputs.workingDir + u"/html/" + inputs.languageKey.substr(0, 2) + u"_" +
           Number(inputs.languageId) + u"/";
}

bool COfflinePages::IsOfflinePage(const std::u16string& address)
{
    const std::u16string path = web_rules::LocalPathOf(address);
    if (path.empty())
        return false;
    // The folder ends in a separator, so a sibling folder with a longer name never matches.
    const std::u16string folder = Lower(Normalized(GetOfflineFolder())) + u"/";
    const std::u16string page = Lower(Normalized(path));
    // A ".." part would lead out of the folder while the text still begins with it.
    if ((page + u"/").find(u"/../") != std::u16string::npos)
        return false;
    // The size test excludes the folder itself, which is not a page.
    return page.size() > folder.size() && page.compare(0, folder.size(), folder) == 0;
}

void COfflinePages::PrepareOfflinePage(const std::u16string& path)
{
    // Made in the offline folder itself: the offline-page test ignores letter case, and an address
    // that differs from the folder in case names another folder here, where nothing is made.
    const std::u16string given = Normalized(path);
    const std::u16string folder = Normalized(GetOfflineFolder());
    if (given.empty() || folder.empty())
        return;
    const std::u16string fileName(PATH(given.c_str()).GetFileName().c_str());
    // Only the file name of the given path counts; its own folder is dropped. When the build
    // fails, nothing is written and an existing page stays.
    if (fileName.empty() || IsOfflinePageCurrent(folder + u"/" + fileName))
        return;
    std::u16string text;
    if (BuildOfflinePage(m_inputs().templateFolder, fileName, text))
        WriteOfflinePage(folder, fileName, text);
}

// The marker is compared for equality, so an older version also causes a new page. The language id
// is not in it because each id has its own folder. A template edited under unchanged versions does
// not make a page stale.
std::u16string COfflinePages::GetVersionMarker()
{
    const OFFLINE_PAGE_INPUTS inputs = m_inputs();
    return u"<!-- PelloraVersion: " + inputs.productVersion + u" | " + Number(inputs.packVersion) + u" -->";
}

bool COfflinePages::IsOfflinePageCurrent(const std::u16string& path)
{
    const PATH file(path.c_str());
    std::unique_ptr<IROOTDIR> root = OpenFolder(std::u16string(file.GetDirectory().c_str()), false);
    if (!root)
        return false;
    std::unique_ptr<IROOT_FILE> page = OpenIn(*root, std::u16string(file.GetFileName().c_str()), false);
    if (!page)
        return false;
    unsigned char mark[3];
    // The three bytes are skipped to reach the marker line; their values are not compared.
    if (page->Read(mark, 3) != 3)
        return false;
    CSTRING line;
    if (page->ReadLine(line) < 1 || line.IsEmpty())
        return false;
    return ToWideText(std::string(line.c_str(), size_t(line.length()))) == GetVersionMarker();
}

bool COfflinePages::BuildOfflinePage(const std::u16string& templateFolder, const std::u16string& fileName,
                                     std::u16string& text)
{
    text.clear();
    std::unique_ptr<IROOTDIR> root = OpenFolder(templateFolder, false);
    if (!root)
        return false;
    std::unique_ptr<IROOT_FILE> file = OpenIn(*root, fileName, false);
    if (!file)
    {
        DebugLog({"main", 1, __FILE__}, "Offline html: file open error %ls %ls", templateFolder, fileName);
        return false;
    }
    // Must come before the first line is read, since it also sets the position where the text
    // begins.
    const TEMPLATE_ENCODING encoding = DetectEncoding(*file);
    if (encoding == TEMPLATE_ENCODING::kUtf16Be)
    {
        DebugLog({"main", 1, __FILE__},
                 "Offline html: not supported encoding used, only ASCII, UTF-8 and UTF-16 LE are enabled.");
        ASSERT_AS(false, "false");
        return false;
    }
    for (;;)
    {
        std::u16string line;
        if (encoding == TEMPLATE_ENCODING::kUtf16Le)
        {
            WSTRING wide;
            if (file->ReadLineWide(wide) < 1)
                break;
            line = wide.c_str();
        }
        else
        {
            CSTRING bytes;
            if (file->ReadLine(bytes) < 1)
                break;
            const std::string raw(bytes.c_str(), size_t(bytes.length()));
            // Decoding line by line is sound for UTF-8, because the line feed byte does not occur
            // inside a multi-byte character.
            line = encoding == TEMPLATE_ENCODING::kUtf8
                       ? std::u16string(Utf8ToWide(raw.c_str(), int(raw.size())).c_str())
                       : ToWideText(raw);
        }
        // Keys are looked for within one line, so a key split over two lines is not translated.
        text += ReplaceOfflineKeys(line, templateFolder);
        text += u'\n';
    }
    // Tested before the marker goes in, since the text could not be empty afterwards.
    if (text.empty())
        return false;
    text.insert(0, GetVersionMarker() + u"\n");
    return true;
}

bool COfflinePages::WriteOfflinePage(const std::u16string& folder, const std::u16string& fileName,
                                     const std::u16string& text)
{
    std::unique_ptr<IROOTDIR> root = OpenFolder(folder, true);
    if (!root)
        return false;
    // Written beside the page and moved over it at the end, so a failed write leaves the old page.
    const std::u16string partName = fileName + u".filepart";
    bool written = false;
    {
        // The inner block closes the part file before it is renamed or deleted.
        std::unique_ptr<IROOT_FILE> file = OpenIn(*root, partName, true);
        if (!file)
            return false;
        static const unsigned char kMark[3] = {0xEF, 0xBB, 0xBF};
        const CSTRING utf8 = WideToUtf8(text.c_str(), int(text.size()));
        // A short write counts as a failure, and the first failing step skips the rest. The length
        // is that of the UTF-8 bytes, not of the characters.
        written = file->Write(kMark, 3) == 3 &&
                  file->Write(utf8.c_str(), uint32_t(utf8.length())) == int64_t(utf8.length()) &&
                  file->Flush();
    }
    const UTF8_PATH base(PATH(root->GetPath()));
    const std::string part = std::string(base.c_str()) + "/" + UTF8_PATH(PATH(partName.c_str())).c_str();
    const std::string page = std::string(base.c_str()) + "/" + UTF8_PATH(PATH(fileName.c_str())).c_str();
    // After a failed write the rename is not tried; in both failure cases the part file is
    // removed.
    if (!written || std::rename(part.c_str(), page.c_str()) != 0)
    {
        root->DeleteFile(UTF8_PATH(PATH(partName.c_str())));
        return false;
    }
    return true;
}

std::u16string COfflinePages::ReplaceOfflineKeys(const std::u16string& source,
                                                 const std::u16string& templateFolder)
{
    std::u16string line = source;
    // Done before the keys, so a "[HTMLDIR]" that arrives inside a translation stays as it is.
    ReplaceAll(line, u"[HTMLDIR]", templateFolder);
    int rounds = 0;
    // The search resumes at the replaced spot, not after it, so a key brought in by a translation
    // is found. If x gives "{:y:}" and y gives "Hi", "a{:x:}b" becomes "a{:y:}b" and then "aHib",
    // both rounds at position 1.
    for (size_t at = line.find(u"{:"); at != std::u16string::npos; at = line.find(u"{:", at))
    {
        // Starting two further on keeps the colon of "{:" from serving as that of ":}", as it
        // would in "{:}".
        const size_t end = line.find(u":}", at + 2);
        if (end == std::u16string::npos)
        {
            DebugLog({"main", 1, __FILE__},
                     "Home Web View : Translate key syntax error - '{:' without ':}! %ls", line);
            ASSERT_AS(false, "false");
            break;
        }
        // A translation may hold a key, which is translated in turn; one that holds its own key would go on
        // for ever, so the rounds and the line's length are bounded.
        if (++rounds > kMaxKeyRounds || line.size() > kMaxLineLength)
        {
            // If "{:a:}" translates to itself twice, the line holds 1,310,720 characters after 18
            // rounds, so the length bound stops it long before the 256 rounds are used up.
            DebugLog({"main", 1, __FILE__}, "Offline html: translation keys nest too deep, rest kept: %ls",
                     line.substr(0, 200));
            break;
        }
        const std::u16string key = line.substr(at, end + 2 - at);
        // Replaces every copy from here on, so a key repeated in the line costs one round.
        ReplaceAll(line, key, EscapeHtml(m_translate(key)), at);
    }
    return line;
}
