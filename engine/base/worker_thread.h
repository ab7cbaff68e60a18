#pragma once
// Worker thread: runs one job function at a time for the main thread, which starts a job and polls it
// once per frame until it has ended. Between jobs the thread waits (it costs nothing while idle).
// Destroying a worker asks it to end and joins it: a job in progress always finishes.
// Under the fixed frame clock a poll waits for a running job to end, so a job is seen ending at the first
// poll after its start however busy the machine is.
#include <condition_variable>
#include <mutex>

struct PLAT_THREAD;

using WorkerJobFn = int (*)(void* arg);  // 0 done, 1 failed by convention

enum WorkerState : int {
    WORKER_IDLE = 0,        // no job yet
    WORKER_RUNNING = 1,     // job requested or running
    WORKER_ENDED = 4,       // job ended, result waiting
    WORKER_TAKEN = 8,       // result taken
};

constexpr int THREAD_PRIORITY_NORMAL = 0;

struct CWORKER_THREAD {
    std::mutex lock;               // around the state hand-over
    std::condition_variable wake;  // the thread waits on it between jobs
    std::condition_variable ended;  // told when a job ends
    PLAT_THREAD* thread = nullptr;
    WorkerJobFn job = nullptr;
    void* arg = nullptr;  // owned by the caller; never freed by the worker
    int result = 0;
    int state = WORKER_IDLE;
    bool quit = false;  // set by destruct; a job already started still runs

    CWORKER_THREAD() = default;
    CWORKER_THREAD(const CWORKER_THREAD&) = delete;
    CWORKER_THREAD& operator=(const CWORKER_THREAD&) = delete;
    ~CWORKER_THREAD();  // joins a thread that was not destroyed explicitly
};

void thread_construct(CWORKER_THREAD* w);
// 0, or 1 when the thread cannot be created. The priority is accepted for every caller's sake; all
// workers run at the normal priority.
int thread_create(CWORKER_THREAD* w, int priority);
// 0; 1 (and nothing changes) when there is no thread or the worker is not idle (a job running or
// its result not yet taken).
int thread_start_job(CWORKER_THREAD* w, WorkerJobFn job, void* arg);
// The job's result once it has ended (taken by exactly one poll); 2 while it runs, when no job was
// started and when the result was already taken. Under the fixed frame clock it waits for a running job.
int thread_poll_job(CWORKER_THREAD* w);
// Waits until a job that was started has ended (at once when none runs); its result stays for the poll.
void thread_wait_job(CWORKER_THREAD* w);
// Asks the thread to end and joins it; a running job finishes first and its result is dropped.
void thread_destruct(CWORKER_THREAD* w);
