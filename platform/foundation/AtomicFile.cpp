/*
 * Filesystem helpers over POSIX calls. One writes a file through a temporary beside it, which then
 * replaces it by rename; another reads a regular file into a string under a size cap.
 * readRegularFile reports why a read failed through RegularFileRead's status and errno, and
 * readWholeFile reduces that to an optional.
 */
#include "platform/foundation/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

namespace platform {

bool ensurePrivateDirectory(const std::filesystem::path& dir, unsigned mode)
{
    std::error_code ec;
    // An existing directory is accepted as is, with its mode untouched. chmod applies only to dir
    // itself, not to the parents that create_directories made.
    if (std::filesystem::is_directory(dir, ec))
        return true;
    std::filesystem::create_directories(dir, ec);
    if (ec)
        return false;
    ::chmod(dir.c_str(), mode);
    return true;
}

bool writeFileAtomically(const std::filesystem::path& path, const std::string& contents, unsigned mode,
                         const std::function<bool()>& beforeRename)
{
    std::filesystem::path tmp = path;
    // The temporary sits in the same directory, so the rename stays on one filesystem, and the pid
    // keeps two processes from sharing one name.
    tmp += ".tmp-" + std::to_string(::getpid());
    // On failure errno still tells why, for the caller's message.
    auto discard = [&tmp](int fd = -1) {
        const int why = errno;
        if (fd >= 0)
            ::close(fd);
        ::unlink(tmp.c_str());
        errno = why;
        return false;
    };
    // Non-blocking: a FIFO left at the temporary name fails the write instead of hanging it.
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0)
        return false;
    ::fchmod(fd, mode);
    const char* data = contents.data();
    std::size_t left = contents.size();
    while (left > 0) {
        ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes becomes EIO, so discard has a reason to keep in errno.
        if (n == 0)
            errno = EIO;
        if (n <= 0)
            return discard(fd);
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    // Data reaches the disk before the name points at it, so a crash leaves either the old file or
    // the whole new one.
    if (::fsync(fd) != 0)
        return discard(fd);
    if (::close(fd) != 0)
        return discard();
    if (beforeRename && !beforeRename())
        return false;
    if (::rename(tmp.c_str(), path.c_str()) != 0)
        return discard();
    // Syncing the directory makes the rename itself durable; this step cannot turn the result
    // false.
    int dirfd =
        ::open(path.parent_path().empty() ? "." : path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirfd >= 0) {
        ::fsync(dirfd);
        ::close(dirfd);
    }
    return true;
}

RegularFileRead readRegularFile(const std::filesystem::path& path, std::size_t maxBytes)
{
    using S = RegularFileRead::Status;
    RegularFileRead out;
    auto fail = [&out](S status) {
        out.status = status;
        // Only Absent and Unreadable keep errno; the other statuses leave error at 0.
        out.error = status == S::Absent || status == S::Unreadable ? errno : 0;
        out.text.clear();
        return out;
    };
    // Looked at before opening, as opening a FIFO waits for a writer; then opened
    // without blocking and looked at again, in case the name now leads elsewhere.
    struct stat st { };
    if (::stat(path.c_str(), &st) != 0)
        return fail(errno == ENOENT ? S::Absent : S::Unreadable);
    if (!S_ISREG(st.st_mode))
        return fail(S::NotRegular);
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return fail(errno == ENOENT ? S::Absent : S::Unreadable);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    if (::fstat(fd, &st) != 0)
        return fail(S::Unreadable);
    if (!S_ISREG(st.st_mode))
        return fail(S::NotRegular);
    // A file already over the cap is refused before any byte is read.
    if (static_cast<std::uintmax_t>(st.st_size) > maxBytes)
        return fail(S::TooLarge);
    // The size can change while reading; the cap holds whatever it becomes.
    char block[64 * 1024];
    for (;;) {
        ssize_t n = ::read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(S::Unreadable);
        if (n == 0)
            break;
        // Example with maxBytes 100000: a file that grew to 130000 bytes after fstat fails on the
        // second block, since 65536 + 64464 > 100000.
        if (out.text.size() + static_cast<std::size_t>(n) > maxBytes)
            return fail(S::TooLarge);
        out.text.append(block, static_cast<std::size_t>(n));
    }
    out.status = S::Read;
    return out;
}

std::string RegularFileRead::why() const
{
    switch (status) {
    case Status::Read:
        return "read";
    case Status::Absent:
        return "no such file";
    case Status::NotRegular:
        return "not a regular file";
    case Status::TooLarge:
        return "too large";
    case Status::Unreadable:
        break;
    }
    // Unreadable with a saved errno gives the system's text for that errno.
    return error ? std::generic_category().message(error) : "cannot be read";
}

std::optional<std::string> readWholeFile(const std::filesystem::path& path)
{
    // Any failure, including a file over 64 MiB, comes back as nullopt.
    auto read = readRegularFile(path, 64 * 1024 * 1024);
    if (!read.ok())
        return std::nullopt;
    return std::move(read.text);
}

} // namespace platform
