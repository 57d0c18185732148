#pragma once
// Keeps a SQLite write-ahead log from growing: runs a checkpoint on a thread of its own
// every so often, and soon after a commit reports the log large, but never twice within
// a short gap, so that a checkpoint kept from finishing by long readers does not keep the
// writers waiting on it over and over.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace server {

class WalKeeper {
public:
    WalKeeper(std::function<void()> checkpoint, std::chrono::milliseconds period, std::chrono::milliseconds gap);
    ~WalKeeper(); // stops, after the checkpoint in progress
    WalKeeper(const WalKeeper&) = delete;
    WalKeeper& operator=(const WalKeeper&) = delete;

    // Asks for a checkpoint soon; cheap, from any thread.
    void nudge();

private:
    void run();

    std::function<void()> m_checkpoint;
    std::chrono::milliseconds m_period;
    std::chrono::milliseconds m_gap;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_nudged = false;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace server
