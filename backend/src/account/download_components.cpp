/*
 * Fetches one file from the partner service with an e-mail address and a password, and hands it to
 * the caller as a new byte buffer. Download checks its arguments, resolves the address, posts a
 * form, wipes it and then turns the answer into a status or a buffer. It blocks for the whole
 * exchange and reports progress at 0 and 100 percent. DOWNLOAD_MANAGER answers from a shared count
 * whether a download is running.
 */
#include "download_components.h"

#include <QUrl>

#include <cstring>
#include <string>

#include "../backend_text.h"
#include "../install/service_client.h"
#include "backend/zevr_config.h"
#include "baselib/debugtools/debug_logger.h"
#include "baselib/records/rkvariant.h"
#include "update_common.h"

namespace backend_detail
{

namespace
{

// Overwrites a secret's bytes in a way the compiler keeps.
void Wipe(std::string& text)
{
    volatile char* bytes = text.data();
    for (size_t i = 0; i < text.size(); ++i)
        bytes[i] = 0;
    text.clear();
}

// The functor is optional. A failed download makes no closing call, so the caller learns of the
// failure from the returned status.
void Progress(ZEV_COMPLETION_FUNCTOR* progress, const ZEVSTATUS& status, intptr_t percent)
{
    if (progress != nullptr)
        progress->Invoke(status, percent, 100);
}

// Section "partner" key "url": the partner's download address, http(s), or a
// path on the content service (the default "/partner/download").
ZEVSTATUS PartnerUrl(std::string& url)
{
    RkStringVariant fallback(u"/partner/download");
    const std::string configured = U16ToUtf8(ZEVR_GetConfigData("partner", "url", fallback).AsString());
    return SERVICE_CLIENT::Instance().Resolve(configured, url);
}

} // namespace

ZEVSTATUS CARVIO_DL::Download(const char* email, const char* password, int32_t kind, void** data,
                              uint32_t* size, ZEV_COMPLETION_FUNCTOR* progress)
{
    // Both outputs are set to null and 0 right after this check, so a later failure leaves no
    // stale pointer behind.
    if (data == nullptr || size == nullptr)
        return ZEVSTATUS_SYSTEM_EMISUSAGE;
    *data = nullptr;
    *size = 0;
    if (email == nullptr || password == nullptr || *email == 0 || *password == 0 ||
        kind < CARVIO_DL_ADDRESS_BOOK || kind > CARVIO_DL_ROADBOOK)
        return ZEVSTATUS_SYSTEM_EMISUSAGE;
    // A scope object: it lives until Download returns, on the failure paths too.
    DOWNLOAD_COUNT counted;
    Progress(progress, ZEVSTATUS_SYSTEM_SUCCESS, 0);
    std::string url;
    ZEVSTATUS status = PartnerUrl(url);
    if (status.Failed())
        return status;

    // The credentials go in the body only, and the buffers holding them are wiped.
    std::string form =
        "email=" + QUrl::toPercentEncoding(QString::fromUtf8(email, int(std::strlen(email)))).toStdString() +
        "&password=";
    QByteArray encoded = QUrl::toPercentEncoding(QString::fromUtf8(password, int(std::strlen(password))));
    form.append(encoded.constData(), size_t(encoded.size()));
    encoded.fill(0);
    form += "&kind=" + std::to_string(kind);
    std::string answer;
    int http = 0;
    status = SERVICE_CLIENT::Instance().Post(url, "application/x-www-form-urlencoded", form, {}, kMaxBytes,
                                             answer, &http);
    // Done before the result is looked at, so the failure return and the success return both come
    // after it.
    Wipe(form);
    // Tested before the general failure check, so that a refused login is reported as such
    // whatever status Post gave for it.
    if (http == 401 || http == 403)
    {
        status = ZEVSTATUS_SERVER_EAUTH_FAILED;
        status.message = ToWide("the partner service refused the e-mail address or the password");
    }
    if (status.Failed())
    {
        DebugLog({"partner", 1, __FILE__}, "partner download of kind %d from %s failed: %s", int(kind),
                 UrlForLog(url).c_str(), StatusText(status).c_str());
        return status;
    }
    // The buffer comes from new[] and passes to the caller; nothing here frees it. An empty answer
    // still gets one byte, so success gives a non-null pointer with a size of 0. The size fits
    // uint32_t, as kMaxBytes is 16 MiB.
    auto* bytes = new uint8_t[answer.empty() ? 1 : answer.size()];
    std::memcpy(bytes, answer.data(), answer.size());
    *data = bytes;
    *size = uint32_t(answer.size());
    Progress(progress, ZEVSTATUS_SYSTEM_SUCCESS, 100);
    return ZEVSTATUS_SERVER_SUCCESS;
}

bool DOWNLOAD_MANAGER::IsBusy()
{
    return RunningDownloads().load() > 0;
}

} // namespace backend_detail
