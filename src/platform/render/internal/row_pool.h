// A small persistent pool of threads that share the software renderer's full-frame passes
// by bands of rows. The caller works too and returns when every band is done, so a pass
// split over it reads and writes exactly what it would on one thread. One caller at a time.
#pragma once

#include <cstddef>

namespace bw {

class RowPool {
 public:
  // The work of rows [begin, end); bands never overlap.
  using BandFn = void (*)(void* ctx, int begin, int end);

  // `threads` as asked (0 = one per usable core, at most 8; 1 = no workers).
  explicit RowPool(int threads = 0);
  ~RowPool();
  RowPool(const RowPool&) = delete;
  RowPool& operator=(const RowPool&) = delete;

  // Threads drawing, the caller included.
  int threads() const { return m_Threads; }
  // Runs fn over rows [0, rows) in bands of at least `minRows` rows.
  void Run(int rows, int minRows, BandFn fn, void* ctx);
  template <class F>
  void For(int rows, int minRows, F& f) {
    Run(rows, minRows, [](void* c, int b, int e) { (*static_cast<F*>(c))(b, e); }, &f);
  }
  template <class F>
  void For(int rows, int minRows, F&& f) {
    For(rows, minRows, f);
  }

  // Cores this process may run on (its affinity mask), at least 1.
  static int UsableCores();
  // The threads a pool asked for `threads` has.
  static int ThreadsFor(int threads);

 private:
  struct Shared;
  Shared* m_Shared = nullptr;
  int m_Threads = 1;
};

}  // namespace bw
