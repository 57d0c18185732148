#pragma once
// A D-Bus system bus of the test's own: a dbus-daemon with a configuration written into
// a temporary folder, and a python3-dbusmock service started on it from a template.
// Only the address handed over explicitly reaches it, unless a suite makes it the
// process's system bus (for libraries that cannot be given an address).
#include <gio/gio.h>

#include <filesystem>
#include <string>
#include <sys/types.h>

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
    const std::filesystem::path& folder() const { return m_dir; }

    // Points DBUS_SYSTEM_BUS_ADDRESS at this bus until it is destroyed. Call it before
    // any thread that may read the environment starts.
    void useAsSystemBus();

    // Starts `python3 -m dbusmock --system --template TEMPLATE -p PARAMETERS` (a file or
    // one of dbusmock's own templates) and waits, at most 20 s, until it owns `name`;
    // an error text with the mock's output otherwise. One mock at a time.
    std::string startMock(const std::string& templateName, const std::string& name,
                          const std::string& parametersJson = "{}");
    void stopMock();
    // What the mock printed.
    std::string mockLog() const;

    bool nameHasOwner(const std::string& name) const;
    // A method call on the bus, answered within 20 s; the reply (to unref) or nothing,
    // with the error in `error`.
    GVariant* call(const std::string& service, const std::string& path, const std::string& interface,
                   const std::string& method, GVariant* args, std::string* error = nullptr) const;
    // A property's value as text (GVariant print format), or "error: …".
    std::string property(const std::string& service, const std::string& path, const std::string& interface,
                         const std::string& property) const;

private:
    std::filesystem::path m_dir;
    std::string m_address;
    std::string m_whyNot;
    std::string m_previousAddress;
    bool m_exported = false;
    bool m_hadPrevious = false;
    pid_t m_daemon = -1;
    pid_t m_mock = -1;
    GDBusConnection* m_connection = nullptr;
};

} // namespace testing_support
