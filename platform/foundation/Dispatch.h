#pragma once
// Work off the main thread: the default-priority background queue (a small pool)
// and one new thread per request, as the platform offers them.
#include <functional>

namespace platform {

// Runs `task` on the default-priority background queue.
void dispatchDefault(std::function<void()> task);

// True when the default queue has nothing queued or running; tests wait for it so that
// work of one test cannot reach into the next one's environment.
bool defaultQueueIsIdle();

// Starts a new detached thread for `task`.
void detachNewThread(std::function<void()> task);

} // namespace platform
