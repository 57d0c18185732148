#pragma once
// Deliberate misbehaviour for tests of clients: a delay before every answer, and every
// Nth service request failing, expiring or answering something that is not JSON.
#include "server/ServiceConfig.h"

#include <atomic>

namespace server {

class FaultInjector {
public:
    enum class Fault { None, Error, NonJson, Expire };

    explicit FaultInjector(FaultOptions options);
    void delay() const;
    // Counts one service request and says which fault, if any, it gets.
    Fault next();
    const FaultOptions& options() const { return m_options; }

private:
    FaultOptions m_options;
    std::atomic<unsigned long> m_count{0};
};

} // namespace server
