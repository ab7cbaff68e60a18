// ThreadSanitizer: the fixed clock is read and slept on from several threads.
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>

TEST(Clock, FakeClockMovesOnlyWhenToldOrSleeping)
{
    clock_fake_install(1000, 1700000000);
    EXPECT_EQ(clock_ms(), 1000u);
    clock_sleep_ms(250);
    EXPECT_EQ(clock_ms(), 1250u);
    clock_fake_set(0xFFFFFFF0u);
    clock_sleep_ms(0x20);
    EXPECT_EQ(clock_ms(), 0x10u);  // wraps like a 32-bit millisecond counter
    EXPECT_EQ(clock_unix_now(), 1700000000 + 0);
    clock_fake_remove();
    uint32_t a = clock_ms();
    clock_sleep_ms(2);
    EXPECT_GE(uint32_t(clock_ms() - a), 2u);
}

TEST(Clock, LocalTimeRoundTrip)
{
    SYSTEMTIME t{};
    clock_unix_to_local(1700000000, &t);
    int64_t back = 0;
    ASSERT_EQ(clock_local_to_unix(&t, &back), 0);
    EXPECT_EQ(back, 1700000000);
    EXPECT_GE(t.wYear, 2023);
    SYSTEMTIME bad = t;
    bad.wMonth = 13;
    EXPECT_EQ(clock_local_to_unix(&bad, &back), 1);
}

// The fixed frame clock moves only by whole frames: sleeping, on any thread, really sleeps and leaves the
// game's time alone. Its calendar starts at a fixed moment and reads as UTC in every time zone.
TEST(Clock, FixedClockMovesOnlyByFrames)
{
    const char* tz = std::getenv("TZ");
    const std::string saved_tz = tz ? tz : "";
    setenv("TZ", "JST-9", 1);  // nine hours ahead of UTC
    tzset();
    clock_fixed_install(16);
    EXPECT_EQ(clock_fixed_frame_ms(), 16u);
    EXPECT_EQ(clock_ms(), 0u);
    const auto real = std::chrono::steady_clock::now();
    clock_sleep_ms(20);
    std::thread([] { clock_sleep_ms(5); }).join();
    EXPECT_GE(std::chrono::steady_clock::now() - real, std::chrono::milliseconds(20));
    EXPECT_EQ(clock_ms(), 0u);
    for (int i = 0; i < 63; ++i) clock_fixed_step();
    EXPECT_EQ(clock_ms(), 1008u);
    EXPECT_EQ(clock_fixed_elapsed_ms(), 1008u);
    EXPECT_EQ(clock_unix_now(), kClockFixedStartUnix + 1);

    SYSTEMTIME t{};
    clock_local_time(&t);
    const SYSTEMTIME want{2024, 1, 1, 1, 10, 0, 1, 8};  // a Monday, 10:00:01.008
    EXPECT_EQ(std::memcmp(&t, &want, sizeof t), 0) << t.wYear << "-" << t.wMonth << "-" << t.wDay << " " << t.wHour;
    int64_t back = 0;
    ASSERT_EQ(clock_local_to_unix(&t, &back), 0);
    EXPECT_EQ(back, kClockFixedStartUnix + 1);

    clock_fake_remove();
    EXPECT_EQ(clock_fixed_frame_ms(), 0u);
    clock_fixed_step();  // without the fixed clock: nothing
    clock_local_time(&t);
    EXPECT_GE(t.wYear, 2024);
    if (tz)
        setenv("TZ", saved_tz.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}
