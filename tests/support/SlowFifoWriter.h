// A writer of a FIFO that holds back the second half of what it writes
// until the test says so: a local feed that is slow to arrive.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

// Writes a FIFO in two halves: the second only once the test says so (or,
// when the test never does, after a minute, so that a broken reader fails
// the test instead of hanging it).
class SlowFifoWriter {
public:
    SlowFifoWriter(std::string fifo, std::string first, std::string second)
        : path(std::move(fifo)), thread([this, first, second] {
              // Blocks until a reader has opened the other end.
              const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
              if (fd < 0) return;
              (void)!write(fd, first.data(), first.size());
              {
                  std::unique_lock<std::mutex> hold(lock);
                  halfWritten = true;
                  changed.notify_all();
                  timedOut = !changed.wait_for(hold, std::chrono::seconds(60), [this] { return go; });
              }
              (void)!write(fd, second.data(), second.size());
              close(fd);
          }) {}
    ~SlowFifoWriter() {
        Go();
        // A reader of our own ends the writer's wait when no one read.
        const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        thread.join();
        if (reader >= 0) close(reader);
    }
    SlowFifoWriter(const SlowFifoWriter&) = delete;
    SlowFifoWriter& operator=(const SlowFifoWriter&) = delete;

    bool HalfWritten() {
        std::lock_guard<std::mutex> hold(lock);
        return halfWritten;
    }
    void Go() {
        std::lock_guard<std::mutex> hold(lock);
        go = true;
        changed.notify_all();
    }
    // Whether the second half went without the test's word.
    bool TimedOut() {
        std::lock_guard<std::mutex> hold(lock);
        return timedOut;
    }

private:
    const std::string path;
    std::mutex lock;
    std::condition_variable changed;
    bool halfWritten = false;
    bool go = false;
    bool timedOut = false;
    std::thread thread;
};
