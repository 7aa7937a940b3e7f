#include "base/worker_pool.hpp"

#include "base/interrupt.hpp"

#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <expected>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace tarvex::pool_detail {

namespace {

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

// The stack of every pool thread: what the positions of every caller have
// always had on a pool thread, and a quarter of the address space a thread
// of the system's default takes, so that an address-space limit leaves room
// for four times as many.
constexpr std::size_t kStackBytes = std::size_t{4} << 20;

// Set while this thread runs positions of a pool: a task that runs the pool
// again runs inline rather than waiting on threads its own run occupies.
thread_local bool on_pool_thread = false;

class PoolThreadMark {
 public:
  PoolThreadMark() : previous_(on_pool_thread) { on_pool_thread = true; }
  ~PoolThreadMark() { on_pool_thread = previous_; }
  PoolThreadMark(const PoolThreadMark&) = delete;
  PoolThreadMark& operator=(const PoolThreadMark&) = delete;

 private:
  bool previous_;
};

// Set in the child of a fork: the pools and their threads are the parent's
// (the child has none of those threads, while a pool's state may count them
// as taking part), so a run in the child waits for threads that never come.
// Every run there takes its positions on the calling thread instead, which
// changes no result.
std::atomic<bool> forked_child{false};

void mark_forked_child() { forked_child.store(true, std::memory_order_relaxed); }

bool in_forked_child() {
  static const bool watched = ::pthread_atfork(nullptr, nullptr, &mark_forked_child) == 0;
  // Without the watch a fork goes unseen: the pool then runs as before.
  return watched && forked_child.load(std::memory_order_relaxed);
}

std::string system_text(int code) {
  char buffer[256];
  return std::string(::strerror_r(code, buffer, sizeof buffer));
}

void futex_wait(std::atomic<std::uint32_t>& word, std::uint32_t seen) {
  ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
}

void futex_wake(std::atomic<std::uint32_t>& word, int count) {
  ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
}

inline void spin_pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

std::int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// How long a thread with nothing to do keeps watching for work before it
// sleeps: runs that follow one another closely (a batch after its layout, the
// batches of a stream) then find their threads awake.
constexpr std::int64_t kSpinNs = 50'000;
// How long the threads stay awake after `WorkerPool::wake`.
constexpr std::int64_t kWarmNs = 2'000'000;

// The heap the C library gives a new thread on its first allocation (while
// it makes heaps per thread): 64 MiB reserved, and twice that while the heap
// is being aligned. A thread that finds no room for one gets none and has
// each of its allocations mapped apart, until the address space or the
// count of mappings runs out and the C library ends the process (it
// allocates thread-local storage, and registers the destructors of
// thread-local objects, on first use).
constexpr std::size_t kThreadHeapBytes = std::size_t{64} << 20;
// The room of a thread's other first allocations.
constexpr std::size_t kThreadRoom = std::size_t{1} << 20;

// The threads of this process now.
std::size_t threads_in_process() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return 1;
  char line[128];
  std::size_t threads = 1;
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::sscanf(line, "Threads: %zu", &threads) == 1) break;
  }
  std::fclose(status);
  return threads;
}

