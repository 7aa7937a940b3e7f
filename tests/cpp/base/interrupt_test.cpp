// The keyboard interrupt of long computations: which threads take SIGINT,
// what a scope leaves alone, and the use a pool run hands to its threads.
#include "base/interrupt.hpp"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <csignal>
#include <thread>
#include <vector>

#include "base/worker_pool.hpp"

namespace tarvex {
namespace {

using Handler = void (*)(int);

Handler sigint_handler() {
  struct sigaction current {};
  sigaction(SIGINT, nullptr, &current);
  return current.sa_handler;
}

std::atomic<int> own_handler_calls{0};
extern "C" void own_handler(int) { own_handler_calls.fetch_add(1); }

// Puts a SIGINT disposition in place for the test and the old one back.
class Disposition {
 public:
  explicit Disposition(Handler handler) {
    struct sigaction wanted {};
    wanted.sa_handler = handler;
    sigemptyset(&wanted.sa_mask);
    sigaction(SIGINT, &wanted, &old_);
  }
  ~Disposition() { sigaction(SIGINT, &old_, nullptr); }
  Disposition(const Disposition&) = delete;
  Disposition& operator=(const Disposition&) = delete;

 private:
  struct sigaction old_ {};
};

TEST(Interrupt, ATakingScopeCatchesSigintUnlessItIsIgnored) {
  struct Case {
    Handler before;
    bool caught;
  };
  for (const Case& c : {Case{&own_handler, true}, Case{SIG_IGN, false}}) {
    const Disposition disposition(c.before);
    own_handler_calls.store(0);
    const std::uint64_t caught_before = interrupt_count();
    {
      const InterruptScope scope;
      EXPECT_TRUE(scope.installed());
      EXPECT_TRUE(scope.takes_interrupts());
      EXPECT_EQ(sigint_handler() == &interrupt_signal_handler, c.caught);
      std::raise(SIGINT);
      EXPECT_EQ(interrupt_requested(), c.caught);
      EXPECT_EQ(interrupt_count() - caught_before, c.caught ? 1u : 0u);
    }
    // The flag is cleared and the disposition the same as before; the
    // program's own handler never saw the interrupt the scope took.
    EXPECT_FALSE(interrupt_requested());
    EXPECT_EQ(sigint_handler(), c.before);
    EXPECT_EQ(own_handler_calls.load(), 0);
  }
}

TEST(Interrupt, ALeavingThreadTouchesNothingAndSeesNoInterrupt) {
  const Disposition disposition(&own_handler);
  own_handler_calls.store(0);
  {
    const ThreadInterruptUse leave(InterruptUse::Leave);
    EXPECT_EQ(interrupt_use(), InterruptUse::Leave);
    const InterruptScope scope;
    EXPECT_TRUE(scope.installed());
    EXPECT_FALSE(scope.takes_interrupts());
    EXPECT_EQ(sigint_handler(), &own_handler);
    // The program's handler gets the signal, as without the scope.
    std::raise(SIGINT);
    EXPECT_EQ(own_handler_calls.load(), 1);
    EXPECT_FALSE(interrupt_requested());
  }
  EXPECT_EQ(interrupt_use(), InterruptUse::Take);
  {
    // An interrupt taken by another computation is not this thread's.
    const InterruptScope taking;
    request_interrupt();
    {
      const ThreadInterruptUse leave(InterruptUse::Leave);
      LazyInterruptScope lazy(1);
      EXPECT_FALSE(lazy.poll());
      EXPECT_FALSE(interrupt_requested());
    }
    EXPECT_TRUE(interrupt_requested());
  }
  EXPECT_FALSE(interrupt_requested());
}

TEST(Interrupt, ThreadsThatSetNoUseFollowTheDefault) {
  set_default_interrupt_use(InterruptUse::Leave);
  InterruptUse seen = InterruptUse::Take;
  InterruptUse set = InterruptUse::Leave;
  std::thread([&] {
    seen = interrupt_use();
    const ThreadInterruptUse take(InterruptUse::Take);
    set = interrupt_use();
  }).join();
  set_default_interrupt_use(InterruptUse::Take);
  EXPECT_EQ(seen, InterruptUse::Leave);
  EXPECT_EQ(set, InterruptUse::Take);
}

TEST(Interrupt, PoolThreadsTakeTheUseOfTheThreadThatStartedTheRun) {
  for (const InterruptUse use : {InterruptUse::Take, InterruptUse::Leave}) {
    const ThreadInterruptUse caller(use);
    for (const std::int32_t n_jobs : {1, 4}) {
      std::vector<InterruptUse> seen(2000, use == InterruptUse::Take ? InterruptUse::Leave
                                                                       : InterruptUse::Take);
      for_each_position(seen.size(), {.n_jobs = n_jobs}, [&](std::size_t i) {
        seen[i] = interrupt_use();
        return true;
      });
      for (const InterruptUse got : seen) ASSERT_EQ(got, use) << n_jobs;
      auto pool = worker_pool(4);
      ASSERT_TRUE(pool.has_value());
      (*pool)->run_every(seen.size(), [&](std::size_t i) { seen[i] = interrupt_use(); });
      for (const InterruptUse got : seen) ASSERT_EQ(got, use);
    }
    struct Seen {
      InterruptUse use = InterruptUse::Take;
    } helper;
    pthread_t thread;
    ASSERT_EQ(start_helper_thread(
                  thread, [](void* into) { static_cast<Seen*>(into)->use = interrupt_use(); },
                  &helper),
              0);
    pthread_join(thread, nullptr);
    EXPECT_EQ(helper.use, use);
  }
}

TEST(Interrupt, AnInterruptTakenByOneCallDoesNotStopARunThatLeavesIt) {
  // One call takes Ctrl-C while another, on its own thread, runs an
  // interruptible pool run that leaves it: only the first stops.
  std::atomic<bool> taken{false};
  std::atomic<bool> done{false};
  std::thread taking([&] {
    const InterruptScope scope;
    request_interrupt();
    taken.store(true);
    while (!done.load()) std::this_thread::yield();
    EXPECT_TRUE(interrupt_requested());
  });
  while (!taken.load()) std::this_thread::yield();
  {
    const ThreadInterruptUse leave(InterruptUse::Leave);
    std::atomic<std::size_t> ran{0};
    const PoolOutcome outcome = for_each_position(20000, {.n_jobs = 4}, [&](std::size_t) {
      ran.fetch_add(1);
      return true;
    });
    EXPECT_EQ(outcome.stop, PoolStop::Completed);
    EXPECT_EQ(ran.load(), 20000u);
  }
  // The same run on a taking thread stops at once.
  const PoolOutcome stopped = for_each_position(20000, {.n_jobs = 4}, [](std::size_t) {
    return true;
  });
  EXPECT_EQ(stopped.stop, PoolStop::Interrupted);
  done.store(true);
  taking.join();
  EXPECT_FALSE(interrupt_requested());
}

}  // namespace
}  // namespace tarvex
