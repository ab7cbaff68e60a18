/*
 * One background thread runs one job at a time, handed over through a state guarded by the lock.
 * The state goes from idle to running to ended, and to taken once a poll has collected the result;
 * a new job is accepted when idle or taken. Construct first, then create the thread, then start
 * jobs.
 */
#include "engine/base/worker_thread.h"

#include <chrono>
#include <thread>

#include "platform/clock.h"
#include "platform/thread.h"

static void worker_body(void* p)
{
    auto* w = static_cast<CWORKER_THREAD*>(p);
    std::unique_lock<std::mutex> lk(w->lock);
    for (;;) {
        // The condition is tested under the lock, so a wake-up sent before the thread waits is not
        // lost and a spurious one is ignored.
        w->wake.wait(lk, [w] { return w->state == WORKER_RUNNING || w->quit; });
        // A job already handed over is still run when quit is set; the thread leaves on the next
        // pass.
        if (w->state != WORKER_RUNNING) return;  // quit with no job waiting
        WorkerJobFn job = w->job;
        void* arg = w->arg;
        // The job runs unlocked so that polls and waits can look at the state meanwhile.
        lk.unlock();
        int r = job ? job(arg) : 1;
        lk.lock();
        w->result = r;  // before the state, so a poll that sees the end reads this job's result
        w->state = WORKER_ENDED;
        w->ended.notify_all();
    }
}

CWORKER_THREAD::~CWORKER_THREAD() { thread_destruct(this); }

void thread_construct(CWORKER_THREAD* w)
{
    w->thread = nullptr;
    w->job = nullptr;
    w->arg = nullptr;
    w->result = 0;
    w->state = WORKER_IDLE;
    w->quit = false;
}

int thread_create(CWORKER_THREAD* w, int /*priority*/)
{
    if (w->thread) return 0;
    return plat_thread_start(&w->thread, worker_body, w);
}

int thread_start_job(CWORKER_THREAD* w, WorkerJobFn job, void* arg)
{
    {
        std::lock_guard<std::mutex> g(w->lock);
        // An ended job whose result has not been polled also blocks a new one, which keeps that
        // result from being overwritten.
        if (!w->thread || w->quit || (w->state != WORKER_IDLE && w->state != WORKER_TAKEN)) return 1;
        w->job = job;
        w->arg = arg;
        w->state = WORKER_RUNNING;
    }
    w->wake.notify_one();
    return 0;
}

int thread_poll_job(CWORKER_THREAD* w)
{
    std::unique_lock<std::mutex> g(w->lock);
    // With a nonzero fixed frame time the poll blocks until the job ends, so its outcome does not
    // depend on how fast the thread runs.
    if (w->state == WORKER_RUNNING && w->thread && clock_fixed_frame_ms())
        w->ended.wait(g, [w] { return w->state != WORKER_RUNNING; });
    // 2 covers running, never started and already taken; a job returning 2 itself would look the
    // same.
    if (w->state != WORKER_ENDED) return 2;
    w->state = WORKER_TAKEN;
    return w->result;
}

void thread_wait_job(CWORKER_THREAD* w)
{
    for (;;) {
        {
            std::lock_guard<std::mutex> g(w->lock);
            // Waiting leaves the state at ended, so thread_poll_job must still collect the result.
            if (!w->thread || w->state != WORKER_RUNNING) return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void thread_destruct(CWORKER_THREAD* w)
{
    if (!w->thread) return;
    {
        std::lock_guard<std::mutex> g(w->lock);
        w->quit = true;
    }
    w->wake.notify_one();
    // The join lasts until a running job has returned, so its argument must stay valid until then.
    // Afterwards the fields are reset, and thread_create can start a new thread.
    plat_thread_join(w->thread);
    w->thread = nullptr;
    w->quit = false;
    w->state = WORKER_IDLE;  // the last job's result is dropped
}