// Starts up to `count` threads, one at a time, each with the pool's stack
// size, with the process's asynchronous signals blocked (they go to the
// threads that run the caller's code) and with its thread-local storage set
// up before it runs anything else: the starter waits for that, so that the
// thread's first allocation, which gives it its heap, is made then.
//
// Under an address-space limit the starter first takes, as a reservation
// nothing else can use, the room of every thread's stack, heap and first
// allocations, and the room a heap needs while it is aligned; a limit
// without that room refuses the threads before any is started. Each start
// gives back one thread's share and the aligning room just before the
// thread is made, and takes the aligning room again once the thread runs;
// it stays free, for what the rest of the process allocates, once the
// starter goes.
class ThreadStarter {
 public:
  explicit ThreadStarter(std::size_t count) {
    failure_ = ::pthread_attr_init(&attributes_);
    if (failure_ != 0) return;
    attributes_made_ = true;
    failure_ = ::pthread_attr_setstacksize(&attributes_, kStackBytes);
    if (failure_ != 0) return;
    sigset_t blocked;
    ::sigemptyset(&blocked);
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGCHLD}) {
      ::sigaddset(&blocked, signal_number);
    }
    ::pthread_sigmask(SIG_BLOCK, &blocked, &previous_mask_);
    mask_set_ = true;
    rlimit limit{};
    // Threads count against the user's processes (but for root's).
    if (::geteuid() != 0 && ::getrlimit(RLIMIT_NPROC, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        threads_in_process() + count > limit.rlim_cur) {
      failure_ = EAGAIN;
      return;
    }
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
      share_ = kStackBytes + static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)) + kThreadHeapBytes + kThreadRoom;
      reserved_ = count * share_;
      reservation_ = reserve(reserved_);
      aligning_ = reserve(kThreadHeapBytes);
      if (reservation_ == MAP_FAILED || aligning_ == MAP_FAILED) failure_ = EAGAIN;
    }
  }
  ~ThreadStarter() {
    if (reservation_ != MAP_FAILED && reserved_ != 0) ::munmap(reservation_, reserved_);
    if (aligning_ != MAP_FAILED) ::munmap(aligning_, kThreadHeapBytes);
    if (mask_set_) ::pthread_sigmask(SIG_SETMASK, &previous_mask_, nullptr);
    if (attributes_made_) ::pthread_attr_destroy(&attributes_);
  }
  ThreadStarter(const ThreadStarter&) = delete;
  ThreadStarter& operator=(const ThreadStarter&) = delete;

  // 0, or the error number that refuses the threads before any is started.
  [[nodiscard]] int refusal() const { return failure_; }

  // Starts `run(context)` on a new thread; 0, or the error number.
  int start(pthread_t& thread, void (*run)(void*), void* context) {
    if (failure_ != 0) return failure_;
    Launch launch{run, context, interrupt_use()};
    const bool limited = reservation_ != MAP_FAILED;
    if (limited) {
      if (reserved_ < share_ || aligning_ == MAP_FAILED) return EAGAIN;
      reserved_ -= share_;
      ::munmap(static_cast<char*>(reservation_) + reserved_, share_);
      ::munmap(aligning_, kThreadHeapBytes);
      aligning_ = MAP_FAILED;
    }
    const int code = ::pthread_create(&thread, &attributes_, &ThreadStarter::entry, &launch);
    if (code == 0) {
      for (unsigned k = 0; launch.ready.load(std::memory_order_acquire) == 0; ++k) {
        if (k < 256) {
          spin_pause();
        } else {
          futex_wait(launch.ready, 0);
        }
      }
    }
    if (limited) aligning_ = reserve(kThreadHeapBytes);
    return code;
  }

 private:
  struct Launch {
    void (*run)(void*);
    void* context;
    // The starter's: a helper thread serves the caller that started it.
    InterruptUse interrupt_use;
    std::atomic<std::uint32_t> ready{0};
  };

  static void* entry(void* launch_context) {
    auto& launch = *static_cast<Launch*>(launch_context);
    void (*const run)(void*) = launch.run;
    void* const context = launch.context;
    prepare_thread_storage();
    const ThreadInterruptUse use(launch.interrupt_use);
    launch.ready.store(1, std::memory_order_release);
    // The starter may be gone once it sees the flag: only the word's address
    // is used here.
    futex_wake(launch.ready, 1);
    run(context);
    return nullptr;
  }

  static void* reserve(std::size_t bytes) {
    return ::mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  }

  pthread_attr_t attributes_{};
  bool attributes_made_ = false;
  sigset_t previous_mask_{};
  bool mask_set_ = false;
  void* reservation_ = MAP_FAILED;
  void* aligning_ = MAP_FAILED;
  std::size_t reserved_ = 0;
  std::size_t share_ = 0;
  int failure_ = 0;
};

}  // namespace

