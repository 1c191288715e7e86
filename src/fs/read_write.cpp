/*
 * Reads, writes and creates folders inside one app's data folder. Each command first obtains its
 * target from scoped_target and from then on uses only that returned path, never the caller's
 * `path`. Reads and writes then go through open_path, and a FileDescriptor takes over the open
 * descriptor before any data moves, so every later return closes it. Failures travel back as text,
 * and system errors are turned into text right after the call that set errno.
 */
#include "fs/read_write.hpp"

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "common/open_file.hpp"
#include "common/os_error.hpp"
#include "common/utf8.hpp"
#include "fs/folder_tree.hpp"
#include "fs/paths.hpp"

namespace fs {
namespace {

constexpr std::string_view out_of_memory_text = "out of memory";
constexpr std::string_view short_write_text = "failed to write whole buffer";

// Sole owner of one descriptor; copying is deleted because two owners would close the same number
// twice. A negative value owns nothing.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(FileDescriptor const&) = delete;
    FileDescriptor& operator=(FileDescriptor const&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// Commands run on the thread that shows the window, so nothing here may wait for
// another process: a FIFO, a socket or a device fails as a file that cannot be opened.
std::expected<int, std::string> open_path(std::string const& path, int flags, mode_t mode = 0) {
    // c_str() would end at the NUL and name a different, shorter path.
    if (has_nul(path)) return std::unexpected(std::string(nul_in_path_text));
    int const fd = common::open_without_waiting(path.c_str(), flags, mode);
    if (fd < 0) return std::unexpected(common::last_os_error_text());
    return fd;
}

// A signal can interrupt read() before it delivers anything, so EINTR just repeats the call. Other
// failures return -1 with errno still set for the caller.
ssize_t read_retrying(int fd, char* into, std::size_t size) {
    while (true) {
        ssize_t const got = read(fd, into, size);
        if (got >= 0 || errno != EINTR) return got;
    }
}

// Reads from `fd` into the spare capacity of `bytes` without zeroing it first; returns
// what read() returned.
ssize_t read_into_spare(int fd, std::string& bytes) {
    std::size_t const spare = bytes.capacity() - bytes.size();
    ssize_t got = 0;
    bytes.resize_and_overwrite(bytes.capacity(), [&](char* data, std::size_t size) {
        // `size` is the full capacity here, so `used` is the old length. With 5 bytes held and a
        // capacity of 15, up to 10 are read at offset 5; if 4 arrive, the new length is 9. End of
        // file or an error keeps the length at 5.
        std::size_t const used = size - spare;
        got = read_retrying(fd, data + used, spare);
        return used + static_cast<std::size_t>(got > 0 ? got : 0);
    });
    return got;
}

std::expected<std::string, std::string> read_to_end(int fd) {
    std::string bytes;
    struct stat status {};
    // The reported length sizes the buffer once; a file that grows meanwhile is still
    // read to its end.
    if (fstat(fd, &status) == 0 && status.st_size > 0) bytes.reserve(static_cast<std::size_t>(status.st_size));
    char probe[32];
    while (true) {
        ssize_t got;
        if (bytes.capacity() == bytes.size()) {
            // A full buffer most often means the end of the file: find out without
            // growing the buffer.
            got = read_retrying(fd, probe, sizeof probe);
            if (got > 0) bytes.append(probe, static_cast<std::size_t>(got));
        } else {
            got = read_into_spare(fd, bytes);
        }
        if (got < 0) return std::unexpected(common::last_os_error_text());
        // Zero can only mean end of file, because both branches ask for at least one byte: a full
        // buffer goes to the probe.
        if (got == 0) return bytes;
    }
}

// write() may accept only part of the data: if it takes 4 of 10 bytes, the next round offers the
// remaining 6. Empty data succeeds without a call.
std::expected<void, std::string> write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t const written = write(fd, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(common::last_os_error_text());
        }
        // Repeating a write that makes no progress could loop forever.
        if (written == 0) return std::unexpected(std::string(short_write_text));
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

}  // namespace

std::expected<std::string, std::string> fs_read_file(AppDataSource const& app, std::string_view app_id,
                                                     std::string_view path) {
    auto const target = scoped_target(app, app_id, path);
    if (!target) return std::unexpected(target.error());
    auto const fd = open_path(*target, O_RDONLY);
    if (!fd) return std::unexpected(fd.error());
    FileDescriptor const file(*fd);
    // Growing the string throws bad_alloc, or length_error when the reported size exceeds what a
    // string can hold; both become the same failure text.
    try {
        return read_to_end(file.get());
    } catch (std::bad_alloc const&) {
        return std::unexpected(std::string(out_of_memory_text));
    } catch (std::length_error const&) {
        return std::unexpected(std::string(out_of_memory_text));
    }
}

std::expected<std::string, std::string> fs_read_text(AppDataSource const& app, std::string_view app_id,
                                                     std::string_view path) {
    auto bytes = fs_read_file(app, app_id, path);
    if (!bytes) return bytes;
    auto const error = common::check_utf8(*bytes);
    if (!error) return bytes;
    // The bytes "ab" then FF give length 1 and index 2; "ab" then E2 82 stops inside a sequence,
    // so there is no length and the text below reports index 2.
    if (error->error_len) {
        return std::unexpected("invalid utf-8 sequence of " + std::to_string(*error->error_len) + " bytes from index " +
                               std::to_string(error->valid_up_to));
    }
    return std::unexpected("incomplete utf-8 byte sequence from index " + std::to_string(error->valid_up_to));
}

std::expected<void, std::string> fs_write_file(AppDataSource const& app, std::string_view app_id,
                                               std::string_view path, std::string_view data) {
    auto const target = scoped_target(app, app_id, path);
    if (!target) return std::unexpected(target.error());
    // O_CREAT makes only the last component, so the parents must exist before the open.
    if (auto const parent = parent_path(*target); !parent.empty()) {
        if (auto created = create_folder_tree(parent); !created) return created;
    }
    auto const fd = open_path(*target, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (!fd) return std::unexpected(fd.error());
    FileDescriptor const file(*fd);
    return write_all(file.get(), data);
}

std::expected<void, std::string> fs_mkdir(AppDataSource const& app, std::string_view app_id, std::string_view path,
                                          bool recursive) {
    auto const target = scoped_target(app, app_id, path);
    if (!target) return std::unexpected(target.error());
    // An empty `path` targets the data folder itself, which scoped_target has already created:
    // that succeeds when recursive and otherwise fails because it exists.
    return recursive ? create_folder_tree(*target) : create_folder(*target);
}

}  // namespace fs
