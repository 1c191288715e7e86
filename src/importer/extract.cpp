#include "importer/extract.hpp"

#include "common/open_file.hpp"
#include "common/os_error.hpp"
#include "importer/zip_reader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace importer {
namespace {

constexpr std::size_t copy_chunk = 8192;

// Closes a descriptor when it goes out of scope, for the paths that end in a failure.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(Descriptor const&) = delete;
    Descriptor& operator=(Descriptor const&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // Closes now, reporting the failure that a delayed write may only show here.
    std::expected<void, std::string> close() {
        int const fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0 && errno != EINTR)
            return std::unexpected(common::last_os_error_text());
        return {};
    }

private:
    int fd_;
};

// The path without its last component, as the path is written; "" when it has none.
std::string parent_of(std::string const& path) {
    std::size_t end = path.find_last_not_of('/');
    if (end == std::string::npos) return {};
    std::size_t const slash = path.rfind('/', end);
    if (slash == std::string::npos) return {};
    std::size_t const parent_end = path.find_last_not_of('/', slash);
    if (parent_end == std::string::npos) return "/";
    return path.substr(0, parent_end + 1);
}

bool is_folder(std::string const& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Creates `path` and every missing parent with mode 0777 (less the umask). An existing
// folder is fine; anything else standing there fails with EEXIST.
std::expected<void, std::string> make_folders(std::string const& path) {
    if (path.empty()) return {};
    if (mkdir(path.c_str(), 0777) == 0) return {};
    int error = errno;
    if (error == ENOENT) {
        std::string const parent = parent_of(path);
        if (!parent.empty() && parent != path) {
            if (auto made = make_folders(parent); !made) return made;
            if (mkdir(path.c_str(), 0777) == 0) return {};
            error = errno;
        }
    }
    if (error == EEXIST && is_folder(path)) return {};
    return std::unexpected(common::os_error_text(error));
}

std::expected<void, std::string> write_all(int fd, std::uint8_t const* data, std::size_t size) {
    while (size > 0) {
        ssize_t const written = write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(common::last_os_error_text());
        }
        if (written == 0) return std::unexpected("failed to write whole buffer");
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return {};
}

std::expected<void, std::string> extract_file(ZipEntry& entry, std::string const& target) {
    if (auto made = make_folders(parent_of(target)); !made) return made;
    int fd = -1;
    do {
        fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return std::unexpected(common::last_os_error_text());
    Descriptor output(fd);

    std::uint8_t buffer[copy_chunk];
    for (;;) {
        auto const count = entry.read(buffer);
        if (!count) return std::unexpected(count.error());
        if (*count == 0) break;
        if (auto written = write_all(output.get(), buffer, *count); !written) return written;
    }
    return output.close();
}

}  // namespace

std::expected<void, std::string> extract_zip(std::string const& archive_path,
                                             std::string const& destination) {
    // An archive that is a FIFO, a socket or a device cannot be read as one, and must
    // not hold the window's thread waiting for a writer.
    int const fd = common::open_without_waiting(archive_path.c_str(), O_RDONLY);
    if (fd < 0) return std::unexpected(common::last_os_error_text());
    Descriptor archive_file(fd);

    auto archive = ZipArchive::open(archive_file.get());
    if (!archive) return std::unexpected(archive.error());

    if (auto made = make_folders(destination); !made) return made;

    for (std::size_t index = 0; index < archive->entry_count(); ++index) {
        auto entry = archive->entry(index);
        if (!entry) return std::unexpected(entry.error());
        auto const name = entry->enclosed_name();
        if (!name) continue;
        // Joined as written: "." and ".." components and doubled slashes are left to the
        // system, which the enclosed-name rule keeps below the destination. An empty
        // destination is the current folder, not the root.
        std::string const target = destination.empty() ? *name : destination + "/" + *name;
        auto const done = entry->is_folder() ? make_folders(target) : extract_file(*entry, target);
        if (!done) return done;
    }
    return {};
}

}  // namespace importer