// Work handed to a crew: `work(context)` runs on the thread that posted it
// and on each thread of the crew that joins, every one of them taking
// chunks from the job's own counter until none is left; `work` returns on a
// thread only once no chunk will be handed out any more.
struct Job {
  void* context = nullptr;
  void (*work)(void* context) = nullptr;
  std::size_t helpers_wanted = 0;
  // The poster's, taken by every helper for its share: the computations of
  // a run stop at Ctrl-C exactly when the caller's would.
  InterruptUse interrupt_use = InterruptUse::Take;
  // Under the crew's lock, but for `inside`, which the poster also watches
  // without it while the last helpers finish.
  std::size_t joined = 0;
  std::atomic<std::size_t> inside{0};
  bool open = true;
  bool poster_waiting = false;
  std::exception_ptr thrown;
  Job* next = nullptr;
};

// The threads of one pool. They are all started by `start`, on the calling
// thread, before any job is posted; between jobs they wait, watching the
// crew's signal word for a while and then sleeping on it (a futex), and a
// posted job bumps the word and wakes as many sleepers as it wants helpers.
// A helper joins a job under the crew's lock and leaves it the same way, so
// that the poster, once its own share is done and the job is closed, knows
// when no helper touches the job any more.
class Crew {
 public:
  Crew() = default;
  Crew(const Crew&) = delete;
  Crew& operator=(const Crew&) = delete;
  ~Crew() { stop(); }

  // Starts `workers` threads; 0, or the error number of the start that
  // failed, after which the threads already started have been stopped and
  // joined.
  int start(std::size_t workers) {
    int failure = 0;
    try {
      threads_.reserve(workers);
    } catch (const std::bad_alloc&) {
      failure = ENOMEM;
    }
    {
      ThreadStarter starter(workers);
      if (failure == 0) failure = starter.refusal();
      for (std::size_t i = 0; i < workers && failure == 0; ++i) {
        pthread_t thread;
        failure = starter.start(thread, [](void* crew) { static_cast<Crew*>(crew)->serve(); }, this);
        if (failure == 0) threads_.push_back(thread);
      }
    }
    if (failure != 0) stop();
    return failure;
  }

  // Posts `job`, works in it on the calling thread and returns once every
  // helper that joined has left; an exception thrown out of `work` on any
  // thread is thrown again here.
  void execute(Job& job) {
    {
      const std::lock_guard lock(mutex_);
      Job** end = &jobs_;
      while (*end != nullptr) end = &(*end)->next;
      *end = &job;
    }
    signal(static_cast<int>(std::min<std::size_t>(job.helpers_wanted, INT_MAX)));
    std::exception_ptr thrown;
    try {
      job.work(job.context);
    } catch (...) {
      thrown = std::current_exception();
    }
    {
      const std::lock_guard lock(mutex_);
      job.open = false;
      for (Job** at = &jobs_; *at != nullptr; at = &(*at)->next) {
        if (*at == &job) {
          *at = job.next;
          break;
        }
      }
    }
    // The helpers still inside finish chunks already handed out: as many
    // as the threads, and chunks shrink towards the end, so the wait is
    // short and is spent watching before sleeping.
    const std::int64_t deadline = now_ns() + kSpinNs;
    for (unsigned k = 0; job.inside.load(std::memory_order_acquire) != 0; ++k) {
      spin_pause();
      if ((k & 63) == 63 && now_ns() >= deadline) break;
    }
    std::unique_lock lock(mutex_);
    job.poster_waiting = true;
    left_.wait(lock, [&] { return job.inside.load(std::memory_order_relaxed) == 0; });
    if (!thrown) thrown = job.thrown;
    lock.unlock();
    if (thrown) std::rethrow_exception(thrown);
  }

  void wake() {
    warm_until_.store(now_ns() + kWarmNs, std::memory_order_relaxed);
    signal(INT_MAX);
  }

