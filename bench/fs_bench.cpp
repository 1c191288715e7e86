// Writes and reads back one large file through fs_write_file / fs_read_file and, side by
// side in the same run, through plain POSIX calls on the same bytes; prints the median
// time of each and the ratio ours/POSIX.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "folder_app_data.hpp"
#include "fs/read_write.hpp"

namespace {

// Must directly follow the failing call, since perror prints the text of the current errno. Exits
// without removing the scratch folder.
[[noreturn]] void fail(char const* what) {
    std::perror(what);
    std::exit(1);
}

// The baseline: one write and one read back with bare system calls, returning the number of bytes
// read. It calls no fsync, so write may return before the data reaches the disk.
std::size_t posix_round_trip(std::string const& path, std::string const& data) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) fail("open for writing");
    // write may take fewer bytes than offered; the loop goes on from done until all are written.
    for (std::size_t done = 0; done < data.size();) {
        ssize_t const n = write(fd, data.data() + done, data.size() - done);
        // Zero counts as a failure too, as a write that makes no progress would loop forever.
        if (n <= 0) fail("write");
        done += static_cast<std::size_t>(n);
    }
    close(fd);

    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail("open for reading");
    struct stat status {};
    if (fstat(fd, &status) != 0) fail("fstat");
    auto const size = static_cast<std::size_t>(status.st_size);
    // malloc leaves the buffer unfilled, so the baseline does not pay for zeroing bytes that read
    // overwrites.
    char* const buffer = static_cast<char*>(std::malloc(size));
    if (buffer == nullptr) fail("malloc");
    std::size_t got = 0;
    while (got < size) {
        ssize_t const n = read(fd, buffer + got, size - got);
        if (n < 0) fail("read");
        // End of file came before the size fstat gave; the shorter count is returned.
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    close(fd);
    std::free(buffer);
    return got;
}

// verify is set for the untimed round only, keeping the comparison of all bytes out of the
// measured times.
std::size_t ours_round_trip(fs::AppDataSource const& app, std::string const& data, bool verify) {
    if (auto written = fs::fs_write_file(app, "bench", "big.bin", data); !written) {
        std::fprintf(stderr, "fs_write_file: %s\n", written.error().c_str());
        std::exit(1);
    }
    auto const read = fs::fs_read_file(app, "bench", "big.bin");
    if (!read) {
        std::fprintf(stderr, "fs_read_file: %s\n", read.error().c_str());
        std::exit(1);
    }
    if (verify && *read != data) {
        std::fprintf(stderr, "fs_read_file gave other bytes than were written\n");
        std::exit(1);
    }
    return read->size();
}

// Takes a copy to sort and needs at least one value. Seven values give index 3, the true middle;
// eight give index 4, the upper of the two middle ones.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t const mebibytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 64;
    int const rounds = argc > 2 ? std::atoi(argv[2]) : 7;
    std::string scratch = (std::filesystem::temp_directory_path() / "kestro-fs-bench-XXXXXX").string();
    // mkdtemp overwrites the six X characters in place, so the string must be writable.
    if (mkdtemp(scratch.data()) == nullptr) fail("mkdtemp");
    fs_test::FolderAppData const app(scratch + "/app-data");

    // Shifting by 20 multiplies by 1048576: the default 64 gives 67108864 bytes, a multiple of 8,
    // so the loop below leaves no tail.
    std::string data(mebibytes << 20, '\0');
    // The fixed seed gives the same bytes on each run of the benchmark.
    std::mt19937_64 random(42);
    for (std::size_t i = 0; i + 8 <= data.size(); i += 8) {
        std::uint64_t const word = random();
        std::copy_n(reinterpret_cast<char const*>(&word), 8, data.data() + i);
    }

    using Clock = std::chrono::steady_clock;
    // The time covers freeing what run allocated as well, since its locals are gone before the
    // second clock reading.
    auto const time = [](auto&& run) {
        auto const start = Clock::now();
        run();
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    std::vector<double> ours;
    std::vector<double> posix;
    std::string const anchor_path = scratch + "/anchor.bin";
    // One untimed round each warms the page cache and the allocator and checks that the
    // bytes come back unchanged; the timed rounds alternate which goes first.
    ours_round_trip(app, data, true);
    posix_round_trip(anchor_path, data);
    for (int round = 0; round < rounds; ++round) {
        auto const measure_ours = [&] { ours.push_back(time([&] { ours_round_trip(app, data, false); })); };
        auto const measure_posix = [&] { posix.push_back(time([&] { posix_round_trip(anchor_path, data); })); };
        // With 7 rounds ours goes first in rounds 0, 2, 4 and 6, POSIX in the other three.
        if (round % 2 == 0) {
            measure_ours();
            measure_posix();
        } else {
            measure_posix();
            measure_ours();
        }
    }
    std::filesystem::remove_all(scratch);

    double const ours_ms = median(ours);
    double const posix_ms = median(posix);
    std::printf("write + read of %zu MiB, median of %d rounds\n", mebibytes, rounds);
    std::printf("  fs_write_file + fs_read_file: %8.2f ms\n", ours_ms);
    std::printf("  POSIX write + read:           %8.2f ms\n", posix_ms);
    std::printf("  ratio ours/POSIX:             %8.3f (goal <= 1.1)\n", ours_ms / posix_ms);
    return 0;
}
