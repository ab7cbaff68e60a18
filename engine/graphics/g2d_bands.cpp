// The band pool: helper threads started on the first large draw, waiting on a condition variable between
// draws, asked to end and joined when the program exits. A draw is posted under the pool's lock; the
// drawing thread and every helper that takes it claim bands by an atomic counter until none are left, so a
// helper that wakes late costs the draw nothing. The next draw is posted only when no helper is still
// inside the last one.
#include "engine/graphics/g2d_bands.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/thread.h"

namespace {

constexpr int kMaxThreads = 4;
constexpr int32_t kBandsPerThread = 4;  // more bands than threads: a slow thread holds up less
constexpr int32_t kMinBandRows = 8;

// Asked once: the library reads the system's list of online processors on every call, and draws ask often.
int default_threads()
{
    static const int n = [] {
        const unsigned cores = std::thread::hardware_concurrency();
        return std::clamp<int>(cores ? int(cores) : 1, 1, kMaxThreads);
    }();
    return n;
}

std::atomic<int> g_threads{-1};

struct Job {
    G2D_BAND_FN fn = nullptr;
    void* ctx = nullptr;
    int32_t rows = 0, band_rows = 1, bands = 0;
    int helpers = 0;  // helpers that may take it
};

struct Pool {
    std::mutex submit;  // one draw at a time uses the helpers
    std::mutex m;
    std::condition_variable wake, idle;
    PLAT_THREAD* helpers[kMaxThreads - 1] = {};
    int started = 0;
    bool quit = false;
    uint64_t posted = 0;  // draws posted so far
    bool open = false;    // the posted draw may still be taken
    int inside = 0;       // helpers working on the posted draw
    int taken = 0;        // helpers that took it
    Job job;
    std::atomic<int32_t> next{0}, finished{0};

    ~Pool()
    {
        {
            std::lock_guard<std::mutex> lk(m);
            quit = true;
        }
        wake.notify_all();
        for (int i = 0; i < started; ++i) plat_thread_join(helpers[i]);
    }

    // Claims and runs bands of the posted draw until none are left.
    void work(const Job& j)
    {
        for (int32_t b; (b = next.fetch_add(1, std::memory_order_relaxed)) < j.bands;) {
            const int32_t first = b * j.band_rows;
            j.fn(j.ctx, first, std::min(j.band_rows, j.rows - first));
            if (finished.fetch_add(1, std::memory_order_acq_rel) + 1 == j.bands) {
                std::lock_guard<std::mutex> lk(m);
                idle.notify_all();
            }
        }
    }

    void helper_loop()
    {
        uint64_t seen = 0;
        std::unique_lock<std::mutex> lk(m);
        for (;;) {
            wake.wait(lk, [&] { return quit || posted != seen; });
            if (quit) return;
            seen = posted;
            if (!open || taken == job.helpers) continue;
            ++taken;
            ++inside;
            const Job j = job;
            lk.unlock();
            work(j);
            lk.lock();
            if (--inside == 0) idle.notify_all();
        }
    }

    static void helper_entry(void* self) { static_cast<Pool*>(self)->helper_loop(); }

    void start_helpers(int want)
    {
        while (started < want && plat_thread_start(&helpers[started], helper_entry, this) == 0) ++started;
    }

    void run(const Job& j)
    {
        {
            std::unique_lock<std::mutex> lk(m);
            idle.wait(lk, [&] { return inside == 0; });
            job = j;
            next.store(0, std::memory_order_relaxed);
            finished.store(0, std::memory_order_relaxed);
            open = true;
            taken = 0;
            ++posted;
        }
        wake.notify_all();
        work(j);
        std::unique_lock<std::mutex> lk(m);
        idle.wait(lk, [&] { return finished.load(std::memory_order_acquire) == j.bands && inside == 0; });
        open = false;
    }
};

Pool& pool()
{
    static Pool p;
    return p;
}

}  // namespace

int g2d_band_threads()
{
    const int n = g_threads.load(std::memory_order_relaxed);
    return n < 0 ? default_threads() : n;
}

void g2d_set_band_threads(int n)
{
    g_threads.store(std::clamp(n, 1, default_threads()), std::memory_order_relaxed);
}

void g2d_bands(int32_t rows, int64_t pixels, G2D_BAND_FN fn, void* ctx)
{
    const int threads = g2d_band_threads();
    if (rows < 2 * kMinBandRows || pixels < G2D_BAND_MIN_PIXELS || threads < 2) {
        if (rows > 0) fn(ctx, 0, rows);
        return;
    }
    Pool& p = pool();
    std::unique_lock<std::mutex> turn(p.submit, std::try_to_lock);
    if (!turn.owns_lock()) {
        fn(ctx, 0, rows);
        return;
    }
    p.start_helpers(threads - 1);
    const int helpers = std::min(p.started, threads - 1);
    if (helpers == 0) {
        fn(ctx, 0, rows);
        return;
    }
    Job j;
    j.fn = fn;
    j.ctx = ctx;
    j.rows = rows;
    j.helpers = helpers;
    const int32_t want = (helpers + 1) * kBandsPerThread;
    j.band_rows = std::max(kMinBandRows, (rows + want - 1) / want);
    j.bands = (rows + j.band_rows - 1) / j.band_rows;
    p.run(j);
}