 private:
  void serve() {
    while (true) {
      const std::uint32_t seen = signal_.load(std::memory_order_acquire);
      Job* job = nullptr;
      {
        const std::lock_guard lock(mutex_);
        if (stopping_) return;
        for (Job* posted = jobs_; posted != nullptr; posted = posted->next) {
          if (posted->open && posted->joined < posted->helpers_wanted) {
            ++posted->joined;
            posted->inside.fetch_add(1, std::memory_order_relaxed);
            job = posted;
            break;
          }
        }
      }
      if (job == nullptr) {
        idle(seen);
        continue;
      }
      std::exception_ptr thrown;
      try {
        const ThreadInterruptUse use(job->interrupt_use);
        job->work(job->context);
      } catch (...) {
        thrown = std::current_exception();
      }
      const std::lock_guard lock(mutex_);
      job->open = false;
      if (thrown && !job->thrown) job->thrown = std::move(thrown);
      if (job->inside.fetch_sub(1, std::memory_order_release) == 1 && job->poster_waiting) left_.notify_all();
    }
  }

  // Returns once the signal word has moved on from `seen` (or spuriously).
  void idle(std::uint32_t seen) {
    const std::int64_t deadline = std::max(now_ns() + kSpinNs, warm_until_.load(std::memory_order_relaxed));
    for (unsigned k = 1;; ++k) {
      if (signal_.load(std::memory_order_acquire) != seen) return;
      spin_pause();
      if ((k & 63) != 0) continue;
      if (now_ns() >= deadline) break;
      // Past the first stretch the thread gives its core to any other
      // thread that wants it while it watches.
      if (k >= 1024) ::sched_yield();
    }
    // A post bumps the word before it looks for sleepers, and a sleeper is
    // counted before it looks at the word, so that one of the two always
    // sees the other.
    sleepers_.fetch_add(1, std::memory_order_seq_cst);
    if (signal_.load(std::memory_order_seq_cst) == seen) futex_wait(signal_, seen);
    sleepers_.fetch_sub(1, std::memory_order_relaxed);
  }

  void signal(int wanted) {
    signal_.fetch_add(1, std::memory_order_seq_cst);
    if (sleepers_.load(std::memory_order_seq_cst) != 0) futex_wake(signal_, wanted);
  }

  void stop() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    signal_.fetch_add(1, std::memory_order_seq_cst);
    futex_wake(signal_, INT_MAX);
    for (pthread_t thread : threads_) ::pthread_join(thread, nullptr);
    threads_.clear();
  }

  std::mutex mutex_;
  std::condition_variable left_;
  Job* jobs_ = nullptr;  // posted and not yet closed by their posters, oldest first
  bool stopping_ = false;
  std::atomic<std::uint32_t> signal_{0};
  std::atomic<std::uint32_t> sleepers_{0};
  std::atomic<std::int64_t> warm_until_{0};
  std::vector<pthread_t> threads_;
};

