/*
 * Serves the monotonic counter, sleeping and calendar time either from the system or from a set of
 * atomics. g_fake selects the atomics, and a non-zero g_fixed_frame_ms on top of it turns the fake
 * clock into the fixed frame clock, which sleeping does not move. The install functions write the
 * time values before the flag that exposes them. The calendar conversions test the same two flags
 * to choose between UTC and the local zone.
 */
#include "platform/clock.h"

#include <time.h>

#include <atomic>
#include <thread>

static std::atomic<int> g_fake{0};
static std::atomic<uint32_t> g_fake_ms{0};
static std::atomic<int64_t> g_fake_unix_ms{0};
static std::atomic<uint32_t> g_fixed_frame_ms{0};  // non-zero: the fake clock is the fixed frame clock
static std::atomic<uint64_t> g_fixed_elapsed_ms{0};

static bool fixed() { return g_fake.load() && g_fixed_frame_ms.load(); }

uint32_t clock_ms()
{
    if (g_fake.load()) return g_fake_ms.load();
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    // Cutting the 64-bit value to 32 bits makes the counter wrap after about 49.7 days, so
    // intervals have to be taken by unsigned subtraction.
    return uint32_t(uint64_t(t.tv_sec) * 1000u + uint64_t(t.tv_nsec) / 1000000u);
}

void clock_sleep_ms(uint32_t ms)
{
    if (g_fake.load() && !g_fixed_frame_ms.load()) {
        g_fake_ms.fetch_add(ms);
        g_fake_unix_ms.fetch_add(ms);
        std::this_thread::yield();
        return;
    }
    struct timespec t;
    t.tv_sec = time_t(ms / 1000);
    t.tv_nsec = long(ms % 1000) * 1000000L;
    // nanosleep puts the unslept time back into t when a signal interrupts it, so a retry waits
    // only for the rest.
    while (nanosleep(&t, &t) != 0) {
    }
}

int64_t clock_unix_now()
{
    if (g_fake.load()) return g_fake_unix_ms.load() / 1000;
    return int64_t(time(nullptr));
}

void clock_unix_to_local(int64_t seconds, SYSTEMTIME* out)
{
    time_t t = time_t(seconds);
    struct tm v;
    *out = SYSTEMTIME{};
    // When the conversion fails, *out stays all zero.
    if (!(fixed() ? gmtime_r(&t, &v) : localtime_r(&t, &v))) return;
    out->wYear = uint16_t(v.tm_year + 1900);
    out->wMonth = uint16_t(v.tm_mon + 1);
    out->wDayOfWeek = uint16_t(v.tm_wday);
    out->wDay = uint16_t(v.tm_mday);
    out->wHour = uint16_t(v.tm_hour);
    out->wMinute = uint16_t(v.tm_min);
    out->wSecond = uint16_t(v.tm_sec);
}

int clock_local_to_unix(const SYSTEMTIME* local, int64_t* seconds)
{
    if (local->wMonth < 1 || local->wMonth > 12 || local->wDay < 1 || local->wDay > 31 || local->wHour > 23 ||
        local->wMinute > 59 || local->wSecond > 59 || local->wYear < 1601)
        return 1;
    struct tm v = {};
    v.tm_year = int(local->wYear) - 1900;
    v.tm_mon = int(local->wMonth) - 1;
    v.tm_mday = local->wDay;
    v.tm_hour = local->wHour;
    v.tm_min = local->wMinute;
    v.tm_sec = local->wSecond;
    v.tm_isdst = -1;
    time_t t = fixed() ? timegm(&v) : mktime(&v);
    // -1 is the error value but also the real second before 1970, so it is accepted when the date
    // is 31 December 1969 (69, 11, 31).
    if (t == time_t(-1) && !(v.tm_year == 69 && v.tm_mon == 11 && v.tm_mday == 31)) return 1;
    *seconds = int64_t(t);
    return 0;
}

void clock_local_time(SYSTEMTIME* out)
{
    if (g_fake.load()) {
        int64_t ms = g_fake_unix_ms.load();
        clock_unix_to_local(ms / 1000, out);
        out->wMilliseconds = uint16_t(ms % 1000);
        return;
    }
    struct timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    clock_unix_to_local(int64_t(t.tv_sec), out);
    out->wMilliseconds = uint16_t(t.tv_nsec / 1000000L);
}

void clock_fake_install(uint32_t ms, int64_t unix_seconds)
{
    // Cleared first, so that a frame length left from an earlier install cannot make fixed() true
    // for a plain fake clock.
    g_fixed_frame_ms.store(0);
    g_fake_ms.store(ms);
    g_fake_unix_ms.store(unix_seconds * 1000);
    g_fake.store(1);
}

void clock_fake_set(uint32_t ms) { g_fake_ms.store(ms); }

void clock_fake_remove()
{
    g_fake.store(0);
    g_fixed_frame_ms.store(0);
}

void clock_fixed_install(uint32_t frame_ms)
{
    clock_fake_install(0, kClockFixedStartUnix);
    g_fixed_elapsed_ms.store(0);
    // Stored last: fixed() turns true only once the start time and the elapsed count are in place.
    // A frame_ms of 0 leaves a plain fake clock.
    g_fixed_frame_ms.store(frame_ms);
}

uint32_t clock_fixed_frame_ms() { return fixed() ? g_fixed_frame_ms.load() : 0; }

void clock_fixed_step()
{
    const uint32_t ms = clock_fixed_frame_ms();
    if (!ms) return;
    g_fake_ms.fetch_add(ms);
    g_fake_unix_ms.fetch_add(ms);
    g_fixed_elapsed_ms.fetch_add(ms);
}

uint64_t clock_fixed_elapsed_ms() { return fixed() ? g_fixed_elapsed_ms.load() : 0; }
