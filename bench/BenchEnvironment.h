#pragma once
// The environment the drawing benchmarks run in, installed once per program: a manual
// clock (nothing waits for time), its main loop and the source tree's resources.
// `adjust` adds what one benchmark needs beyond that, before it is installed.
// Header only: every .cpp in bench/ is a program of its own.
#include "lingdu/SourcePaths.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Environment.h"
#include "platform/foundation/MainLoop.h"

#include <functional>
#include <memory>

inline void installBenchEnvironment(const std::function<void(platform::Environment&)>& adjust = {})
{
    static bool done = false;
    if (done)
        return;
    done = true;
    auto e = std::make_shared<platform::Environment>();
    auto clock = std::make_shared<platform::ManualClock>();
    e->clock = clock;
    e->mainLoop = std::make_shared<platform::MainLoop>(clock);
    e->resourceDir = LINGDU_RESOURCE_DIR;
    if (adjust)
        adjust(*e);
    platform::installEnvironment(e);
}
