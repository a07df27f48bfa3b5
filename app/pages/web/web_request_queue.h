// CWebRequestQueue: the shop view's requests in their order, apart from any
// window. The view has one frame, so a navigation ends the one before it:
// - a page that is only shown (m_shownOnly) and still unsent gives way to any
//   later request, as only the last such page would be seen;
// - a request that may change something at the service (the logout, an
//   address handed in from elsewhere) is never dropped, and once sent the next
//   request waits until its page completed (or the frame completed another
//   page instead: a redirect, a link), or kHoldMs passed for a service that
//   never answers.
// A sent request leaves the queue when its page completes or the next request
// is sent. UI thread only; no Qt type appears here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>

#include "pages/web/web_request.h"

class CWebRequestQueue
{
public:
    static constexpr uint32_t kHoldMs = 10000;

    CWebRequestQueue() = default;
    CWebRequestQueue(const CWebRequestQueue&) = delete;
    CWebRequestQueue& operator=(const CWebRequestQueue&) = delete;
    ~CWebRequestQueue();

    // Takes request over (null is ignored).
    void Add(WEB_REQUEST* request);
    // True when Next would hand a request out at nowMs.
    bool CanSend(uint32_t nowMs) const;
    // The first unsent request, numbered ++counter, when one may leave at nowMs; null otherwise. What was
    // sent before it leaves the queue. The queue keeps the request.
    WEB_REQUEST* Next(int& counter, uint32_t nowMs);
    // A page completed whose address carries executionId (0: none): the sent request with that number,
    // out of the queue (null when none has it). Unless the page is that of an earlier request, the request
    // sent last holds the next back no longer.
    std::unique_ptr<WEB_REQUEST> Complete(int executionId);
    // Deletes every request.
    void Clear();

    size_t GetCount() const { return m_requests.size(); }
    // True while a sent request that must reach the service has not completed.
    bool IsHolding(uint32_t nowMs) const;

private:
    std::list<std::unique_ptr<WEB_REQUEST>> m_requests;
    int m_heldId = 0;         // the request that holds the queue, 0 for none
    uint32_t m_heldSince = 0; // when it was sent
};
