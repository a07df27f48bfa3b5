// WEB_REQUEST: a navigation a shop page's controller hands its view
// (IView::SetData); the view owns it from then on. No Qt type appears here.
#pragma once

#include "baselib/buffers/string_tmpl.h"

struct WEB_REQUEST
{
    WSTRING m_url;         // gains the execution-id parameter when it is sent
    int m_executionId = 0; // 0 until sent, then its number
    bool m_local = false; // an offline page: no execution id, and its links are not filtered as the service's
    // A page that is only shown (a local page always is): while unsent, a later request takes its place. Any other request (the
    // logout, an address from elsewhere) may change something at the service, so it is never dropped
    // and the next request waits for its page.
    bool m_shownOnly = false;
};
