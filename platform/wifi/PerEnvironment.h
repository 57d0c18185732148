#pragma once
// Platform objects that exist once per environment (the WiFi component, the Darwin
// notification centre): each test's fresh environment gets fresh ones.
#include <functional>
#include <memory>
#include <string>

namespace platform {

// The object stored under `key` for the current environment, made by `make` on first use.
std::shared_ptr<void> perEnvironment(const std::string& key, const std::function<std::shared_ptr<void>()>& make);
// Drops every object kept for the current environment (tests, at the end).
void clearPerEnvironment();

} // namespace platform
