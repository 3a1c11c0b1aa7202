/*
 * Implements the system loop for POSIX entirely inside the process. Endpoints are handler entries
 * under increasing handles, and posted messages wait in one queue, both guarded by a single mutex.
 * Posting bumps a counter, writes to an eventfd and notifies a condition variable. Run,
 * DispatchUntil and Pump wait on that variable, while DispatchPending drains the eventfd and
 * delivers the current queue. Every handler runs with the mutex released, after its endpoint is
 * looked up again. A message whose endpoint or delivery is gone goes to its discard callback
 * instead.
 */
#include "platform/message_loop_backend.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

namespace foldant::platform {

namespace {

constexpr const char* kClassName = "KepUtilWindow";

struct Endpoint {
    MessageHandler handler;
};

struct Queued {
    WindowHandle window;
    TMessage message;
    MessageDiscard discard;
};

// Endpoints and their queue live in this process alone; the loop sleeps on a condition variable
// and signals an eventfd for toolkits that watch it.
class Loop : public backend::TMessageLoop {
  public:
    // Handles start at 1 and are never reused, so 0 never names an endpoint and a stale handle
    // cannot reach a newer one.
    WindowHandle Allocate(MessageHandler handler) override {
        std::lock_guard lock(mutex_);
        if (backend::ShuttingDown()) {
            throw std::runtime_error(std::string("Unable to create KepWin32 hidden window. ") +
                                     kClassName + ": the process is shutting down");
        }
        // The eventfd is created with the first endpoint; if creation fails, no endpoint is added
        // and the message carries that errno.
        if (!EnsureWakeup()) {
            throw std::runtime_error(
                std::string("Unable to register KepWin32 hidden window class. ") + kClassName +
                ": " + std::strerror(errno));
        }
        WindowHandle window = ++lastHandle_;
        // The endpoint is held by shared_ptr so a handler that is running keeps it alive even if
        // Deallocate erases it from the map meanwhile.
        endpoints_[window] = std::make_shared<Endpoint>(Endpoint{std::move(handler)});
        return window;
    }

    void Deallocate(WindowHandle window) override {
        // Queued messages for the window are collected under the lock and discarded after it is
        // released, so discard callbacks may call back into the loop.
        std::deque<Queued> dropped;
        {
            std::lock_guard lock(mutex_);
            if (endpoints_.erase(window) == 0) {
                return;
            }
            for (auto it = queue_.begin(); it != queue_.end();) {
                if (it->window == window) {
                    dropped.push_back(*it);
                    it = queue_.erase(it);
                } else {
                    ++it;
                }
            }
        }
        for (const auto& item : dropped) {
            Discard(item);
        }
    }

    int Count() override {
        std::lock_guard lock(mutex_);
        return static_cast<int>(endpoints_.size());
    }

    bool Post(WindowHandle window, TMessage message, MessageDiscard discard) override {
        const Queued item{window, message, discard};
        {
            std::lock_guard lock(mutex_);
            // Only messages for a live endpoint are queued; any other message is discarded at
            // once, outside the lock, and Post returns false.
            if (endpoints_.count(item.window) != 0) {
                queue_.push_back(item);
                Signal();
                return true;
            }
        }
        Discard(item);
        return false;
    }

    std::intptr_t Send(WindowHandle window, TMessage message) override {
        // While shutting down, Send answers 1 without calling anything; for an unknown window it
        // answers 0.
        if (backend::ShuttingDown()) {
            return 1;
        }
        auto endpoint = Find(window);
        if (!endpoint) {
            return 0;
        }
        // Send bypasses the queue and runs the handler on the caller's thread, returning the
        // Result the handler wrote into this local copy.
        Call(*endpoint, message);
        return message.Result;
    }

    void PostQuit(int exitCode) override {
        std::lock_guard lock(mutex_);
        // Quitting does not cut Run short: Run keeps delivering until the queue is empty.
        quit_ = true;
        exitCode_ = exitCode;
        Signal();
    }

    bool Quit() override {
        std::lock_guard lock(mutex_);
        return quit_;
    }

    int Run() override {
        while (true) {
            std::unique_lock lock(mutex_);
            // Run returns only when quit is set and the queue is empty, and it clears quit_ so
            // that a later Run waits again.
            changed_.wait(lock, [&] { return !queue_.empty() || quit_; });
            if (queue_.empty()) {
                quit_ = false;
                return exitCode_;
            }
            Queued item = queue_.front();
            queue_.pop_front();
            lock.unlock();
            Deliver(item);
        }
    }

    void DispatchPending() override {
        DrainWakeup();
        std::deque<Queued> batch;
        {
            std::lock_guard lock(mutex_);
            // The queue is swapped out, so messages posted by handlers in this batch wait for the
            // next call; draining first leaves the eventfd readable for those posts.
            batch.swap(queue_);
        }
        while (!batch.empty()) {
            Queued item = batch.front();
            batch.pop_front();
            Deliver(item);
        }
    }

