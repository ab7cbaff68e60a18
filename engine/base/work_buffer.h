#pragma once
// CWORK_BUFFER: a large 64-byte-aligned scratch buffer that one user at a time borrows (lock, use, unlock
// before the operation returns). Nothing is kept between borrowings: the unlock gives the pages back to
// the system.
#include <atomic>
#include <cstdint>

struct CWORK_BUFFER {
    void* raw;             // the allocation
    uint8_t* data;         // raw rounded up to a multiple of 64
    int size_kb;
    std::atomic<int> busy; // 0 free, 1 borrowed
};

void workbuf_construct(CWORK_BUFFER* buf);
// Frees any old memory and allocates size_kb KB. Returns the aligned pointer, or null (size 0) when the
// size is not positive or the memory cannot be had.
uint8_t* workbuf_alloc(CWORK_BUFFER* buf, int size_kb);
void workbuf_free(CWORK_BUFFER* buf);
uint8_t* workbuf_data(CWORK_BUFFER* buf);
int workbuf_size_kb(const CWORK_BUFFER* buf);
// Size in bytes (size_kb * 1024) without int overflow.
int64_t workbuf_size_bytes(const CWORK_BUFFER* buf);
// The last n bytes: data + size * 1024 - n.
uint8_t* workbuf_tail(CWORK_BUFFER* buf, int n);
// Waits (1 ms steps) until the buffer is free, then marks it borrowed in one atomic step.
void workbuf_lock(CWORK_BUFFER* buf);
void workbuf_unlock(CWORK_BUFFER* buf);

// The game's two buffers: A sized from the configuration, B of 2046 KB.
CWORK_BUFFER* workbuf_a();
CWORK_BUFFER* workbuf_b();
