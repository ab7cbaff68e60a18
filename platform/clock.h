#pragma once
// Clock service: a monotonic millisecond counter (wraps like a 32-bit millisecond timer), sleeping,
// and the local calendar time. Tests install a fake clock: its time moves only when the test sets it or
// when code sleeps, so nothing waits for real time.
#include <cstdint>

// Calendar time record with the engine's field order (16 bytes).
struct SYSTEMTIME {
    uint16_t wYear;
    uint16_t wMonth;      // 1-12
    uint16_t wDayOfWeek;  // 0 Sunday
    uint16_t wDay;
    uint16_t wHour;
    uint16_t wMinute;
    uint16_t wSecond;
    uint16_t wMilliseconds;
};
static_assert(sizeof(SYSTEMTIME) == 16);

// Milliseconds since an arbitrary start.
uint32_t clock_ms();
// Sleeps for the given milliseconds (with a fake clock: advances it and returns at once).
void clock_sleep_ms(uint32_t ms);
// Seconds since 1970 (UTC) now.
int64_t clock_unix_now();
// Local time now.
void clock_local_time(SYSTEMTIME* out);
// Conversions between seconds since 1970 (UTC) and local calendar time. The second returns 1 for a
// record that names no valid time.
void clock_unix_to_local(int64_t seconds, SYSTEMTIME* out);
int clock_local_to_unix(const SYSTEMTIME* local, int64_t* seconds);

// Fake clock for tests: while installed, clock_ms() returns `ms`, clock_unix_now() returns
// `unix_seconds` and clock_sleep_ms() adds to both.
void clock_fake_install(uint32_t ms, int64_t unix_seconds);
void clock_fake_set(uint32_t ms);
void clock_fake_remove();
