// ThreadSanitizer: the worker's thread and its caller share the job's state.
#include "engine/base/worker_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/clock.h"

namespace {

// Polls like the frame loop does until the job has ended (bounded so a fault cannot hang the run).
int poll_until_done(CWORKER_THREAD* w)
{
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int r;
    while ((r = thread_poll_job(w)) == 2 && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
    return r;
}

struct Job {
    std::atomic<bool> gate{true};
    std::atomic<bool> started{false};
    std::atomic<bool> finished{false};
    int input = 0;
    int output = 0;
    int result = 0;
};

int run_job(void* p)
{
    auto* j = static_cast<Job*>(p);
    j->started = true;
    while (!j->gate.load()) std::this_thread::yield();
    j->output = j->input * 2;
    j->finished = true;
    return j->result;
}

}  // namespace

TEST(WorkerThread, EachResultIsTakenByExactlyOnePoll)
{
    CWORKER_THREAD w;
    thread_construct(&w);
    ASSERT_EQ(thread_create(&w, THREAD_PRIORITY_NORMAL), 0);
    EXPECT_EQ(thread_poll_job(&w), 2);  // never got a job

    Job ok, failing;
    ok.input = 21;
    failing.result = 1;
    EXPECT_EQ(thread_start_job(&w, run_job, &ok), 0);
    EXPECT_EQ(poll_until_done(&w), 0);
    EXPECT_EQ(ok.output, 42);
    EXPECT_EQ(thread_poll_job(&w), 2);  // already taken

    EXPECT_EQ(thread_start_job(&w, run_job, &failing), 0);
    EXPECT_EQ(poll_until_done(&w), 1);
    EXPECT_EQ(thread_poll_job(&w), 2);
    thread_destruct(&w);
}

TEST(WorkerThread, BusyWorkerRefusesASecondJob)
{
    CWORKER_THREAD w;
    thread_construct(&w);
    Job a, b;
    EXPECT_EQ(thread_start_job(&w, run_job, &a), 1);  // no thread yet
    ASSERT_EQ(thread_create(&w, THREAD_PRIORITY_NORMAL), 0);
    a.gate = false;
    ASSERT_EQ(thread_start_job(&w, run_job, &a), 0);
    EXPECT_EQ(thread_start_job(&w, run_job, &b), 1);
    EXPECT_EQ(thread_poll_job(&w), 2);
    a.gate = true;
    EXPECT_EQ(poll_until_done(&w), 0);
    EXPECT_FALSE(b.finished);
    thread_destruct(&w);
}

TEST(WorkerThread, DestroyingWaitsForTheRunningJob)
{
    CWORKER_THREAD w;
    thread_construct(&w);
    ASSERT_EQ(thread_create(&w, THREAD_PRIORITY_NORMAL), 0);
    Job j;
    j.gate = false;
    ASSERT_EQ(thread_start_job(&w, run_job, &j), 0);
    while (!j.started) std::this_thread::yield();
    std::atomic<bool> destroyed{false};
    std::thread closer([&] {
        thread_destruct(&w);
        destroyed = true;
    });
    j.gate = true;
    closer.join();
    EXPECT_TRUE(j.finished);
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(w.thread, nullptr);
    EXPECT_EQ(thread_poll_job(&w), 2);
}

TEST(WorkerThread, AJobStartedJustBeforeDestructionStillRuns)
{
    for (int i = 0; i < 50; ++i) {
        CWORKER_THREAD w;
        thread_construct(&w);
        ASSERT_EQ(thread_create(&w, THREAD_PRIORITY_NORMAL), 0);
        Job j;
        ASSERT_EQ(thread_start_job(&w, run_job, &j), 0);
        thread_destruct(&w);
        EXPECT_TRUE(j.finished);
        EXPECT_EQ(w.state, WORKER_IDLE);
    }
}

TEST(WorkerThread, TwoWorkersRunAtTheSameTime)
{
    CWORKER_THREAD w0, w1;
    thread_construct(&w0);
    thread_construct(&w1);
    ASSERT_EQ(thread_create(&w0, THREAD_PRIORITY_NORMAL), 0);
    ASSERT_EQ(thread_create(&w1, THREAD_PRIORITY_NORMAL), 0);
    // Each job waits for the other to have started: both must run at once to finish.
    static std::atomic<int> started;
    started = 0;
    auto meet = [](void*) -> int {
        started++;
        auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (started < 2 && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
        return started >= 2 ? 0 : 1;
    };
    ASSERT_EQ(thread_start_job(&w0, meet, nullptr), 0);
    ASSERT_EQ(thread_start_job(&w1, meet, nullptr), 0);
    EXPECT_EQ(poll_until_done(&w0), 0);
    EXPECT_EQ(poll_until_done(&w1), 0);
    thread_destruct(&w0);
    thread_destruct(&w1);
    thread_destruct(&w1);  // a second destruct is harmless
}

TEST(WorkerThread, WaitingForTheJobLeavesItsResultForThePoll)
{
    CWORKER_THREAD w;
    thread_construct(&w);
    thread_wait_job(&w);  // no thread and no job: returns at once
    ASSERT_EQ(thread_create(&w, THREAD_PRIORITY_NORMAL), 0);
    thread_wait_job(&w);
    Job j;
    j.gate = false;
    j.input = 21;
    j.result = 1;
    ASSERT_EQ(thread_start_job(&w, run_job, &j), 0);
    std::thread opener([&j] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        j.gate = true;
    });
    thread_wait_job(&w);
    EXPECT_TRUE(j.finished.load());
    EXPECT_EQ(j.output, 42);
    EXPECT_EQ(thread_poll_job(&w), 1);
    thread_wait_job(&w);  // the result was taken: nothing runs
    opener.join();
    thread_destruct(&w);
}

// Under the fixed frame clock the first poll after a start waits for the job, whose sleeps leave the clock
// where it was; a poll with no job running still answers at once.
TEST(WorkerThread, FixedClockPollWaitsForTheRunningJob)
{
    CWORKER_THREAD w;
    thread_construct(&w);
    ASSERT_EQ(thread_create(&w, THREAD_PRIORITY_NORMAL), 0);
    clock_fixed_install(16);
    EXPECT_EQ(thread_poll_job(&w), 2);
    Job j;
    j.input = 4;
    j.result = 1;
    auto slow = [](void* p) -> int {
        clock_sleep_ms(30);
        return run_job(p);
    };
    ASSERT_EQ(thread_start_job(&w, slow, &j), 0);
    EXPECT_EQ(thread_poll_job(&w), 1);
    EXPECT_EQ(j.output, 8);
    EXPECT_EQ(clock_ms(), 0u);
    EXPECT_EQ(thread_poll_job(&w), 2);
    clock_fake_remove();
    thread_destruct(&w);
}