namespace {

// Runs `work(context)` on the pool's crew with up to `helpers` of its
// threads beside the calling one.
void execute_on(const WorkerPool& pool, std::size_t helpers, void* context, void (*work)(void*)) {
  if (pool.crew() == nullptr) {
    work(context);
    return;
  }
  Job job;
  job.context = context;
  job.work = work;
  job.helpers_wanted = helpers;
  job.interrupt_use = interrupt_use();
  pool.crew()->execute(job);
}

// Why a pool could not be made.
struct SpawnFailure {
  std::size_t workers = 0;
  int code = 0;
  [[nodiscard]] std::string reason() const { return system_text(code); }
  [[nodiscard]] std::string text() const {
    return "cannot start " + std::to_string(workers) + " worker threads: " + reason();
  }
};

// The pools kept, one per thread count, with the order of their last use.
struct KeptPool {
  std::shared_ptr<const WorkerPool> pool;
  std::uint64_t last_use = 0;
};

struct PoolTable {
  std::mutex mutex;
  std::map<std::size_t, KeptPool> pools;
  std::uint64_t uses = 0;
};

PoolTable& pool_table() {
  // Never destroyed: threads sleeping at exit are ended with the process
  // rather than joined by a destructor that may run while one is in use.
  static auto* table = new PoolTable();
  return *table;
}

// Lets go of pools that no run holds (only the table does: nobody else can
// come by one but through the table, under its lock), least recently used
// first, until the pools kept hold no more than `room` threads besides
// `wanted`. Their threads are joined before this returns, so that their
// stacks are given back before new threads are started.
void let_go_of_idle_pools(PoolTable& table, std::size_t wanted, std::size_t room) {
  while (true) {
    std::size_t held = wanted;
    for (const auto& [count, kept] : table.pools) held += count - 1;
    if (held <= room) return;
    auto oldest = table.pools.end();
    for (auto at = table.pools.begin(); at != table.pools.end(); ++at) {
      if (at->second.pool.use_count() != 1) continue;
      if (oldest == table.pools.end() || at->second.last_use < oldest->second.last_use) oldest = at;
    }
    if (oldest == table.pools.end()) return;
    table.pools.erase(oldest);
  }
}

std::expected<std::shared_ptr<const WorkerPool>, SpawnFailure> start_pool(std::size_t count) {
  auto crew = std::make_unique<Crew>();
  if (const int code = crew->start(count - 1); code != 0) return std::unexpected(SpawnFailure{count - 1, code});
  auto pool = std::make_shared<const WorkerPool>(count, crew.get());
  (void)crew.release();
  return pool;
}

// The kept pool of `count` threads (1 .. kMaxPoolThreads), made with all
// its threads when there is none.
std::expected<std::shared_ptr<const WorkerPool>, SpawnFailure> pool_of(std::size_t count) {
  try {
    // The fork watch is set up before the first pool exists, so that no
    // child inherits a pool unseen; a child gets a pool without threads.
    if (in_forked_child()) return std::make_shared<const WorkerPool>(count, nullptr);
    PoolTable& table = pool_table();
    const std::lock_guard lock(table.mutex);
    if (auto found = table.pools.find(count); found != table.pools.end()) {
      found->second.last_use = ++table.uses;
      return found->second.pool;
    }
    let_go_of_idle_pools(table, count - 1, kMaxKeptPoolThreads);
    std::expected<std::shared_ptr<const WorkerPool>, SpawnFailure> made =
        count == 1 ? std::make_shared<const WorkerPool>(1, nullptr) : start_pool(count);
    if (!made) return made;
    table.pools.emplace(count, KeptPool{*made, ++table.uses});
    return made;
  } catch (const std::bad_alloc&) {
    return std::unexpected(SpawnFailure{count - 1, ENOMEM});
  }
}

// The kept pool of `count` threads, if there is one; none is made.
std::shared_ptr<const WorkerPool> kept_pool(std::size_t count) {
  if (in_forked_child()) return nullptr;
  PoolTable& table = pool_table();
  const std::lock_guard lock(table.mutex);
  const auto found = table.pools.find(count);
  if (found == table.pools.end()) return nullptr;
  found->second.last_use = ++table.uses;
  return found->second.pool;
}

PoolOutcome spawn_failed(const SpawnFailure& failure) {
  PoolOutcome out;
  out.stop = PoolStop::SpawnFailed;
  out.spawn_failure = failure.text();
  out.spawn_reason = failure.reason();
  out.spawn_code = failure.code;
  return out;
}

// The pool whose `run_every` the calling thread is working in.
thread_local const WorkerPool* serving_pool = nullptr;

class ServingMark {
 public:
  explicit ServingMark(const WorkerPool* pool) : previous_(serving_pool) { serving_pool = pool; }
  ~ServingMark() { serving_pool = previous_; }
  ServingMark(const ServingMark&) = delete;
  ServingMark& operator=(const ServingMark&) = delete;

