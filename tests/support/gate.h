#pragma once

#include <condition_variable>
#include <mutex>

namespace support {

// Holds the threads that wait on it until the test opens it. Background work
// waiting here stands for a read that does not return (a file on a share that
// no longer answers). Share it by shared_ptr with the work, which may outlive
// the test's objects.
class gate {
public:
    void wait()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        waiting_ = true;
        opened_.wait(lock, [this] { return open_; });
        passed_ = true;
    }

    void open()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        opened_.notify_all();
    }

    // Whether a thread has come to wait.
    bool waiting()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return waiting_;
    }

    // Whether a waiting thread has gone on once opened.
    bool passed()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return passed_;
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
    bool waiting_ = false;
    bool passed_ = false;
};

} // namespace support
