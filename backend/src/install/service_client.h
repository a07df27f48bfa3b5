// The back end's client of the content service: plain HTTP on Qt Network, on a
// network thread of its own. Calls block the calling back-end thread (never the
// network thread) until the answer is complete, failed or cancelled.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "baselib/status/zevstatus.h"

namespace backend_detail
{

// The statuses of the client and the install steps.
inline constexpr ZEVSTATUS_CONSTANT kStatusDownloadFailed =
    ZEVSTATUS_TRANSFER_ERROR_KIND::Constant(u"ZEVSTATUS_TRANSFER_EDOWNLOAD_FAILED", 108);
inline constexpr ZEVSTATUS_CONSTANT kStatusChecksumFailed = ZEVSTATUS_TRANSFER_RELATED_FAILED;

struct HTTP_OPTIONS
{
    int timeoutMs = 15000; // no byte for this long ends the attempt
    int retries = 3;       // further attempts after a cut connection, a timeout or a 5xx answer
};

// One download into a ".filepart" file. An existing file is resumed with a
// Range request; a server that answers the whole body starts it again.
struct DOWNLOAD_JOB
{
    std::string url;
    std::string partPath;      // the ".filepart" file
    uint64_t expectedSize = 0; // the catalogue's size; more bytes than this fail the download
    const std::atomic<bool>* cancel = nullptr;
    // When set, the bytes the checksum reads back from the part are written
    // here too, on the waiting thread while the network thread writes the part:
    // the install's copy on the device overlaps the download instead of coming
    // in a second pass. On success it holds exactly the hashed bytes.
    std::string copyPath;
    // Set on success to the SHA-256 of the whole file, hashed while it came
    // (the bytes of the part on the disk, the same the copy got).
    std::string* sha256 = nullptr;
    // Called on the calling thread while waiting, with the bytes in the file.
    std::function<void(uint64_t done)> progress;
};

// One request with a body and headers of the caller's (the account calls).
// Cookies are the caller's too: the client keeps none and sends none of its own.
struct HTTP_REQUEST
{
    std::string method = "GET"; // GET or POST
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    size_t maxBytes = 1u << 20; // a longer answer fails with ZEVSTATUS_SERVER_EDATA_PROBLEM
    HTTP_OPTIONS options;
};

struct HTTP_ANSWER
{
    int http = 0; // 0 when no answer came
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    // The first header of that name (without regard to case), empty when none.
    std::string Header(const std::string& name) const;
};

class SERVICE_CLIENT
{
public:
    static SERVICE_CLIENT& Instance();

    // The service's base URL without a trailing "/": the configuration value
    // section "service" key "url"; "embedded" (the default) starts the demo
    // service in this process on 127.0.0.1 at a free port.
    ZEVSTATUS GetBaseUrl(std::string& url);
    // A URL the service's documents name: absolute http(s), or relative to the base.
    ZEVSTATUS Resolve(const std::string& reference, std::string& url);

    // The body of a GET of url, at most maxBytes (a longer body fails with
    // ZEVSTATUS_SERVER_EDATA_PROBLEM). 404: ZEVSTATUS_TRANSFER_ESOURCE_NOT_FOUND.
    ZEVSTATUS Fetch(const std::string& url, size_t maxBytes, std::string& body,
                    const std::atomic<bool>* cancel = nullptr);
    // Downloads job.url into job.partPath until it holds job.expectedSize bytes.
    ZEVSTATUS Download(const DOWNLOAD_JOB& job);
    // Sends request and fills answer: success for a 2xx answer; a 4xx answer
    // fails with ZEVSTATUS_SERVER_EAUTH_FAILED (401, 403), _ESOURCE_NOT_FOUND
    // (404) or ZEVSTATUS_SERVER_ERROR, its body kept; no answer or a 5xx one
    // is tried again as the request's options say. Redirects are not followed.
    ZEVSTATUS Exchange(const HTTP_REQUEST& request, HTTP_ANSWER& answer);

    // One POST of body (contentType, extra headers) to url, never repeated (the
    // service may have acted on it): the answer's body, at most maxBytes, and its
    // HTTP status (0 when none came). An answer outside 2xx is a failure.
    ZEVSTATUS Post(const std::string& url, const std::string& contentType, const std::string& body,
                   const std::vector<std::pair<std::string, std::string>>& headers, size_t maxBytes,
                   std::string& answer, int* httpStatus = nullptr, const std::atomic<bool>* cancel = nullptr);

    void SetOptions(const HTTP_OPTIONS& options);
    HTTP_OPTIONS GetOptions();
    // Forgets the base URL (tests point the client at another service).
    void ResetBaseUrl();

private:
    SERVICE_CLIENT() = default;
};

// Ends the network thread (its replies aborted) and the embedded demo
// service; the next request starts both again.
void StopServiceClient();

} // namespace backend_detail
