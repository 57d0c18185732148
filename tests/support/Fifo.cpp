/*
 * Helpers for tests where code might block opening a FIFO for reading. If the work has not
 * finished within ten seconds, a writer is opened and closed repeatedly until it returns, and the
 * result tells whether that rescue was needed.
 */
#include "tests/support/Fifo.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

namespace testing_support {

void makeFifo(const std::filesystem::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path; }

bool endsWithoutAWriter(const std::filesystem::path& fifo, const std::function<void()>& work)
{
    auto done = std::async(std::launch::async, work);
    if (done.wait_for(std::chrono::seconds(10)) == std::future_status::ready) {
        done.get();
        return true;
    }
    // There are up to 100 rounds of 100 ms each. A non-blocking write open frees a reader blocked
    // in open. It fails while no reader is waiting, so retrying covers work that reaches the open
    // late.
    for (int i = 0; i < 100 && done.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready; ++i) {
        int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
    }
    done.wait();
    return false;
}

} // namespace testing_support
