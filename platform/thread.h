#pragma once
// Thread service: starting and joining a thread, with creation failure reported as a result (the
// engine is built without exceptions). Threads are never killed: they are asked to end and joined.

struct PLAT_THREAD;

using PlatThreadFn = void (*)(void* arg);

// 0 and *out set, or 1 when the thread cannot be created.
int plat_thread_start(PLAT_THREAD** out, PlatThreadFn fn, void* arg);
// Waits for the thread to end and frees it.
void plat_thread_join(PLAT_THREAD* thread);
// 1 when called on the given thread.
int plat_thread_is_current(const PLAT_THREAD* thread);
