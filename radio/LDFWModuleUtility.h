#pragma once
// Small helpers of the scan-and-connect module: an alert through a hook that the
// application installs at launch (this folder includes no UI header), loading a bundle file, and
// sending the error output to a dated log file.
#include "platform/foundation/Bytes.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class LDFWModuleUtility {
public:
    // Shows an alert: title, optional message, button titles. Called on the main thread.
    using AlertHook = std::function<void(const std::string& title, const std::optional<std::string>& message,
                                         const std::vector<std::string>& buttons)>;
    static void setAlertHook(AlertHook hook);

    // An alert titled `text`, no message, one button "好"; runs on the main thread.
    static void showAlert(const std::string& text);
    // The file "name.type" of the bundle's resources (or its images folder); nothing when missing.
    static std::optional<Bytes> loadImageWithBundleClass(const std::string& bundleClass,
                                                         const std::string& pathForResource, const std::string& ofType);
    // Appends the error output to <data folder>/LDWifi/<date>.log.
    static bool redirectNSLogToDocumentFolder();
    static std::filesystem::path logFileForNow();
};
