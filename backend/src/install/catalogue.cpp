/*
 * Turns the service's JSON texts (index, catalogue, regions, language packs) into checked
 * structures. Each parser first passes ParseObject, which limits the size and wants "format" 1,
 * then reads members through a READER that keeps the first failure in the caller's error text. The
 * catalogue, region and language parsers fill a local value and move it to the output at the end,
 * so a failure leaves the caller's old data as it was. The error text should be empty on entry,
 * because a READER does not replace a message already in it.
 */
#include "catalogue.h"

#include <set>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include "../backend_text.h"
#include "../json_number.h"

namespace backend_detail
{
namespace
{

// Reads members with checks; the first failure is kept in error.
class READER
{
public:
    explicit READER(std::string& error) : mError(error) {}

    // Gives false so that a check can be written as "ok || Fail(why)" and its result passed
    // straight up.
    bool Fail(const std::string& why)
    {
        if (mError.empty())
            mError = why;
        return false;
    }

    // A missing optional member leaves out as the caller set it, so the field's initial value is
    // the default; JSON null is not missing and fails as no text. The limit is 4096 bytes of
    // UTF-8, not characters.
    bool Text(const QJsonObject& object, const char* key, std::string& out, bool required = true)
    {
        QJsonValue value = object.value(key);
        if (value.isUndefined())
            return !required || Fail(std::string("missing \"") + key + "\"");
        if (!value.isString())
            return Fail(std::string("\"") + key + "\" is not a text");
        out = value.toString().toStdString();
        return out.size() <= 4096 || Fail(std::string("\"") + key + "\" is too long");
    }

    bool Name(const QJsonObject& object, const char* key, std::string& out)
    {
        return Text(object, key, out) &&
               (IsSafeName(out) || Fail(std::string("\"") + key + "\" is not a plain name: " + out));
    }

    // out is written after the check, so a refused or missing number leaves it alone.
    bool Int(const QJsonObject& object, const char* key, int64_t& out, int64_t low, int64_t high,
             bool required = true)
    {
        QJsonValue value = object.value(key);
        if (value.isUndefined())
            return !required || Fail(std::string("missing \"") + key + "\"");
        const std::optional<int64_t> number = JsonWholeNumber(value, low, high);
        if (!number)
            return Fail(std::string("\"") + key + "\" is not a whole number in range");
        out = *number;
        return true;
    }

    // A list of count numbers, each in its [low, high].
    bool Reals(const QJsonObject& object, const char* key, double* out, const double (*range)[2], int count,
               bool required = true)
    {
        QJsonValue value = object.value(key);
        if (value.isUndefined())
            return !required || Fail(std::string("missing \"") + key + "\"");
        const QJsonArray list = value.toArray();
        if (!value.isArray() || list.size() != count)
            return Fail(std::string("\"") + key + "\" is not a list of " + std::to_string(count) +
                        " numbers");
        for (int i = 0; i < count; ++i)
        {
            const std::optional<double> number = JsonRealNumber(list[i], range[i][0], range[i][1]);
            if (!number)
                return Fail(std::string("\"") + key + "\" holds a number out of range");
            // Written one by one: a bad third number leaves the first two in out, so the caller
            // must drop the entry on failure.
            out[i] = *number;
        }
        return true;
    }

    // Has no required mode: a missing member keeps the value out already has.
    bool Bool(const QJsonObject& object, const char* key, bool& out)
    {
        QJsonValue value = object.value(key);
        if (value.isUndefined())
            return true;
        if (!value.isBool())
            return Fail(std::string("\"") + key + "\" is not true or false");
        out = value.toBool();
        return true;
    }

    // A missing optional list leaves out as passed, which is empty at the callers here. The limit
    // stops an oversized list before the caller walks it.
    bool Array(const QJsonObject& object, const char* key, QJsonArray& out, size_t max, bool required = true)
    {
        QJsonValue value = object.value(key);
        if (value.isUndefined() && !required)
            return true;
        if (!value.isArray())
            return Fail(std::string("\"") + key + "\" is not a list");
        out = value.toArray();
        return size_t(out.size()) <= max || Fail(std::string("too many entries in \"") + key + "\"");
    }

