// The service's documents, the object files an install writes, and the
// install side's free calls.
#include <unistd.h>

#include <mutex>
#include <sstream>

#include "../backend_internal.h"
#include "../backend_text.h"
#include "backend/zevr_config.h"
#include "backend/zevr_install.h"
#include "backend/zevr_language.h"
#include "baselib/records/rkvariant.h"
#include "install_files.h"
#include "install_internal.h"
#include "service_client.h"

namespace backend_detail
{
namespace
{

// Fetches the service's documents, converts between a version's file list and its object text, and
// implements the install side's free calls. A service document takes one path: the index names its
// address, SERVICE_CLIENT resolves and fetches it under a size limit, and a parser must accept the
// body before it is used. FetchCatalogue reads from an update disc instead when there is one.
// Failures travel as a ZEVSTATUS, with the reason as its message where this code finds the fault.
ZEVSTATUS Refused(const std::string& what, const std::string& why)
{
    ZEVSTATUS status = ZEVSTATUS_SERVER_EDATA_PROBLEM;
    // Text that cannot be converted leaves the message empty; the status code still reports the
    // refusal.
    status.message = WSTRING(Utf8ToU16(what + " refused: " + why).value_or(u"").c_str());
    return status;
}

// Keeps the caller's status code and replaces only its message, where Refused has a fixed code.
ZEVSTATUS WithWhy(const ZEVSTATUS_CONSTANT& constant, const std::string& why)
{
    ZEVSTATUS status = constant;
    status.message = WSTRING(Utf8ToU16(why).value_or(u"").c_str());
    return status;
}

} // namespace

ZEVSTATUS FetchServiceIndex(SERVICE_INDEX& index)
{
    SERVICE_CLIENT& client = SERVICE_CLIENT::Instance();
    std::string url, body, error;
    // The one fixed document name here; the addresses of the other documents are read from this
    // index.
    ZEVSTATUS status = client.Resolve("service.json", url);
    if (status.Succeeded())
        status = client.Fetch(url, 64 * 1024, body);
    if (!status.Succeeded())
        return status;
    if (!ParseServiceIndex(body, index, error))
        return Refused("service index", error);
    return ZEVSTATUS_SERVER_SUCCESS;
}

// discRoot tells the caller where the catalogue came from: the disc's folder, or empty for the
// service. It is set even when the call fails.
ZEVSTATUS FetchCatalogue(const std::string& swid, CATALOGUE& catalogue, std::string& discRoot)
{
    std::string body, error;
    discRoot = UpdateDiscFolder();
    if (!discRoot.empty())
    {
        // A disc takes the service's place entirely: if its catalogue cannot be read, the call
        // fails and does not turn to the service.
        std::optional<std::string> text = ReadWholeFile(discRoot + "/catalogue.json", kMaxCatalogueBytes);
        if (!text)
            return Refused("update disc catalogue",
                           "unreadable or larger than " + std::to_string(kMaxCatalogueBytes));
        body = *text;
    }
    else
    {
        SERVICE_INDEX index;
        ZEVSTATUS status = FetchServiceIndex(index);
        if (!status.Succeeded())
            return status;
        std::string path = index.catalogue;
        size_t at = path.find("{swid}");
        // The swid becomes part of an address, so it has to be a plain name. An index without the
        // placeholder is refused too, as it could not name this device's catalogue.
        if (at == std::string::npos || !IsSafeName(swid))
            return Refused("service index", "no device catalogue address");
        // 6 is the length of "{swid}": with swid "abc", "/c/{swid}.json" becomes "/c/abc.json".
        // Only the first placeholder is replaced.
        path.replace(at, 6, swid);
        SERVICE_CLIENT& client = SERVICE_CLIENT::Instance();
        std::string url;
        status = client.Resolve(path, url);
        if (status.Succeeded())
            status = client.Fetch(url, kMaxCatalogueBytes, body);
        if (!status.Succeeded())
            return status;
    }
    if (!ParseCatalogue(body, catalogue, error))
    {
        catalogue = CATALOGUE();
        return Refused("catalogue", error);
    }
    return ZEVSTATUS_SERVER_SUCCESS;
}

// Writes the format line, the object's keys in document order, then the files. Paths "a/x" and
// "b/y" end it with "files = a/x, b/y", the list that ObjectFiles splits again.
std::string ObjectText(const CATALOGUE_VERSION& version)
{
    std::ostringstream text;
    text << "format = 1\n";
    for (const auto& [key, value] : version.object)
        text << key << " = " << value << "\n";
    text << "files = ";
    for (size_t i = 0; i < version.files.size(); ++i)
        text << (i == 0 ? "" : ", ") << version.files[i].path;
    text << "\n";
    return text.str();
}

// Reads back the file list of an object on the device. A missing, oversized or unparsable object
// gives an empty list, the same as one that names no files.
std::vector<std::string> ObjectFiles(const std::string& root, const std::string& id)
{
    std::vector<std::string> files;
    std::optional<std::string> text = ReadWholeFile(root + "/content/" + id + ".object", 64 * 1024);
    std::map<std::string, std::string> values;
    std::string error;
    if (!text || !ParseKeyValues(*text, values, error))
        return files;
    std::istringstream list(values["files"]);
    std::string part;
    while (std::getline(list, part, ','))
    {
        part = Trim(part);
        // The text comes from the device, so a path that does not pass is dropped and the rest of
        // the list still counts.
        if (IsSafeRelativePath(part))
            files.push_back(part);
    }
    return files;
}

} // namespace backend_detail

