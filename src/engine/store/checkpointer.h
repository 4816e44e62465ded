#pragma once
// A background thread that folds the write-ahead journal back into the main file a little
// after the last commit, so that the main file alone soon holds everything committed even
// when the process is killed later. It never waits for the store: its task only tries the
// store's lock, and asks to be called again when it could not get it.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include <sys/types.h>

namespace bw::store {

class Checkpointer {
public:
    /// `task` returns false when it should run again a little later.
    explicit Checkpointer(std::function<bool()> task) : task_(std::move(task)) {}
    ~Checkpointer() { Stop(); }
    Checkpointer(const Checkpointer&) = delete;
    Checkpointer& operator=(const Checkpointer&) = delete;

    /// Asks for a run `kDelay` after now (a waiting run moves there, but never later than
    /// `kMaxWait` after the commit that first asked for it); starts the thread.
    void Schedule();
    /// Stops and joins the thread; a waiting run is dropped (the caller checkpoints itself).
    void Stop();

    /// How long after the last commit the journal is folded back: a burst of commits shares
    /// one run, and a steady stream of them still gets one every kMaxWait.
    static constexpr std::chrono::milliseconds kDelay{150};
    static constexpr std::chrono::milliseconds kMaxWait{1000};
    /// How long to wait again when the store was busy.
    static constexpr std::chrono::milliseconds kRetry{50};
    /// Runs in a row that may find the store busy before waiting for the next commit.
    static constexpr int kMaxRetries = 100;

private:
    void Run();

    std::function<bool()> task_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool waiting_ = false;  // a run is due at `due_`
    bool stop_ = false;
    int retries_ = 0;
    std::chrono::steady_clock::time_point due_;
    std::chrono::steady_clock::time_point latest_;  // kMaxWait after the first commit waiting
    std::thread* thread_ = nullptr;  // a pointer: a forked child must not join its parent's
    pid_t owner_ = 0;
};

}  // namespace bw::store
