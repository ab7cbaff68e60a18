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

// Fixed frame clock for reproducible headless runs: a fake clock that starts at 0 ms on the calendar
// moment kClockFixedStartUnix and moves only through clock_fixed_step, by `frame_ms` each call. Sleeping
// really sleeps and leaves it alone, so no thread but the frame loop moves the game's time. Local time is
// UTC while it is installed, whatever the time zone. clock_fake_remove ends it.
constexpr int64_t kClockFixedStartUnix = 1704103200;  // 2024-01-01 10:00:00 UTC
void clock_fixed_install(uint32_t frame_ms);
// The frame's milliseconds, 0 when the fixed clock is not installed.
uint32_t clock_fixed_frame_ms();
// Moves the fixed clock (and the calendar) on by one frame.
void clock_fixed_step();
// Milliseconds the fixed clock moved since it was installed.
uint64_t clock_fixed_elapsed_ms();
