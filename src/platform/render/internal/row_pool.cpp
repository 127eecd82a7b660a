#include "platform/render/internal/row_pool.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace bw {

namespace {
// One pass over the rows, on the caller's stack while it runs.
struct Pass {
  RowPool::BandFn fn;
  void* ctx;
  int rows, band, bands;
  std::atomic<int> next{0};
  int done = 0;   // bands finished (under the pool's mutex)
  int users = 0;  // workers inside this pass (under the pool's mutex)
};
}  // namespace

struct RowPool::Shared {
  std::mutex m;
  std::condition_variable wake, finished;
  std::vector<std::thread> workers;
  Pass* current = nullptr;
  uint64_t generation = 0;  // counts passes (a new pass may sit where the last one did)
  bool quit = false;

  // Takes bands of `p` until none is left; returns how many it finished.
  static int Work(Pass& p) {
    int n = 0;
    for (;;) {
      const int b = p.next.fetch_add(1, std::memory_order_relaxed);
      if (b >= p.bands) return n;
      const int begin = b * p.band;
      p.fn(p.ctx, begin, std::min(p.rows, begin + p.band));
      ++n;
    }
  }

  // A worker joins the pass in flight when it wakes; one that wakes late finds it over
  // and sleeps again, so the caller never waits for a thread the system has not run yet.
  void Loop() {
    std::unique_lock<std::mutex> lock(m);
    uint64_t seen = 0;
    for (;;) {
      wake.wait(lock, [&] { return quit || (current && generation != seen); });
      if (quit) return;
      Pass* p = current;
      seen = generation;
      ++p->users;
      lock.unlock();
      const int n = Work(*p);
      lock.lock();
      p->done += n;
      --p->users;
      if (p->done == p->bands && p->users == 0) finished.notify_all();
    }
  }
};

int RowPool::UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

int RowPool::ThreadsFor(int threads) {
  // Past eight the bands get too thin for the hand-over to pay.
  return std::max(1, threads > 0 ? std::min(threads, 64) : std::min(UsableCores(), 8));
}

RowPool::RowPool(int threads) {
  m_Threads = ThreadsFor(threads);
  if (m_Threads <= 1) return;
  m_Shared = new Shared;
  for (int i = 1; i < m_Threads; ++i) m_Shared->workers.emplace_back([s = m_Shared] { s->Loop(); });
}

RowPool::~RowPool() {
  if (!m_Shared) return;
  {
    std::lock_guard<std::mutex> lock(m_Shared->m);
    m_Shared->quit = true;
  }
  m_Shared->wake.notify_all();
  for (auto& t : m_Shared->workers) t.join();
  delete m_Shared;
}

void RowPool::Run(int rows, int minRows, BandFn fn, void* ctx) {
  if (rows <= 0) return;
  minRows = std::max(1, minRows);
  if (!m_Shared || rows < 2 * minRows) {
    fn(ctx, 0, rows);
    return;
  }
  Shared& s = *m_Shared;
  Pass p;
  p.fn = fn;
  p.ctx = ctx;
  p.rows = rows;
  // A few bands per thread even out threads that start late or share a core.
  const int bands = std::min(rows / minRows, m_Threads * 4);
  p.band = (rows + bands - 1) / bands;
  p.bands = (rows + p.band - 1) / p.band;
  {
    std::lock_guard<std::mutex> lock(s.m);
    s.current = &p;
    ++s.generation;
  }
  s.wake.notify_all();
  const int mine = Shared::Work(p);
  std::unique_lock<std::mutex> lock(s.m);
  p.done += mine;
  s.finished.wait(lock, [&] { return p.done == p.bands && p.users == 0; });
  s.current = nullptr;
}

}  // namespace bw
