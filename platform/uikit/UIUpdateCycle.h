#pragma once
// The once-per-turn update of the screen. The first change in a main-loop turn posts
// one update; it lays out every window's views that need it (top down) and then lets
// each window's renderer paint what became dirty. However many changes a turn makes,
// layout and painting run once. There is one cycle per environment, so each test
// starts with a fresh one.
#include <cstdint>
#include <functional>
#include <vector>

namespace platform {

class UIWindow;

class UIUpdateCycle {
public:
    static UIUpdateCycle& current();

    // Schedules an update for the end of this turn (once).
    void requestUpdate();
    bool updatePending() const { return m_pending; }
    // Lays out and paints now (what the posted update does).
    void run();

    void addWindow(UIWindow* window);
    void removeWindow(UIWindow* window);
    const std::vector<UIWindow*>& windows() const { return m_windows; }

    // Latest end time of a view animation started so far (clock seconds).
    void noteAnimationUntil(double t)
    {
        if (t > m_animationsUntil)
            m_animationsUntil = t;
    }
    double animationsUntil() const { return m_animationsUntil; }

    // For tests and benchmarks.
    std::uint64_t updateCount() const { return m_updates; }

private:
    bool m_pending = false;
    bool m_running = false;
    std::uint64_t m_updates = 0;
    double m_animationsUntil = 0;
    std::vector<UIWindow*> m_windows;
};

} // namespace platform
