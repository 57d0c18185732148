/*
 * Opens an operator-named path read-only only when it is a regular file, checked by stat before
 * and fstat after a non-blocking open; otherwise the errno text or the kind of file is recorded.
 */
#include "server/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace server {

namespace {

std::string notRegular(mode_t mode)
{
    const char* what = S_ISFIFO(mode) ? "a named pipe"
        : S_ISDIR(mode)               ? "a directory"
        : S_ISCHR(mode)               ? "a character device"
        : S_ISBLK(mode)               ? "a block device"
        : S_ISSOCK(mode)              ? "a socket"
                                      : "not a file";
    return std::string("not a regular file (") + what + ")";
}

} // namespace

RegularFile::RegularFile(const std::string& path)
{
    struct stat look { };
    if (::stat(path.c_str(), &look) != 0) {
        // Only ENOENT sets m_missing, which separates an absent file from an unreadable one.
        m_missing = errno == ENOENT;
        m_error = std::strerror(errno);
        return;
    }
    if (!S_ISREG(look.st_mode)) {
        m_error = notRegular(look.st_mode);
        return;
    }
    // Swapped for a FIFO since the look, the open still returns at once.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        m_missing = errno == ENOENT;
        m_error = std::strerror(errno);
        return;
    }
    struct stat info { };
    // Checked again on the open descriptor because the path may have been replaced between the
    // stat and the open.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        m_error = notRegular(info.st_mode);
        ::close(fd);
        return;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    m_fd = fd;
}

RegularFile::~RegularFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int RegularFile::release()
{
    int fd = m_fd;
    // After release the destructor no longer closes it, and the caller owns the descriptor.
    m_fd = -1;
    return fd;
}

std::string RegularFile::problem(const std::string& path, bool mayBeMissing)
{
    struct stat info { };
    if (::stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT && mayBeMissing)
            return {};
        return std::strerror(errno);
    }
    return S_ISREG(info.st_mode) ? std::string() : notRegular(info.st_mode);
}

} // namespace server
