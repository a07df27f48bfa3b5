// PopupQueHandler: the one queue of event-driven popups. Producers (the side
// bar, the device's page) put a request in; the side bar's popup timer takes
// at most one a tick and shows it. It sits in the shell, below the page
// families that fill and serve it. Nothing comes out while a popup runs (the modal counter is above 0) or a
// close of the main window waits for the popups to end.
//
// Two lists: the priority list empties before the normal list is looked at.
// A heap object in an argument belongs to the request from the moment it is
// queued; whoever pops the request owns it. Requests still waiting when the
// queue goes have their payloads freed (ReleasePopupRequest), so every payload
// is freed exactly once. Both operations hold the queue's lock; any thread.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>

#include "baselib/events/zev_events.h"

// One popup request: the event id it stands for (or a popup-only id) and two
// pointer-sized arguments: a number, a flag or the address of a heap payload.
struct POPUP_REQUEST
{
    ZEVEventType requestId = 0;
    intptr_t arg1 = 0;
    intptr_t arg2 = 0;
};

// Where PopupQueHandler::Add puts a request.
enum POPUP_QUEUE_LIST
{
    POPUP_QUEUE_NORMAL = 10,         // end of the normal list
    POPUP_QUEUE_PRIORITY = 11,       // end of the priority list
    POPUP_QUEUE_PRIORITY_FIRST = 12, // front of the priority list
};

class PopupQueHandler
{
public:
    // The process's queue, made on first use.
    static PopupQueHandler* GetInstance();

    // A queue of its own (tests); the program uses GetInstance.
    PopupQueHandler() = default;
    ~PopupQueHandler();
    PopupQueHandler(const PopupQueHandler&) = delete;
    PopupQueHandler& operator=(const PopupQueHandler&) = delete;

    // Queues {requestId, arg1, arg2} as listType says. An unknown list type is
    // reported and the request's payload freed at once: nobody else takes it.
    void Add(ZEVEventType requestId, int listType, intptr_t arg1, intptr_t arg2);
    // The next request, unless a popup runs, a close waits or both lists are
    // empty; out is written only when the result is true.
    bool Pop(POPUP_REQUEST& out);
    // Requests waiting in both lists.
    size_t GetCount() const;
    // Frees the payloads of every waiting request and empties both lists.
    void Clear();

private:
    mutable std::mutex mLock;
    std::deque<POPUP_REQUEST> mNormal;
    std::deque<POPUP_REQUEST> mPriority;
};

// Frees what a request's arguments carry, by request id (the dispatch's table:
// a drive-list text, the maintenance texts, a status, a self-update or
// system-files request); plain words and shared lists are left alone.
void ReleasePopupRequest(const POPUP_REQUEST& request);
