#pragma once
// A D-Bus system bus of the test's own: a dbus-daemon with a configuration written into
// a temporary folder, and python3-dbusmock services started on it from a template.
// Nothing in the test process points at it except the address handed over explicitly,
// so the real system bus is never touched.
#include "tests/support/TestEnvironment.h"

#include <string>
#include <sys/types.h>

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GVariant GVariant;

namespace testing_support {

class PrivateSystemBus {
public:
    PrivateSystemBus();
    ~PrivateSystemBus();
    PrivateSystemBus(const PrivateSystemBus&) = delete;
    PrivateSystemBus& operator=(const PrivateSystemBus&) = delete;

    // Empty when the bus daemon could not start; whyNot() says why.
    const std::string& address() const { return m_address; }
    const std::string& whyNot() const { return m_whyNot; }

    // Starts `python3 -m dbusmock --system --template TEMPLATE -p PARAMETERS` and waits
    // (at most 20 s) until it owns `name`; an error text otherwise.
    std::string startMock(const std::string& templatePath, const std::string& name,
                          const std::string& parametersJson = "{}");
    void stopMock();

    // A method call on the bus, answered within 10 s; the reply (to unref) or nothing,
    // with the error in `error`.
    GVariant* call(const char* name, const char* path, const char* interface, const char* method, GVariant* args,
                   std::string* error = nullptr);
    // A property's value as text (GVariant print format), or the error.
    std::string property(const char* name, const char* path, const char* interface, const char* property);

private:
    bool owned(const std::string& name);

    TempDir m_dir;
    std::string m_address;
    std::string m_whyNot;
    pid_t m_daemon = -1;
    pid_t m_mock = -1;
    GDBusConnection* m_connection = nullptr;
};

} // namespace testing_support
