#pragma once
// A file an operator named, opened for reading without the risk of hanging: opening a
// FIFO waits for a writer, and reading one (or a device) may never end, which at start
// would leave the service deaf to SIGTERM. The path is looked at before it is opened,
// opened non-blocking, and refused unless it is a regular file.
#include <sys/types.h>

#include <string>

namespace server {

class RegularFile {
public:
    explicit RegularFile(const std::string& path);
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    bool ok() const { return m_fd >= 0; }
    // Why it is not open ("no such file", "not a regular file (a named pipe)", ...).
    const std::string& error() const { return m_error; }
    bool missing() const { return m_missing; }
    // The open descriptor (reads block as usual); release() hands it over.
    int fd() const { return m_fd; }
    int release();

    // Empty when `path` is a regular file or (when `mayBeMissing`) does not exist; else
    // what it is instead. Looks without opening.
    static std::string problem(const std::string& path, bool mayBeMissing);

private:
    int m_fd = -1;
    bool m_missing = false;
    std::string m_error;
};

} // namespace server