    bool Url(const QJsonObject& object, const char* key, std::string& out)
    {
        if (!Text(object, key, out))
            return false;
        // A path on the service, or an absolute address naming its host.
        bool ok = out.rfind("/", 0) == 0 && out.rfind("//", 0) != 0;
        if (!ok && (out.rfind("http://", 0) == 0 || out.rfind("https://", 0) == 0))
        {
            const QUrl url(QString::fromStdString(out), QUrl::StrictMode);
            ok = url.isValid() && !url.host().isEmpty();
        }
        return ok || Fail("not an http(s) address: " + out);
    }

    // Capital hex digits are refused as well, so one digest has one spelling.
    bool Sha(const QJsonObject& object, std::string& out)
    {
        if (!Text(object, "sha256", out))
            return false;
        bool ok = out.size() == 64;
        for (char c : out)
            ok = ok && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
        return ok || Fail("\"sha256\" is not 64 lowercase hex digits");
    }

private:
    std::string& mError;
};

bool ParseObject(const std::string& text, QJsonObject& out, size_t maxBytes, std::string& error)
{
    if (text.size() > maxBytes)
    {
        error = "document larger than " + std::to_string(maxBytes) + " bytes";
        return false;
    }
    QJsonParseError parse;
    // fromRawData makes no copy and needs text to outlive the parse, which it does here. The size
    // is tested first so an oversized text is not parsed.
    QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromRawData(text.data(), qsizetype(text.size())), &parse);
    if (document.isNull() || !document.isObject())
    {
        error = "not a JSON object: " + parse.errorString().toStdString();
        return false;
    }
    out = document.object();
    // With 1 as both limits, another number, a text or a missing member is refused, so a document
    // of another layout is turned away before its other members are read.
    if (!JsonWholeNumber(out.value("format"), 1, 1))
    {
        error = "unknown \"format\"";
        return false;
    }
    return true;
}

// Fills version in place and may leave it half done on failure; ParseCatalogue then drops the
// whole catalogue.
bool ParseVersion(READER& reader, const QJsonObject& object, CATALOGUE_VERSION& version)
{
    // Receives the version's size and later each file's size in turn; the lower limit 0 keeps the
    // casts to unsigned exact.
    int64_t number = 0;
    if (!reader.Name(object, "version", version.version) ||
        !reader.Text(object, "label", version.label, false) ||
        !reader.Int(object, "released", version.released, 0, INT64_C(1) << 40, false) ||
        !reader.Int(object, "size", number, 0, INT64_MAX))
        return false;
    version.size = uint64_t(number);
    QJsonArray deals, rights, files;
    if (!reader.Array(object, "deals", deals, 16, false) ||
        !reader.Array(object, "rights", rights, 64, false) ||
        !reader.Array(object, "files", files, kMaxFiles))
        return false;
    for (const QJsonValue& deal : deals)
    {
        if (!deal.isString())
            return reader.Fail("a deal is not a text");
        version.deals.push_back(deal.toString().toStdString());
    }
    for (const QJsonValue& value : rights)
    {
        QJsonObject right = value.toObject();
        CATALOGUE_RIGHT entry;
        if (!reader.Text(right, "deal", entry.deal, false) ||
            !reader.Text(right, "package_name", entry.packageName, false) ||
            !reader.Int(right, "expiry", entry.expiry, 0, INT64_C(1) << 40, false) ||
            !reader.Text(right, "expiry_text", entry.expiryText, false) ||
            !reader.Int(right, "alt_expiry", entry.altExpiry, 0, INT64_C(1) << 40, false))
            return false;
        version.rights.push_back(entry);
    }
    QJsonValue objectValue = object.value("object");
    if (!objectValue.isObject())
        return reader.Fail("missing \"object\"");
    QJsonObject keys = objectValue.toObject();
    // QJsonObject walks its keys in sorted order and holds each one once, so version.object comes
    // out sorted and without duplicates.
    for (auto it = keys.begin(); it != keys.end(); ++it)
    {
        std::string key = it.key().toStdString();
        std::string value = it.value().toString().toStdString();
        bool plainKey = !key.empty() && key.size() <= 64 &&
                        key.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") == std::string::npos;
        // "format" and "files" are refused as keys, and so are line breaks in a value. toString
        // gives an empty text for a number or a list, so the type is tested here too.
        if (!plainKey || !it.value().isString() || key == "format" || key == "files" ||
            value.find_first_of("\r\n") != std::string::npos)
            return reader.Fail("bad object key \"" + key + "\"");
        version.object.emplace_back(key, value);
    }
    uint64_t sum = 0;
    std::set<std::string> paths;
    for (const QJsonValue& value : files)
    {
        // An entry that is not an object turns into an empty one and fails at the missing "path".
        QJsonObject file = value.toObject();
        CATALOGUE_FILE entry;
        if (!reader.Text(file, "path", entry.path) ||
            !reader.Int(file, "size", number, 0, int64_t(kMaxFileBytes)) || !reader.Sha(file, entry.sha256) ||
            !reader.Url(file, "url", entry.url))
            return false;
        entry.size = uint64_t(number);
        // Paths go onto the device: plain names, nothing that could leave its root
        // or clash with the descriptor or the objects.
        if (!IsSafeRelativePath(entry.path) || entry.path.rfind("content/", 0) == 0 ||
            entry.path == "content" || entry.path == "quorvex_device.txt" || !paths.insert(entry.path).second)
            return reader.Fail("bad file path \"" + entry.path + "\"");
        sum += entry.size;
        version.files.push_back(entry);
    }
    // The stated size has to match the sum: files of 300 and 200 bytes need a size of 500, and a
    // version without files needs 0.
    if (sum != version.size)
        return reader.Fail("the files of " + version.version + " do not add up to its size");
    return true;
}

} // namespace