 private:
  const WorkerPool* previous_;
};

// Positions go out in chunks from one shared counter, in increasing order.
// A chunk is small enough to even out positions of unequal cost and large
// enough to keep the counter and the results of one chunk with one thread;
// chunks shrink as the positions run out, down to one position, so that the
// threads finish together instead of all but one waiting on the last full
// chunk. A thread that starts late (woken late by the system) takes what is
// left rather than a share set aside for it.
class ChunkCounter {
 public:
  ChunkCounter(std::size_t count, std::size_t threads)
      : count_(count), threads_(threads), largest_(std::clamp<std::size_t>(count / (threads * 8), 1, 64)) {}

  // The next chunk [first, end), or none (first >= end) once every position
  // is handed out.
  std::pair<std::size_t, std::size_t> take() {
    const std::size_t seen = next_.load(std::memory_order_relaxed);
    if (seen >= count_) return {count_, count_};
    const std::size_t chunk = std::clamp<std::size_t>((count_ - seen) / (threads_ * 4), 1, largest_);
    const std::size_t first = next_.fetch_add(chunk, std::memory_order_relaxed);
    if (first >= count_) return {count_, count_};
    return {first, std::min(first + chunk, count_)};
  }

  [[nodiscard]] bool exhausted() const { return next_.load(std::memory_order_relaxed) >= count_; }

 private:
  // The counter every hand-out writes sits on a cache line of its own: the
  // fields read before every position then stay shared in each core's cache
  // instead of moving with it.
  static constexpr std::size_t kLine = 64;
  const std::size_t count_;
  const std::size_t threads_;
  const std::size_t largest_;
  alignas(kLine) std::atomic<std::size_t> next_{0};
  char after_next_[kLine - sizeof(std::atomic<std::size_t>)] = {};
};

class Run {
 public:
  Run(std::size_t count, std::size_t threads, const PoolOptions& options, void* context,
      PositionFn position)
      : chunks_(count, threads),
        interruptible_(options.interruptible),
        context_(context),
        position_(position) {}

  // The loop of one thread: takes chunks until none is left or the run stops.
  void work() {
    PoolThreadMark mark;
    try {
      while (failed_at_.load(std::memory_order_relaxed) == kNone &&
             !panicked_.load(std::memory_order_relaxed)) {
        if (chunks_.exhausted()) break;
        if (interruptible_ && interrupt_requested()) {
          interrupted_.store(true, std::memory_order_relaxed);
          break;
        }
        const auto [first, end] = chunks_.take();
        if (first >= end) break;
        for (std::size_t i = first; i < end; ++i) {
          // A position past a known failure cannot change the outcome.
          if (i >= failed_at_.load(std::memory_order_relaxed)) break;
          if (!position_(context_, i)) record_failure(i);
        }
      }
    } catch (...) {
      panicked_.store(true);
    }
  }

  [[nodiscard]] PoolOutcome outcome() const {
    PoolOutcome out;
    const std::size_t failed = failed_at_.load();
    if (failed != kNone) out.failed_at = failed;
    if (panicked_.load()) {
      out.stop = PoolStop::Panicked;
    } else if (interrupted_.load() && !chunks_.exhausted()) {
      // Chunks handed out always finish: only when some were not handed
      // out did positions go unreached.
      out.stop = PoolStop::Interrupted;
    }
    return out;
  }

 private:
  void record_failure(std::size_t i) {
    std::size_t known = failed_at_.load(std::memory_order_relaxed);
    while (i < known && !failed_at_.compare_exchange_weak(known, i, std::memory_order_relaxed)) {
    }
  }

  ChunkCounter chunks_;
  const bool interruptible_;
  void* const context_;
  const PositionFn position_;
  std::atomic<std::size_t> failed_at_{kNone};
  std::atomic<bool> panicked_{false};
  std::atomic<bool> interrupted_{false};
};

MakerGroups one_group(std::size_t count) {
  MakerGroups out;
  out.tags.push_back(0);
  out.starts = {0, count};
  out.positions.resize(count);
  for (std::size_t i = 0; i < count; ++i) out.positions[i] = i;
  return out;
}

}  // namespace

