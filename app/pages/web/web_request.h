// WEB_REQUEST: a navigation a shop page's controller hands its view
// (IView::SetData); the view owns it from then on. No Qt type appears here.
#pragma once

#include "baselib/buffers/string_tmpl.h"

struct WEB_REQUEST
{
    WSTRING m_url;         // gains the execution-id parameter when it is sent
    int m_executionId = 0; // 0 until sent, then its number
    bool m_local = false; // an offline page: no execution id, and its links are not filtered as the service's
};
