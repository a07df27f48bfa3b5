#include "pages/web/web_request_queue.h"

namespace
{
// A local page never reaches the service, so it is only shown whatever its flag says.
bool MustReachService(const WEB_REQUEST& request)
{
    return !request.m_shownOnly && !request.m_local;
}
} // namespace

CWebRequestQueue::~CWebRequestQueue() = default;

void CWebRequestQueue::Add(WEB_REQUEST* request)
{
    if (request == nullptr)
        return;
    m_requests.remove_if([](const std::unique_ptr<WEB_REQUEST>& queued)
                         { return queued->m_executionId == 0 && !MustReachService(*queued); });
    m_requests.emplace_back(request);
}

bool CWebRequestQueue::IsHolding(uint32_t nowMs) const
{
    // Ticks wrap: the difference still counts the time since the send.
    return m_heldId != 0 && nowMs - m_heldSince < kHoldMs;
}

bool CWebRequestQueue::CanSend(uint32_t nowMs) const
{
    if (IsHolding(nowMs))
        return false;
    for (const std::unique_ptr<WEB_REQUEST>& queued : m_requests)
    {
        if (queued->m_executionId == 0)
            return true;
    }
    return false;
}

WEB_REQUEST* CWebRequestQueue::Next(int& counter, uint32_t nowMs)
{
    if (!CanSend(nowMs))
        return nullptr;
    // The view's one frame moves on to the next request, so whatever was sent before it never completes
    // any more: it leaves the queue now instead of staying there for the whole run.
    m_requests.remove_if([](const std::unique_ptr<WEB_REQUEST>& queued) { return queued->m_executionId != 0; });
    WEB_REQUEST* request = m_requests.front().get();
    request->m_executionId = ++counter;
    m_heldId = MustReachService(*request) ? request->m_executionId : 0;
    m_heldSince = nowMs;
    return request;
}

std::unique_ptr<WEB_REQUEST> CWebRequestQueue::Complete(int executionId)
{
    // An earlier request's page can report after the next one was sent; any other page is the held
    // request's own, or one the frame went to instead of it.
    if (executionId == 0 || executionId >= m_heldId)
        m_heldId = 0;
    if (executionId == 0)
        return nullptr;
    for (auto it = m_requests.begin(); it != m_requests.end(); ++it)
    {
        if ((*it)->m_executionId == executionId)
        {
            std::unique_ptr<WEB_REQUEST> done = std::move(*it);
            m_requests.erase(it);
            return done;
        }
    }
    return nullptr;
}

void CWebRequestQueue::Clear()
{
    m_requests.clear();
    m_heldId = 0;
}
