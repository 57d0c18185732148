#pragma once
// FIFOs for the tests that show a file the user names is never opened unless it is a
// regular file: opening a FIFO for reading waits for a writer, so a fault would hang.
#include <filesystem>
#include <functional>

namespace testing_support {

// Makes a FIFO at `path` (fails the test when it cannot).
void makeFifo(const std::filesystem::path& path);

// Runs `work` and answers whether it ended on its own. When it has not ended within 10
// seconds (blocked opening `fifo`) a writer opens and closes the FIFO to free it, so the
// test fails instead of hanging.
bool endsWithoutAWriter(const std::filesystem::path& fifo, const std::function<void()>& work);

} // namespace testing_support