// One valid right is enough. An expiry of 0 does not end, one equal to now has ended, and a
// version without rights is not usable.
bool CATALOGUE_VERSION::IsUsable(int64_t now) const
{
    for (const CATALOGUE_RIGHT& right : rights)
    {
        if (right.expiry == 0 || right.expiry > now)
            return true;
    }
    return false;
}

const CATALOGUE_PACKAGE* CATALOGUE::Find(const std::string& id) const
{
    // The index is used when it has as many entries as there are packages; otherwise, as in a
    // catalogue filled without byId, the list is searched. Equal counts say nothing about
    // positions, so code that reorders packages must rebuild byId. The result points into packages
    // and goes stale when that list is reallocated or reordered.
    if (byId.size() == packages.size())
    {
        auto found = byId.find(id);
        return found == byId.end() ? nullptr : &packages[found->second];
    }
    for (const CATALOGUE_PACKAGE& package : packages)
    {
        if (package.id == id)
            return &package;
    }
    return nullptr;
}

// Writes into index directly, unlike the other parsers, so a failure can leave it partly filled.
// "languages" may be missing; Url has no optional mode, so this is tested before the call.
bool ParseServiceIndex(const std::string& text, SERVICE_INDEX& index, std::string& error)
{
    QJsonObject root;
    if (!ParseObject(text, root, 64 * 1024, error))
        return false;
    READER reader(error);
    return reader.Url(root, "catalogue", index.catalogue) && reader.Url(root, "regions", index.regions) &&
           (root.value("languages").isUndefined() || reader.Url(root, "languages", index.languages));
}

bool ParseCatalogue(const std::string& text, CATALOGUE& out, std::string& error)
{
    CATALOGUE catalogue;
    QJsonObject root;
    if (!ParseObject(text, root, kMaxCatalogueBytes, error))
        return false;
    READER reader(error);
    QJsonArray packages;
    if (!reader.Text(root, "swid", catalogue.swid, false) ||
        !reader.Array(root, "packages", packages, kMaxPackages))
        return false;
    std::unordered_map<std::string, size_t>& ids = catalogue.byId;
    ids.reserve(size_t(packages.size()));
    for (const QJsonValue& value : packages)
    {
        QJsonObject object = value.toObject();
        CATALOGUE_PACKAGE package;
        QJsonArray versions;
        if (!reader.Name(object, "id", package.id) || !reader.Text(object, "kind", package.kind) ||
            !reader.Text(object, "region", package.region, false) ||
            !reader.Text(object, "name", package.name) ||
            !reader.Text(object, "description", package.description, false) ||
            !reader.Bool(object, "removable", package.removable) ||
            !reader.Bool(object, "system", package.system) ||
            !reader.Array(object, "versions", versions, kMaxVersions))
            return false;
        if (versions.isEmpty())
            return reader.Fail("package " + package.id + " has no version");
        // The value stored is the place the package takes at the push_back below: with two
        // packages stored, the third gets 2. emplace inserts nothing for a known id, which is how
        // duplicates show.
        if (!ids.emplace(package.id, catalogue.packages.size()).second)
            return reader.Fail("package " + package.id + " is listed twice");
        for (const QJsonValue& entry : versions)
        {
            CATALOGUE_VERSION version;
            if (!ParseVersion(reader, entry.toObject(), version))
                return false;
            package.versions.push_back(std::move(version));
        }
        catalogue.packages.push_back(std::move(package));
    }
    // A missing member, or one that is not an object, leaves systemUpdate as it was and is no
    // error. The package and version named here are not looked up in the list above, so a later
    // Find may give null.
    QJsonValue update = root.value("system_update");
    if (update.isObject())
    {
        SYSTEM_UPDATE entry;
        QJsonObject object = update.toObject();
        if (!reader.Name(object, "package", entry.package) ||
            !reader.Name(object, "version", entry.version) ||
            !reader.Text(object, "file_kind", entry.fileKind, false) ||
            !reader.Text(object, "text", entry.text, false) ||
            !reader.Bool(object, "first_round", entry.firstRound))
            return false;
        catalogue.systemUpdate = entry;
    }
    // byId holds positions, not pointers, so it stays right after the move.
    out = std::move(catalogue);
    return true;
}