// Downloads the offered language packs that the caller asked for and that are newer than its
// limit. Packs already placed stay when a later one fails, so updated can be true beside an error.
ZEVSTATUS ZEVR_DownloadUpdatedPelloraInstaces(const std::map<uint32_t, CID_INFO>& packs,
                                              const std::u16string& folder, bool& updated)
{
    using namespace backend_detail;
    updated = false;
    std::string relative = U16ToUtf8(folder);
    while (!relative.empty() && relative.back() == '/')
        relative.pop_back();
    if (!IsSafeRelativePath(relative))
        return ZEVSTATUS_SYSTEM_EMISUSAGE;
    SERVICE_INDEX index;
    ZEVSTATUS status = FetchServiceIndex(index);
    if (!status.Succeeded())
        return status;
    // A service without a language list is no failure: there is nothing to update.
    if (index.languages.empty())
        return ZEVSTATUS_CONTENT_SUCCESS;
    SERVICE_CLIENT& client = SERVICE_CLIENT::Instance();
    std::string url, body, error;
    status = client.Resolve(index.languages, url);
    if (status.Succeeded())
        status = client.Fetch(url, 1 << 20, body);
    if (!status.Succeeded())
        return status;
    std::vector<LANGUAGE_PACK> offered;
    if (!ParseLanguages(body, offered, error))
        return Refused("language list", error);
    const TREE_WRITER working(WorkingDirUtf8());
    for (const LANGUAGE_PACK& pack : offered)
    {
        auto wanted = packs.find(pack.contentId);
        // versionLimit is the version to exceed: with a limit of 3, an offered 3 is skipped and a
        // 4 is fetched.
        if (wanted == packs.end() || pack.version <= wanted->second.versionLimit)
            continue;
        const std::string name = relative + "/" + pack.file;
        if (std::string why = working.MakeFolders(name); !why.empty())
            return WithWhy(ZEVSTATUS_TRANSFER_ETARGET_OPEN_FAILED, why);
        // Clears a part file left by an earlier run before the download uses the same path.
        working.RemovePart(name);
        DOWNLOAD_JOB job;
        job.partPath = working.PartOf(name);
        job.expectedSize = pack.size;
        // Lives outside the client and must outlast the download, since the job only holds its
        // address. PlaceVerified then takes it beside the checksum from the list.
        std::string streamed;
        job.sha256 = &streamed;
        status = client.Resolve(pack.url, job.url);
        if (status.Succeeded())
            status = client.Download(job);
        if (!status.Succeeded())
        {
            working.RemovePart(name);
            return status;
        }
        // Separates a wrong checksum from a failure to put the file in place, which return
        // different codes.
        bool mismatch = false;
        if (std::string why = working.PlaceVerified(name, pack.sha256, streamed, &mismatch); !why.empty())
        {
            working.RemovePart(name);
            return WithWhy(mismatch ? kStatusChecksumFailed : ZEVSTATUS_TRANSFER_ETARGET_OPEN_FAILED, why);
        }
        updated = true;
    }
    return ZEVSTATUS_CONTENT_SUCCESS;
}

bool ZEVR_IsRemovableItem(const WSTRING& removalKey)
{
    return backend_detail::IsRemovableId(backend_detail::U16ToUtf8(std::u16string(removalKey.c_str())));
}

bool ZEVR_IsQuenlo()
{
    RkVariant fallback;
    fallback.SetBool(false);
    return ZEVR_GetConfigData("install", "quenlo", fallback).AsBool();
}

int ZEVR_GetQuenloBehavior()
{
    return int(backend_detail::GetConfigNumber("install", "quenlo_behavior", 0));
}

void ZEVR_SetUseUpdateDisc(int use)
{
    backend_detail::SetUseUpdateDisc(use != 0);
}

// An absolute http or https value is used as it stands, and one starting with "/" is resolved
// against the service. Anything else counts as not found, and url is then empty.
ZEVSTATUS ZEVR_GetUrl(const std::u16string& key, std::u16string& url)
{
    url.clear();
    RkStringVariant none(u"");
    std::string value = backend_detail::U16ToUtf8(
        ZEVR_GetConfigData("urls", backend_detail::U16ToUtf8(key).c_str(), none).AsString());
    if (value.empty())
        return ZEVSTATUS_CONTENT_ENOT_FOUND;
    std::string resolved;
    if (value.rfind("http://", 0) == 0 || value.rfind("https://", 0) == 0)
        resolved = value;
    else if (value.rfind("/", 0) != 0 ||
             !backend_detail::SERVICE_CLIENT::Instance().Resolve(value, resolved).Succeeded())
        return ZEVSTATUS_CONTENT_ENOT_FOUND;
    url = backend_detail::Utf8ToU16(resolved).value_or(u"");
    // Conversion to UTF-16 can fail and leave url empty, which is reported as not found too.
    return url.empty() ? ZEVSTATUS(ZEVSTATUS_CONTENT_ENOT_FOUND) : ZEVSTATUS(ZEVSTATUS_CONTENT_SUCCESS);
}

void ZEVR_ResetServiceUrl()
{
    backend_detail::SERVICE_CLIENT::Instance().ResetBaseUrl();
}
