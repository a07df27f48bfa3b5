// The content service's documents as the back end reads them (formats in
// service/README.md), checked like what a device holds: ids, versions and paths
// are plain names, sizes add up, checksums are SHA-256, URLs http(s).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace backend_detail
{

// A catalogue larger than this is refused, as are more entries than these:
// the bounds keep a hostile or broken service from filling the memory. They
// hold a catalogue of 50,000 packages of about a kilobyte each (a version or
// two, a few files) with room to spare; read, such a document takes a few
// times its size in memory at most.
inline constexpr size_t kMaxCatalogueBytes = 96u << 20;
inline constexpr size_t kMaxPackages = 65536;
inline constexpr size_t kMaxVersions = 64;
inline constexpr size_t kMaxFiles = 1024;
inline constexpr uint64_t kMaxFileBytes = uint64_t(1) << 44;

struct CATALOGUE_FILE
{
    std::string path; // below the device root
    uint64_t size = 0;
    std::string sha256; // 64 lowercase hex digits
    std::string url;    // as the document gives it (absolute, or starting with "/")
};

struct CATALOGUE_RIGHT
{
    std::string deal;
    std::string packageName;
    int64_t expiry = 0;
    std::string expiryText;
    int64_t altExpiry = 0;
};

struct CATALOGUE_VERSION
{
    std::string version;
    std::string label;
    int64_t released = 0;
    uint64_t size = 0;
    std::vector<std::string> deals;
    std::vector<CATALOGUE_RIGHT> rights;
    std::vector<std::pair<std::string, std::string>> object; // the object's keys, without format and files
    std::vector<CATALOGUE_FILE> files;

    // Usable at now: a right that never expires or expires later.
    bool IsUsable(int64_t now) const;
};

struct CATALOGUE_PACKAGE
{
    std::string id;
    std::string kind;
    std::string region;
    std::string name;
    std::string description;
    bool removable = true;
    bool system = false;
    std::vector<CATALOGUE_VERSION> versions; // oldest first
};

struct SYSTEM_UPDATE
{
    std::string package;
    std::string version;
    std::string fileKind; // "os", "quenlo", "system_files"
    std::string text;
    // The other content needs this update on the device first: the install
    // takes two rounds, this update alone, then the rest.
    bool firstRound = false;
};

struct CATALOGUE
{
    std::string swid;
    std::vector<CATALOGUE_PACKAGE> packages;
    std::optional<SYSTEM_UPDATE> systemUpdate;
    // Index into packages by id, as the parser leaves it; a catalogue put
    // together otherwise is searched through.
    std::unordered_map<std::string, size_t> byId;

    const CATALOGUE_PACKAGE* Find(const std::string& id) const;
};

struct REGION_ENTRY
{
    std::string key;
    std::string name;
    std::string text;
    uint32_t maskColour = 0;
    double bounds[4] = {0, 0, 0, 0}; // west, south, east, north
};

struct SERVICE_INDEX
{
    std::string catalogue; // with "{swid}"
    std::string regions;
    std::string languages;
};

struct LANGUAGE_PACK
{
    std::string key;
    std::string file; // a plain name
    uint32_t contentId = 0;
    uint32_t version = 0;
    uint64_t size = 0;
    std::string sha256;
    std::string url;
};

// Each parser returns false with error set for a document it refuses, and
// then leaves its output as it was: nothing of a refused document is used.
bool ParseServiceIndex(const std::string& text, SERVICE_INDEX& index, std::string& error);
bool ParseCatalogue(const std::string& text, CATALOGUE& catalogue, std::string& error);
bool ParseRegions(const std::string& text, std::vector<REGION_ENTRY>& regions, std::string& error);
bool ParseLanguages(const std::string& text, std::vector<LANGUAGE_PACK>& packs, std::string& error);

} // namespace backend_detail
