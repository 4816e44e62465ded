/*
 * Merges bursts of requests into single task runs on one lazily started thread. Schedule sets a
 * deadline, Run sleeps until it passes and calls the task, and Stop cancels what is waiting and
 * joins. The mutex guards the state they share.
 */
#include "engine/store/checkpointer.h"

#include <unistd.h>

#include <algorithm>

namespace bw::store {

void Checkpointer::Schedule() {
    std::lock_guard lock(mutex_);
    if (thread_ && owner_ != getpid()) thread_ = nullptr;  // forked: the thread stayed with the parent
    if (!thread_) {
        stop_ = false;
        owner_ = getpid();
        thread_ = new std::thread([this] { Run(); });
    }
    const auto now = std::chrono::steady_clock::now();
    if (!waiting_) {
        waiting_ = true;
        latest_ = now + kMaxWait;
        due_ = now + kDelay;
        wake_.notify_one();
        return;
    }
    // With the first request at 0 ms, one at 900 ms gives 1000, not 1050.
    due_ = std::min(now + kDelay, latest_);  // the thread sees the later time when it wakes
}

void Checkpointer::Stop() {
    std::thread* thread = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (thread_ && owner_ != getpid()) thread_ = nullptr;
        thread = thread_;
        thread_ = nullptr;
        stop_ = true;
        waiting_ = false;
        wake_.notify_one();
    }
    if (!thread) return;
    // Joined without the lock, which Run needs in order to see stop_ and leave.
    thread->join();
    delete thread;
}

void Checkpointer::Run() {
    std::unique_lock lock(mutex_);
    while (!stop_) {
        if (!waiting_) {
            wake_.wait(lock);
            continue;
        }
        if (std::chrono::steady_clock::now() < due_) {
            wake_.wait_until(lock, due_);
            continue;
        }
        waiting_ = false;
        // Unlocked so Schedule never blocks on the task; a request made meanwhile sets waiting_
        // again and gets its own run.
        lock.unlock();
        bool done = task_();
        lock.lock();
        if (done) {
            retries_ = 0;
        } else if (!stop_ && !waiting_ && ++retries_ <= kMaxRetries) {
            waiting_ = true;
            due_ = std::chrono::steady_clock::now() + kRetry;
            // Keeps new requests from pushing the retry back.
            latest_ = due_;
        }
    }
}

}  // namespace bw::store
