/*
 * Wraps a pthread in a heap record that carries the function and its argument to the new thread;
 * the record lives until plat_thread_join frees it.
 */
#include "platform/thread.h"

#include <pthread.h>

#include <new>

struct PLAT_THREAD {
    pthread_t id;
    PlatThreadFn fn;
    void* arg;
};

static void* thread_entry(void* p)
{
    auto* t = static_cast<PLAT_THREAD*>(p);
    t->fn(t->arg);
    return nullptr;
}

int plat_thread_start(PLAT_THREAD** out, PlatThreadFn fn, void* arg)
{
    *out = nullptr;
    auto* t = new (std::nothrow) PLAT_THREAD{};
    if (!t) return 1;
    t->fn = fn;
    t->arg = arg;
    // fn and arg must be set before this call, since the new thread may read them at once.
    if (pthread_create(&t->id, nullptr, thread_entry, t) != 0) {
        delete t;
        return 1;
    }
    *out = t;
    return 0;
}

void plat_thread_join(PLAT_THREAD* thread)
{
    if (!thread) return;
    pthread_join(thread->id, nullptr);
    delete thread;
}

int plat_thread_is_current(const PLAT_THREAD* thread)
{
    return thread && pthread_equal(thread->id, pthread_self()) ? 1 : 0;
}