PoolOutcome run(std::size_t count, const PoolOptions& options, void* context, PositionFn position) {
  prepare_thread_storage();
  const std::size_t requested =
      options.n_jobs <= 1 ? 1 : std::min(static_cast<std::size_t>(options.n_jobs), kMaxPoolThreads);
  const std::size_t threads = on_pool_thread || in_forked_child()
                                  ? 1
                                  : std::min(requested, std::max<std::size_t>(count, 1));
  Run state(count, threads, options, context, position);
  if (threads == 1) {
    state.work();
    return state.outcome();
  }
  auto pool = pool_of(requested);
  if (!pool) return spawn_failed(pool.error());
  execute_on(**pool, threads - 1, &state, [](void* run) { static_cast<Run*>(run)->work(); });
  return state.outcome();
}

void release_by_maker(std::span<const std::uint32_t> makers, std::int32_t n_jobs, void* context,
                      ReleaseFn release) {
  const std::size_t count = makers.size();
  const std::size_t threads =
      n_jobs <= 1 ? 1 : std::min(static_cast<std::size_t>(n_jobs), kMaxPoolThreads);
  std::optional<MakerGroups> groups;
  if (threads > 1 && !on_pool_thread && !in_forked_child()) {
    try {
      groups = group_by_maker(makers);
    } catch (const std::bad_alloc&) {
    }
  }
  if (!groups) {
    for (std::size_t i = 0; i < count; ++i) release(context, i);
    return;
  }
  // Each group is taken in small chunks from a counter of its own: its maker
  // starts on it, and a thread done with its own group helps with the
  // others, so that the run ends together even when the makers built
  // unequal shares (or some maker takes no part in this run).
  constexpr std::size_t kChunk = 16;
  struct alignas(64) Cursor {
    std::atomic<std::size_t> next{0};
    std::size_t end = 0;
  };
  const std::size_t group_count = groups->tags.size();
  std::vector<Cursor> cursors(group_count);
  for (std::size_t g = 0; g < group_count; ++g) {
    cursors[g].next.store(groups->starts[g], std::memory_order_relaxed);
    cursors[g].end = groups->starts[g + 1];
  }
  const auto drain = [&](std::size_t g) {
    Cursor& cursor = cursors[g];
    while (true) {
      const std::size_t first = cursor.next.fetch_add(kChunk, std::memory_order_relaxed);
      if (first >= cursor.end) return;
      const std::size_t end = std::min(first + kChunk, cursor.end);
      for (std::size_t k = first; k < end; ++k) release(context, groups->positions[k]);
    }
  };
  auto work = [&] {
    PoolThreadMark mark;
    const auto found = std::find(groups->tags.begin(), groups->tags.end(), pool_thread_tag());
    const std::size_t own =
        found == groups->tags.end() ? 0 : static_cast<std::size_t>(found - groups->tags.begin());
    for (std::size_t step = 0; step < group_count; ++step) drain((own + step) % group_count);
  };
  // The makers are threads of the pool kept for the count, if any: a pool
  // made now would have none of them (and a release starts no threads).
  const std::shared_ptr<const WorkerPool> pool = kept_pool(threads);
  if (pool == nullptr) {
    work();
    return;
  }
  execute_on(*pool, threads - 1, &work, [](void* all) { (*static_cast<decltype(work)*>(all))(); });
}

}  // namespace tarvex::pool_detail

