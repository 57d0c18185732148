#pragma once
// Where time comes from. The application runs on the steady clock; tests use the
// manual clock and move it forward with MainLoop::advance.
#include <atomic>

namespace platform {

class Clock {
public:
    virtual ~Clock() = default;
    // Seconds since an arbitrary fixed origin; never goes backwards.
    virtual double now() const = 0;
    // Seconds since 1970-01-01 UTC, the wall clock (the steady clock has no calendar).
    virtual double wallNow() const = 0;
};

class SteadyClock final : public Clock {
public:
    double now() const override;
    double wallNow() const override;
};

class ManualClock final : public Clock {
public:
    explicit ManualClock(double wallStart = 1700000000.0)
        : m_wallStart(wallStart)
    {
    }
    double now() const override { return m_now.load(); }
    double wallNow() const override { return m_wallStart + m_now.load(); }
    void set(double t) { m_now.store(t); }

private:
    std::atomic<double> m_now{0.0};
    double m_wallStart;
};

} // namespace platform
