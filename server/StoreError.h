#pragma once
// Failures of a store. StoreUnavailable means the database cannot be used at all right
// now (unreachable, read-only, deleted); the request that met it gets the generic error.
#include <stdexcept>

namespace server {

class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class StoreUnavailable : public StoreError {
public:
    using StoreError::StoreError;
};

} // namespace server
