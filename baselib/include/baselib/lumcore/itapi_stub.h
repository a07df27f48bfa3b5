// The framework's server-API component as the web pages use it: the service
// session id shared between the embedded browser and the back end.
#pragma once

#include "baselib/buffers/string_tmpl.h"
#include "baselib/lumcore/gcom.h"

class ITAPI_STUB
{
public:
    GCOM_INTERFACE_NAME(ITAPI_STUB)

    // The session id the back end holds, empty when there is none.
    virtual CSTRING GetSessionId() = 0;
    // The back end takes over the session id of the service's cookie; an
    // empty id or one that is not a plain token is ignored.
    virtual void SetSessionId(const CSTRING& id) = 0;
    // The same for a cookie read for the page at pageUrl: taken only when
    // that page is of the service's own origin (ZEVR_IsServiceOrigin); true
    // when the id was taken. The web pages use this form.
    virtual bool SetSessionIdForPage(const WSTRING& pageUrl, const CSTRING& id) = 0;
    // The install the user restarted after a failure.
    virtual void NotifyRetry() = 0;

protected:
    ~ITAPI_STUB() = default;
};
