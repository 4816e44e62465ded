/*
 * Loads a whole file into a string, refusing whatever is not a regular file, and checks the form
 * of paths that data names. The reader opens first and asks the open descriptor for type and size,
 * so both answers describe the file it then reads. Refusals go through one helper that builds the
 * message and returns false. The reader does not run the path check itself, so a caller with a
 * name taken from data must do that first.
 */
#include "engine/system/data_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace bw {
namespace {

const char* KindOf(mode_t mode) {
    switch (mode & S_IFMT) {
    case S_IFDIR: return "is a folder, not a file";
    case S_IFIFO: return "is a FIFO, not a file";
    case S_IFCHR:
    case S_IFBLK: return "is a device, not a file";
    case S_IFSOCK: return "is a socket, not a file";
    default: return "is not a regular file";
    }
}

bool Fail(std::string* error, std::string_view shown, const std::string& what) {
    if (error) *error = std::string(shown) + ": " + what;
    return false;
}

}  // namespace

// A plain text test: "a/../b" is refused, but so is "a..b". A zero byte is refused because c_str()
// would end the name there.
bool IsDataRelativePath(std::string_view path) {
    return !path.empty() && path.front() != '/' && path.find("..") == std::string_view::npos &&
           path.find('\0') == std::string_view::npos;
}

bool ReadRegularFile(const std::string& path, std::string& out, std::string* error, std::string_view shown,
                     size_t maxBytes) {
    // Non-blocking, so that opening a FIFO returns at once; the type is checked on what was
    // opened, not on a name that could change in between.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return Fail(error, shown, errno == ENOENT ? "cannot be read" :
                                                          "cannot be read (" + std::string(std::strerror(errno)) + ")");
    struct stat info {};
    bool ok = fstat(fd, &info) == 0;
    if (ok && !S_ISREG(info.st_mode)) {
        ::close(fd);
        return Fail(error, shown, KindOf(info.st_mode));
    }
    if (ok && size_t(info.st_size) > maxBytes) {
        ::close(fd);
        return Fail(error, shown, "is too large (" + std::to_string(info.st_size) + " bytes, at most " +
                                      std::to_string(maxBytes) + ")");
    }
    // Failures above leave `out` as it was. A later one can leave it empty or partly filled, so
    // its content counts only when the result is true.
    out.clear();
    if (ok) out.reserve(size_t(info.st_size));
    char buffer[65536];
    while (ok) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            ok = false;
            break;
        }
        if (got == 0) break;
        // The cap is inclusive and tested before appending: with maxBytes 10, 8 bytes held plus 2
        // pass, 8 plus 3 fail.
        if (out.size() + size_t(got) > maxBytes) {  // it grew while being read
            ::close(fd);
            return Fail(error, shown, "is too large (more than " + std::to_string(maxBytes) + " bytes)");
        }
        out.append(buffer, size_t(got));
    }
    // Saved first because close() may overwrite the errno left by fstat or read.
    int readErrno = errno;
    ::close(fd);
    if (!ok) return Fail(error, shown, "cannot be read (" + std::string(std::strerror(readErrno)) + ")");
    return true;
}

}  // namespace bw
