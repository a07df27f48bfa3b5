// The content service's documents of the fuzzer's bytes: the service index,
// the catalogue, the regions, the language packs and the program-update
// manifest, each parser on the text. Oracle: a document a parser keeps holds
// no number out of its range, no malformed or repeated mask colour and no
// address without a host, read again from the JSON text itself.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include "account/selfupdate_component.h"
#include "backend/zevr_config.h"
#include "install/catalogue.h"
#include "temp_dir.h"

namespace
{

using namespace backend_detail;

// Calls abort and not assert, so the check also holds in builds with NDEBUG, and libFuzzer records
// the input as a crash.
void Check(bool holds)
{
    if (!holds)
        std::abort();
}

// A whole number in [low, high] (an absent one when optional).
void Whole(const QJsonObject& object, const char* key, double low, double high, bool optional = false)
{
    const QJsonValue value = object.value(key);
    // Only a missing key is excused; a null or a text under an optional key still aborts.
    if (optional && value.isUndefined())
        return;
    // NaN stands in for anything that is not a number, and it fails every comparison below.
    const double number = value.toDouble(NAN);
    Check(value.isDouble() && number >= low && number <= high && number == std::floor(number));
}

// A path on the service, or an http(s) address with a host.
void Address(const std::string& url)
{
    // "//host/x" is not a path on the service, as it names another host; it goes on to the URL
    // test and aborts there for want of a scheme.
    if (url.size() > 1 && url[0] == '/' && url[1] != '/')
        return;
    const QUrl parsed(QString::fromStdString(url));
    Check((parsed.scheme() == "http" || parsed.scheme() == "https") && !parsed.host().isEmpty());
}

// Text that is not a JSON object gives an empty object: loops over its arrays do nothing, while a
// required number in it aborts.
QJsonObject Root(const std::string& text)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
}

// Numbers are read from every entry in the text, so a parser that kept the document but dropped a
// bad entry would abort here too. Addresses are taken from the parsed catalogue.
void CheckCatalogue(const std::string& text, const CATALOGUE& catalogue)
{
    for (const QJsonValue& package : Root(text).value("packages").toArray())
        for (const QJsonValue& versionValue : package.toObject().value("versions").toArray())
        {
            const QJsonObject version = versionValue.toObject();
            Whole(version, "released", 0, 0x1p40, true);
            Whole(version, "size", 0, 0x1p63);
            for (const QJsonValue& right : version.value("rights").toArray())
            {
                Whole(right.toObject(), "expiry", 0, 0x1p40, true);
                Whole(right.toObject(), "alt_expiry", 0, 0x1p40, true);
            }
            for (const QJsonValue& file : version.value("files").toArray())
                Whole(file.toObject(), "size", 0, double(kMaxFileBytes));
        }
    for (const CATALOGUE_PACKAGE& package : catalogue.packages)
        for (const CATALOGUE_VERSION& version : package.versions)
            for (const CATALOGUE_FILE& file : version.files)
                Address(file.url);
}

void CheckRegions(const std::string& text)
{
    std::set<QString> colours;
    for (const QJsonValue& value : Root(text).value("regions").toArray())
    {
        const QJsonObject region = value.toObject();
        if (region.contains("mask_colour") && !region.value("mask_colour").toString().isEmpty())
        {
            // Upper case first, so "#a0b1c2" and "#A0B1C2" count as the same colour.
            const QString colour = region.value("mask_colour").toString().toUpper();
            // The length is tested first, which keeps the indexing here and in the loop below in
            // range. insert().second is false for a colour already seen in this document.
            Check(colour.size() == 7 && colour[0] == '#' && colours.insert(colour).second);
            for (int i = 1; i < 7; ++i)
                Check((colour[i] >= '0' && colour[i] <= '9') || (colour[i] >= 'A' && colour[i] <= 'F'));
        }
        if (!region.contains("bounds"))
            continue;
        const QJsonArray bounds = region.value("bounds").toArray();
        // Bounds that are not an array read as an empty one and fail here, before any element is
        // used.
        Check(bounds.size() == 4);
        for (int i = 0; i < 4; ++i)
        {
            // Places 0 and 2 may reach 180 either way, places 1 and 3 only 90: [10, 50, 11, 51]
            // passes, [10, 95, 11, 51] aborts.
            const double limit = i % 2 == 0 ? 180 : 90;
            Check(bounds[i].isDouble() && std::fabs(bounds[i].toDouble()) <= limit);
        }
    }
}

void CheckLanguages(const std::string& text, const std::vector<LANGUAGE_PACK>& packs)
{
    for (const QJsonValue& value : Root(text).value("packs").toArray())
    {
        Whole(value.toObject(), "content_id", 0, UINT32_MAX);
        Whole(value.toObject(), "version", 0, UINT32_MAX);
        // At most 1 GiB.
        Whole(value.toObject(), "size", 0, 1 << 30);
    }
    for (const LANGUAGE_PACK& pack : packs)
        Address(pack.url);
}

void CheckManifest(const std::string& text, const SELF_UPDATE_MANIFEST& manifest)
{
    const QJsonObject root = Root(text);
    // Low and high are equal, so only format 1 passes.
    Whole(root, "format", 1, 1);
    Whole(root, "version_number", 1, UINT32_MAX);
    // A missing installer reads as an empty object, whose absent size aborts. The size runs from 1
    // byte to 512 MiB.
    Whole(root.value("installer").toObject(), "size", 1, 512 << 20);
    Address(manifest.url);
}

} // namespace

// The same text goes to all five parsers in turn. A refusal is a normal result and skips only that
// parser's checks; a document that was kept must pass them or the run aborts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The manifest's address is resolved against the configured service.
    static TempDir runtime("quorvex-fuzz-service");
    // QCoreApplication keeps references to argc and argv, so they are static and last as long as
    // it does.
    static int argc = 1;
    static char name[] = "fuzz_catalogue";
    static char* argv[] = {name, nullptr};
    // Runs once, on the first input. The stream is a temporary, closed at the end of its
    // statement, so the file is complete before ZEVR_LoadConfig is called; the environment
    // variable must be set by then too.
    static QCoreApplication* application = []
    {
        std::filesystem::create_directories(runtime.Path() / "config");
        std::ofstream(runtime.Path() / "config" / "backend.cfg")
            << "[service]\nurl = http://service.example\n";
        setenv("QUORVEX_RUNTIME_DIR", runtime.Path().c_str(), 1);
        ZEVR_LoadConfig();
        return new QCoreApplication(argc, argv);
    }();
    (void)application;

    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    SERVICE_INDEX index;
    if (ParseServiceIndex(text, index, error))
    {
        Address(index.catalogue);
        Address(index.regions);
        // The languages address may be empty; the other two may not.
        if (!index.languages.empty())
            Address(index.languages);
    }
    CATALOGUE catalogue;
    if (ParseCatalogue(text, catalogue, error))
        CheckCatalogue(text, catalogue);
    std::vector<REGION_ENTRY> regions;
    if (ParseRegions(text, regions, error))
        CheckRegions(text);
    std::vector<LANGUAGE_PACK> packs;
    if (ParseLanguages(text, packs, error))
        CheckLanguages(text, packs);
    SELF_UPDATE_MANIFEST manifest;
    if (ParseSelfUpdateManifest(text, manifest, error))
        CheckManifest(text, manifest);
    return 0;
}
