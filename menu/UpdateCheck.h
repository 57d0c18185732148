#pragma once
// One screen's update check while it runs: the single-flight flag, the three callbacks
// (given to the shared request and kept by this check's own thread, so that a check
// another screen starts meanwhile cannot take them over), the spinner over the screen
// and the request's thread. The body (nothing when the fetch failed) goes to `deliver`
// on the request's thread; the screen's parseNewVersionData brings it to the main
// thread and decides what it means and how the outcome is shown, which is where the two
// main screens differ.
#include "platform/foundation/Bytes.h"
#include "platform/uikit/UIView.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class UpdateCheck {
public:
    using Deliver = std::function<void(const std::optional<Bytes>& body)>;

    // Starts a check unless one is running (answers whether it started). Main thread.
    bool start(const std::shared_ptr<platform::UIView>& view, Deliver deliver);
    // isRequesting: set on the request's thread, read on the main thread.
    bool isRequesting() const { return m_requesting->load(); }
    // The installed version, the main bundle's "CFBundleShortVersionString".
    static std::string installedVersion();

private:
    // Shared with the callbacks, which may run after the screen has gone.
    std::shared_ptr<std::atomic<bool>> m_requesting = std::make_shared<std::atomic<bool>>(false);
};