bool ParseRegions(const std::string& text, std::vector<REGION_ENTRY>& out, std::string& error)
{
    std::vector<REGION_ENTRY> regions;
    QJsonObject root;
    if (!ParseObject(text, root, kMaxCatalogueBytes, error))
        return false;
    READER reader(error);
    QJsonArray list;
    if (!reader.Array(root, "regions", list, 1024))
        return false;
    // West, south, east, north in degrees.
    static constexpr double kBounds[4][2] = {{-180, 180}, {-90, 90}, {-180, 180}, {-90, 90}};
    std::set<uint32_t> colours;
    for (const QJsonValue& value : list)
    {
        QJsonObject object = value.toObject();
        REGION_ENTRY entry;
        std::string colour;
        if (!reader.Name(object, "key", entry.key) || !reader.Text(object, "name", entry.name) ||
            !reader.Text(object, "text", entry.text, false) ||
            !reader.Text(object, "mask_colour", colour, false) ||
            !reader.Reals(object, "bounds", entry.bounds, kBounds, 4, false))
            return false;
        // Regions without a colour keep the default and do not enter the set, so several may lack
        // one.
        if (!colour.empty())
        {
            // "#RRGGBB" and no other form; each region's colour its own on the map's mask.
            bool ok = colour.size() == 7 && colour[0] == '#' &&
                      colour.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos;
            if (!ok)
                return reader.Fail("bad mask colour " + colour);
            // The digits are checked above, so stoul cannot throw. "#FF8000" and "#ff8000" both
            // give 0xFF8000, so the two count as a duplicate.
            entry.maskColour = uint32_t(std::stoul(colour.substr(1), nullptr, 16));
            if (!colours.insert(entry.maskColour).second)
                return reader.Fail("mask colour " + colour + " is given twice");
        }
        regions.push_back(entry);
    }
    out = std::move(regions);
    return true;
}

bool ParseLanguages(const std::string& text, std::vector<LANGUAGE_PACK>& out, std::string& error)
{
    std::vector<LANGUAGE_PACK> packs;
    QJsonObject root;
    if (!ParseObject(text, root, 1 << 20, error))
        return false;
    READER reader(error);
    QJsonArray list;
    if (!reader.Array(root, "packs", list, 256))
        return false;
    for (const QJsonValue& value : list)
    {
        QJsonObject object = value.toObject();
        LANGUAGE_PACK pack;
        // Read as 64 bits and narrowed after the range check: the limit UINT32_MAX keeps the casts
        // below exact, and size may be at most 1 << 30, which is 1073741824 bytes.
        int64_t contentId = 0, version = 0, size = 0;
        if (!reader.Text(object, "key", pack.key) || !reader.Name(object, "file", pack.file) ||
            !reader.Int(object, "content_id", contentId, 0, UINT32_MAX) ||
            !reader.Int(object, "version", version, 0, UINT32_MAX) ||
            !reader.Int(object, "size", size, 0, 1 << 30) || !reader.Sha(object, pack.sha256) ||
            !reader.Url(object, "url", pack.url))
            return false;
        pack.contentId = uint32_t(contentId);
        pack.version = uint32_t(version);
        pack.size = uint64_t(size);
        packs.push_back(pack);
    }
    // Reached when every pack has passed; one bad pack refuses the whole list and the caller keeps
    // its old one.
    out = std::move(packs);
    return true;
}

} // namespace backend_detail