namespace tarvex {

MakerGroups group_by_maker(std::span<const std::uint32_t> makers) {
  MakerGroups out;
  std::vector<std::uint32_t> group_of(makers.size());
  std::vector<std::size_t> sizes;
  std::size_t last = 0;
  for (std::size_t i = 0; i < makers.size(); ++i) {
    // Neighbouring positions were mostly made by one thread (positions go
    // out in chunks), so the last group found is tried first.
    if (out.tags.empty() || out.tags[last] != makers[i]) {
      const auto found = std::find(out.tags.begin(), out.tags.end(), makers[i]);
      if (found == out.tags.end()) {
        if (out.tags.size() == kMaxMakerGroups) return pool_detail::one_group(makers.size());
        out.tags.push_back(makers[i]);
        sizes.push_back(0);
        last = out.tags.size() - 1;
      } else {
        last = static_cast<std::size_t>(found - out.tags.begin());
      }
    }
    group_of[i] = static_cast<std::uint32_t>(last);
    ++sizes[last];
  }
  out.starts.assign(out.tags.size() + 1, 0);
  for (std::size_t g = 0; g < sizes.size(); ++g) out.starts[g + 1] = out.starts[g] + sizes[g];
  std::vector<std::size_t> next(out.starts.begin(), out.starts.end() - 1);
  out.positions.resize(makers.size());
  for (std::size_t i = 0; i < makers.size(); ++i) out.positions[next[group_of[i]]++] = i;
  return out;
}

namespace thread_storage_detail {

constinit thread_local bool made = false;

void make() noexcept {
  // The first use of this library's thread-local storage, and of the C++
  // runtime's, allocates it for the thread. The runtime's is read through
  // its count of exceptions in flight, kept in a volatile: the call is
  // declared pure, and a compiler drops a pure call whose result goes
  // unused.
  (void)pool_thread_tag();
  const volatile int in_flight = std::uncaught_exceptions();
  (void)in_flight;
  made = true;
}

}  // namespace thread_storage_detail

std::uint32_t pool_thread_tag() {
  static std::atomic<std::uint32_t> issued{0};
  // Tags wrap only after four billion threads; 0 stays free for "unknown".
  thread_local const std::uint32_t tag = [] {
    std::uint32_t made = issued.fetch_add(1, std::memory_order_relaxed) + 1;
    while (made == 0) made = issued.fetch_add(1, std::memory_order_relaxed) + 1;
    return made;
  }();
  return tag;
}

std::expected<std::shared_ptr<const WorkerPool>, std::string> worker_pool(std::size_t threads) {
  auto pool = pool_detail::pool_of(std::clamp<std::size_t>(threads, 1, kMaxPoolThreads));
  if (!pool) return std::unexpected(pool.error().text());
  return std::move(*pool);
}

int start_helper_thread(pthread_t& thread, void (*run)(void*), void* context) {
  pool_detail::ThreadStarter starter(1);
  return starter.start(thread, run, context);
}

std::optional<std::size_t> current_worker_pool_threads() {
  if (pool_detail::serving_pool == nullptr) return std::nullopt;
  return pool_detail::serving_pool->threads();
}

WorkerPool::~WorkerPool() {
  // A pool goes only when no run holds it, so never on a thread of its own.
  delete crew_;
}

void WorkerPool::wake() const {
  if (crew_ == nullptr || pool_detail::in_forked_child()) return;
  crew_->wake();
}

void WorkerPool::run_every_impl(std::size_t count, void* context, EveryFn position) const {
  if (count == 0) return;
  prepare_thread_storage();
  if (crew_ == nullptr || pool_detail::in_forked_child()) {
    pool_detail::ServingMark mark(this);
    for (std::size_t i = 0; i < count; ++i) position(context, i);
    return;
  }
  // Each thread takes chunks from one counter until none is left, rather
  // than ranges split ahead: on a host that wakes some threads milliseconds
  // late, a range set aside for a late thread (or held by one the system
  // stops) is what the others would wait on at the end.
  const std::size_t workers = std::min(threads_, count);
  pool_detail::ChunkCounter chunks(count, workers);
  auto work = [&] {
    pool_detail::ServingMark mark(this);
    while (true) {
      const auto [first, end] = chunks.take();
      if (first >= end) break;
      for (std::size_t i = first; i < end; ++i) position(context, i);
    }
  };
  pool_detail::execute_on(*this, workers - 1, &work, [](void* all) { (*static_cast<decltype(work)*>(all))(); });
}

}  // namespace tarvex