    bool DispatchUntil(const std::function<bool()>& done, int timeoutMs) override {
        // The deadline is fixed once, so the total wait never exceeds timeoutMs, however many
        // messages arrive.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!done()) {
            std::unique_lock lock(mutex_);
            // Unlike Run, a quit here ends the wait without clearing the flag, so the outer Run
            // still sees it.
            if (quit_) {
                break;
            }
            if (queue_.empty() &&
                !changed_.wait_until(lock, deadline, [&] { return !queue_.empty() || quit_; })) {
                break;
            }
            // A wake caused by quit alone leaves the queue empty; the next pass sees quit_ and
            // stops.
            if (queue_.empty()) {
                continue;
            }
            Queued item = queue_.front();
            queue_.pop_front();
            lock.unlock();
            Deliver(item);
        }
        // The result is done() evaluated afresh, so it is true when the last delivered message
        // finished the job, even at the deadline.
        return done();
    }

    void Pump(int milliseconds) override {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        std::unique_lock lock(mutex_);
        // The post counter, not the queue contents, is watched, so any post or quit since the last
        // scan wakes the wait.
        std::uint64_t seen = posted_;
        while (!quit_) {
            // Only paint messages are delivered while pumping; all others stay queued, in order,
            // for Run or DispatchPending.
            TakePaintMessages(lock);
            if (quit_ || !changed_.wait_until(lock, deadline, [&] { return posted_ != seen; })) {
                return;
            }
            seen = posted_;
        }
    }

    int WakeupDescriptor() override { return Wakeup(); }

  private:
    // Wakeup takes the mutex, so it and DrainWakeup must not be called while the mutex is held.
    int Wakeup() {
        std::lock_guard lock(mutex_);
        EnsureWakeup();
        return wakeup_;
    }

    std::shared_ptr<Endpoint> Find(WindowHandle window) {
        std::lock_guard lock(mutex_);
        auto it = endpoints_.find(window);
        return it == endpoints_.end() ? nullptr : it->second;
    }

    // Called with the lock held.
    bool EnsureWakeup() {
        // A failed creation leaves wakeup_ at -1, so the next call tries again.
        if (wakeup_ < 0) {
            wakeup_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        }
        return wakeup_ >= 0;
    }

    // Called with the lock held.
    void Signal() {
        ++posted_;
        if (wakeup_ >= 0) {
            std::uint64_t one = 1;
            // The eventfd counter only adds up; a failed write is ignored because notify_all still
            // wakes waiters in this process.
            [[maybe_unused]] auto written = ::write(wakeup_, &one, sizeof one);
        }
        changed_.notify_all();
    }

    void DrainWakeup() {
        int fd = Wakeup();
        if (fd >= 0) {
            std::uint64_t value = 0;
            // One read resets the counter to zero; being nonblocking, it returns at once when
            // nothing was signalled.
            [[maybe_unused]] auto read = ::read(fd, &value, sizeof value);
        }
    }

    void TakePaintMessages(std::unique_lock<std::mutex>& lock) {
        for (auto it = queue_.begin(); it != queue_.end();) {
            if (it->message.Msg != kPaintMessage) {
                ++it;
                continue;
            }
            Queued item = *it;
            queue_.erase(it);
            lock.unlock();
            Deliver(item);
            lock.lock();
            // The scan restarts from the front because other threads, or the handler itself, may
            // have changed the queue while it was unlocked.
            it = queue_.begin();
        }
    }

    void Deliver(Queued& item) {
        if (backend::ShuttingDown()) {
            Discard(item);
            return;
        }
        auto endpoint = Find(item.window);
        if (!endpoint) {
            Discard(item);
            return;
        }
        Call(*endpoint, item.message);
    }

    static void Call(Endpoint& endpoint, TMessage& message) {
        try {
            // Only exceptions derived from std::exception are caught and reported; any other
            // exception leaves the dispatching call.
            endpoint.handler(message);
        } catch (const std::exception& error) {
            backend::ReportMessageError(error);
        }
    }

    static void Discard(const Queued& item) {
        if (item.discard) {
            item.discard(item.message);
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<WindowHandle, std::shared_ptr<Endpoint>> endpoints_;
    std::deque<Queued> queue_;
    WindowHandle lastHandle_ = 0;
    // Counts every Signal, PostQuit included, so Pump can tell that something happened.
    std::uint64_t posted_ = 0;
    bool quit_ = false;
    int exitCode_ = 0;
    int wakeup_ = -1;
};

}  // namespace

backend::TMessageLoop& backend::TheMessageLoop() {
    // Function-local static initialization is thread-safe, so concurrent first calls still create
    // one loop.
    static Loop* loop = new Loop;
    return *loop;
}

}  // namespace foldant::platform
