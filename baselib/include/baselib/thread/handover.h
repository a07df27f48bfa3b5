#pragma once
// Objects handed to another thread through a queue ThreadSanitizer cannot see
// into: Qt's event queues wait on futexes inside a library built without it.
// The sender marks the object once it is complete, just before queueing it;
// the receiver marks it before reading it. The sanitizer then orders the two
// as the queue does. Nothing happens in other builds.

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define BASELIB_HANDOVER_TSAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define BASELIB_HANDOVER_TSAN 1
#endif

#ifdef BASELIB_HANDOVER_TSAN
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

namespace handover
{

inline void Sent(const void* object)
{
#ifdef BASELIB_HANDOVER_TSAN
    __tsan_release(const_cast<void*>(object));
#else
    (void)object;
#endif
}

inline void Received(const void* object)
{
#ifdef BASELIB_HANDOVER_TSAN
    __tsan_acquire(const_cast<void*>(object));
#else
    (void)object;
#endif
}

} // namespace handover
