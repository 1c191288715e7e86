/*
 * Finds the central directory of a ZIP file by searching backwards from its end, keeps the parsed
 * records in memory, and later streams single entries through a decoder while building up their
 * CRC-32. Opening goes from a candidate end record, through the ZIP64 records when classic fields
 * are saturated, to the directory; a candidate that fails gives way to the next unless a file read
 * failed. Records hold offsets already corrected for bytes in front of the archive, so taking an
 * entry needs only its local header to find the data. Reads use explicit offsets on a borrowed
 * descriptor.
 */
#include "importer/zip_reader.hpp"

#include "common/os_error.hpp"
#include "common/utf8.hpp"
#include "importer/cp437.hpp"
#include "importer/enclosed_name.hpp"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_map>

namespace importer {
namespace {

// Signatures as le32 returns them: the file bytes 50 4B 05 06 read as 0x06054b50.
constexpr std::uint32_t end_record_signature = 0x06054b50;
constexpr std::uint32_t zip64_locator_signature = 0x07064b50;
constexpr std::uint32_t zip64_end_record_signature = 0x06064b50;
constexpr std::uint32_t central_header_signature = 0x02014b50;
constexpr std::uint32_t local_header_signature = 0x04034b50;

// Sizes of the fixed parts only; names, extra fields and comments follow them and are added from
// the lengths each record gives.
constexpr std::size_t end_record_size = 22;
constexpr std::size_t zip64_locator_size = 20;
constexpr std::size_t zip64_end_record_size = 56;
constexpr std::size_t central_header_size = 46;
constexpr std::size_t local_header_size = 30;
// The comment length is a 16-bit field, so an end record starts at most 22 + 65535 = 65557 bytes
// before the end of the archive.
constexpr std::size_t max_comment_size = 0xFFFF;

constexpr std::uint16_t zip64_field_id = 0x0001;
constexpr std::uint16_t unicode_path_field_id = 0x7075;
constexpr std::uint16_t aes_field_id = 0x9901;

// Both the step of a signature search and the upper limit of an entry's input buffer.
constexpr std::size_t input_chunk = 64 * 1024;

std::uint16_t le16(std::uint8_t const* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
// Each byte is widened to unsigned before its shift; as a plain int, a top byte of 0x80 or more
// shifted by 24 would reach the sign bit.
std::uint32_t le32(std::uint8_t const* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}
std::uint64_t le64(std::uint8_t const* p) { return le32(p) | std::uint64_t{le32(p + 4)} << 32; }

// Why an archive could not be read: the user's text, and whether a read of the file
// failed (which ends the search for an end record at once).
struct Failure {
    std::string text;
    bool io = false;
};

// Leaves `io` false, as unsupported() does, so the search goes on to the next candidate record.
Failure invalid(char const* detail) { return {std::string("invalid Zip archive: ") + detail}; }
Failure unsupported(char const* detail) {
    return {std::string("unsupported Zip archive: ") + detail};
}
// The one place that sets `io`: after a failed read, trying other candidates could hide the real
// error behind a message about the format.
Failure io_failure(int error) { return {"i/o error: " + common::os_error_text(error), true}; }

// Reads up to buffer.size() bytes at `offset`, fewer only at the end of the file.
std::expected<std::size_t, int> read_at(int fd, std::uint64_t offset,
                                        std::span<std::uint8_t> buffer) {
    std::size_t done = 0;
    while (done < buffer.size()) {
        // off_t is signed, so an offset beyond its range would turn negative in the cast below.
        // Such a place counts as past the end of the file.
        if (offset + done > static_cast<std::uint64_t>(INT64_MAX)) break;
        // pread may return less than asked before the end of the file, hence the loop. It also
        // leaves the descriptor's own position alone, so reads of different entries cannot disturb
        // each other.
        ssize_t const count = pread(fd, buffer.data() + done, buffer.size() - done,
                                    static_cast<off_t>(offset + done));
        if (count < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(errno);
        }
        if (count == 0) break;
        done += static_cast<std::size_t>(count);
    }
    return done;
}

// Reads exactly buffer.size() bytes; a short file is an `invalid` failure.
std::expected<void, Failure> read_exact(int fd, std::uint64_t offset,
                                        std::span<std::uint8_t> buffer, char const* short_detail) {
    auto const count = read_at(fd, offset, buffer);
    if (!count) return std::unexpected(io_failure(count.error()));
    // The caller names the structure it expected here, since a short read means that structure is
    // cut off.
    if (*count != buffer.size()) return std::unexpected(invalid(short_detail));
    return {};
}

// The first place in [from, to) where the 4-byte `signature` starts and fits before `to`.
std::expected<std::optional<std::uint64_t>, Failure> find_signature(int fd, std::uint64_t from,
                                                                    std::uint64_t to,
                                                                    std::uint32_t signature) {
    // The three extra bytes let a full window test exactly input_chunk starting places, the last
    // of them with all four of its bytes present.
    std::vector<std::uint8_t> chunk(input_chunk + 3);
    while (from + 4 <= to) {
        std::size_t const wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), to - from));
        auto const count = read_at(fd, from, std::span(chunk.data(), wanted));
        if (!count) return std::unexpected(io_failure(count.error()));
        // Fewer than four bytes cannot hold a signature, and the step below would then be zero or
        // wrap around.
        if (*count < 4) break;
        for (std::size_t i = 0; i + 4 <= *count; ++i)
            if (le32(chunk.data() + i) == signature) return from + i;
        // The last three bytes are read again, so that a signature lying across two windows is
        // still found. With from = 0 and to = 10, places 0 to 6 are tested, `from` becomes 7, and
        // 7 + 4 > 10 ends the loop.
        from += *count - 3;
    }
    return std::nullopt;
}

// Where an archive's central directory lies, as its end records give it.
struct DirectoryPlace {
    std::uint64_t entry_count = 0;
    std::uint64_t recorded_start = 0;           // as recorded, before any bytes in front are added
    std::optional<std::uint64_t> likely_start;  // where it should be, if that is known
    std::uint64_t end = 0;                      // where the end records begin
};

// Turns an open file into its list of entries, or the failure to report. It borrows the descriptor
// and relies on the size taken at opening for every boundary check on the end record.
class DirectoryReader {
public:
    DirectoryReader(int fd, std::uint64_t file_size) : fd_(fd), file_size_(file_size) {}

    std::expected<std::vector<ZipEntryRecord>, Failure> read() {
        // An end record, even with the longest comment, lies within this tail, so one read covers
        // the whole search. A smaller file is read completely.
        std::size_t const tail_size = static_cast<std::size_t>(
            std::min<std::uint64_t>(file_size_, end_record_size + max_comment_size));
        std::uint64_t const tail_start = file_size_ - tail_size;
        std::vector<std::uint8_t> tail(tail_size);
        if (auto done = read_exact(fd_, tail_start, tail, "Could not find EOCD"); !done)
            return std::unexpected(done.error());

        // Several end records may seem to be there (a comment can hold the signature);
        // the one nearest the end that leads to a readable directory wins, and when none
        // does, the failure of the nearest one is reported.
        std::optional<Failure> first_failure;
        // Starts at the last place where a full end record fits and counts down to 0, so `record`
        // has at least 22 bytes behind it. A 22-byte file gives i = 1 and tests only place 0; a
        // shorter one skips the loop.
        for (std::size_t i = tail_size >= end_record_size ? tail_size - end_record_size + 1 : 0;
             i-- > 0;) {
            if (le32(tail.data() + i) != end_record_signature) continue;
            auto entries = read_from_end_record(tail_start + i, tail.data() + i);
            if (entries) return entries;
            if (entries.error().io) return std::unexpected(entries.error());
            if (!first_failure) first_failure = entries.error();
        }
        return std::unexpected(first_failure ? *first_failure : invalid("Could not find EOCD"));
    }

private:
    // Reads one candidate end record, with `position` its place in the file and `record` its bytes
    // in the tail. Either passes on to the ZIP64 records or fills a DirectoryPlace from the
    // classic fields.
    std::expected<std::vector<ZipEntryRecord>, Failure> read_from_end_record(
        std::uint64_t position, std::uint8_t const* record) {
        std::uint16_t const disk = le16(record + 4);
        std::uint16_t const directory_disk = le16(record + 6);
        std::uint16_t const disk_entries = le16(record + 8);
        std::uint16_t const total_entries = le16(record + 10);
        std::uint32_t const directory_size = le32(record + 12);
        std::uint32_t const directory_offset = le32(record + 16);
        std::uint16_t const comment_size = le16(record + 20);
        // The comment may end before the file does, so bytes after the archive are accepted; a
        // comment running past the end marks a false candidate.
        if (position + end_record_size + comment_size > file_size_)
            return std::unexpected(invalid("EOCD comment exceeds file boundary"));

        // A saturated field may mean that the real value stands in a ZIP64 record, but it can also
        // be meant literally: an archive of exactly 65535 entries is valid without one. So the
        // locator's signature decides, and without it the classic values are used.
        bool const saturated =
            total_entries == 0xFFFF || disk_entries == 0xFFFF || directory_offset == 0xFFFFFFFF;
        if (saturated && position >= zip64_locator_size) {
            std::uint8_t locator[zip64_locator_size];
            if (auto done =
                    read_exact(fd_, position - zip64_locator_size, locator, "Could not find EOCD");
                !done)
                return std::unexpected(done.error());
            // The locator stands directly in front of the end record, so no search is needed for
            // it.
            if (le32(locator) == zip64_locator_signature)
                return read_zip64(position - zip64_locator_size, locator);
        }

        if (disk != directory_disk) return std::unexpected(invalid("Could not find EOCD"));
        DirectoryPlace place;
        place.entry_count = total_entries;
        place.recorded_start = directory_offset;
        // The directory normally ends where the end record begins. With the end record at 1000 and
        // a directory size of 100, it should start at 900; if 850 is recorded, 50 bytes were put
        // in front. A size larger than `position` gives no estimate, and the directory is then
        // searched for.
        if (directory_size <= position) place.likely_start = position - directory_size;
        place.end = position;
        // An empty archive has no directory header to point at, so its offset is not checked.
        if (place.entry_count != 0 && directory_offset >= position)
            return std::unexpected(invalid("Invalid CDFH offset in EOCD"));
        return read_directory(place);
    }

    // Follows the locator to the ZIP64 end record. The search covers the range from the recorded
    // offset up to the locator, which is why an offset at or behind the locator is refused first.
    std::expected<std::vector<ZipEntryRecord>, Failure> read_zip64(std::uint64_t locator_position,
                                                                   std::uint8_t const* locator) {
        std::uint32_t const end_record_disk = le32(locator + 4);
        std::uint64_t const end_record_offset = le64(locator + 8);
        std::uint32_t const disk_count = le32(locator + 16);
        if (end_record_offset >= locator_position)
            return std::unexpected(invalid("Invalid EOCD64 Locator CD offset"));
        if (disk_count > 1)
            return std::unexpected(unsupported("Multi-disk ZIP files are not supported"));

        // The record should be at the recorded offset, later when bytes stand in front of
        // the archive; every candidate up to the locator is tried, the first one's
        // failure reported.
        std::optional<Failure> first_failure;
        std::uint64_t from = end_record_offset;
        for (;;) {
            auto const found =
                find_signature(fd_, from, locator_position, zip64_end_record_signature);
            if (!found) return std::unexpected(found.error());
            if (!*found) break;
            auto entries = read_zip64_end_record(**found, end_record_offset, locator_position,
                                                 end_record_disk);
            if (entries || entries.error().io) return entries;
            if (!first_failure) first_failure = entries.error();
            // One byte on is enough to avoid finding the same candidate again, and it skips no
            // other possible start.
            from = **found + 1;
        }
        return std::unexpected(first_failure ? *first_failure : invalid("Could not find EOCD64"));
    }

    // Checks one candidate against the locator before trusting its numbers, since the signature
    // can also occur by chance in other bytes.
    std::expected<std::vector<ZipEntryRecord>, Failure> read_zip64_end_record(
        std::uint64_t position, std::uint64_t recorded_position, std::uint64_t locator_position,
        std::uint32_t end_record_disk) {
        std::uint8_t record[zip64_end_record_size] = {};
        auto const count = read_at(fd_, position, record);
        if (!count) return std::unexpected(io_failure(count.error()));

        // The recorded size leaves out the signature and the size field itself, 12 bytes together,
        // so a 56-byte record states 44.
        std::uint64_t const record_size = le64(record + 4);
        if (record_size < zip64_end_record_size - 12)
            return std::unexpected(invalid("Low EOCD64 record size"));
        // The record has to end exactly where the locator begins. With the record at 1000 and the
        // locator at 1056, `room` is 56 and only a size of 44 passes; larger and smaller sizes get
        // different messages.
        std::uint64_t const room = locator_position - position;
        if (room < 12 || record_size > room - 12)
            return std::unexpected(invalid("EOCD64 extends beyond EOCD64 locator"));
        if (le32(record + 20) != end_record_disk)
            return std::unexpected(invalid("Invalid EOCD64: inconsistency with Locator data"));
        if (record_size != room - 12)
            return std::unexpected(invalid("Invalid EOCD64: inconsistent length"));

        std::uint64_t const entry_count = le64(record + 32);
        std::uint64_t const directory_offset = le64(record + 48);
        // The number of bytes in front of the archive; never negative, because the search began at
        // the recorded position. For position = 1000, recorded position 900 and directory offset
        // 300, the shift is 100, the directory should start at 400, and the 600 bytes left allow
        // at most 600 / 46 = 13 entries.
        std::uint64_t const shift = position - recorded_position;
        // The directory start plus the smallest possible record per entry must stay in
        // front of this record; computed so that no huge count can overflow.
        if (directory_offset > position || directory_offset + shift > position ||
            entry_count > (position - directory_offset - shift) / central_header_size)
            return std::unexpected(invalid("Invalid EOCD64: inconsistent number of files"));

        DirectoryPlace place;
        place.entry_count = entry_count;
        place.recorded_start = directory_offset;
        place.likely_start = directory_offset + shift;
        place.end = position;
        return read_directory(place);
    }

    // A failed read counts as no signature here; the caller then falls back to a search, which
    // reports read errors itself.
    bool has_signature_at(std::uint64_t offset) {
        std::uint8_t bytes[4];
        auto const count = read_at(fd_, offset, bytes);
        return count && *count == 4 && le32(bytes) == central_header_signature;
    }

    // Settles where the directory really starts, loads it up to the end records in one piece and
    // parses the stated number of headers. Bytes left after the last of them are ignored.
    std::expected<std::vector<ZipEntryRecord>, Failure> read_directory(
        DirectoryPlace const& place) {
        if (place.entry_count == 0) return std::vector<ZipEntryRecord>{};

        std::uint64_t start = 0;
        // The estimate is used only if it is not before the recorded start, which would make the
        // shift below wrap around, and if a header really begins there. Otherwise the first header
        // signature from the recorded start on is taken.
        if (place.likely_start && *place.likely_start >= place.recorded_start &&
            *place.likely_start < place.end && has_signature_at(*place.likely_start)) {
            start = *place.likely_start;
        } else {
            auto const found =
                find_signature(fd_, place.recorded_start, place.end, central_header_signature);
            if (!found) return std::unexpected(found.error());
            if (!*found) return std::unexpected(invalid("No CDFH found"));
            start = **found;
        }
        // This distance applies to the whole archive, so each local header offset is moved by the
        // same amount.
        std::uint64_t const shift = start - place.recorded_start;

        std::vector<std::uint8_t> directory(static_cast<std::size_t>(place.end - start));
        if (auto done = read_exact(fd_, start, directory, "Could not find EOCD"); !done)
            return std::unexpected(done.error());

        std::vector<ZipEntryRecord> entries;
        std::unordered_map<std::string, std::size_t> index_of_name;
        std::size_t pos = 0;
        // A count that is too large needs no check of its own: once the loaded bytes run out, the
        // next header fails to parse and the candidate is rejected.
        for (std::uint64_t i = 0; i < place.entry_count; ++i) {
            auto record = parse_central_header(directory, pos, shift);
            if (!record) return std::unexpected(invalid("Could not find EOCD"));
            // The index is the place a new entry would get. For the names a, b, a the map keeps a
            // at 0, so the third record replaces the first and the list stays two long.
            auto const [where, added] = index_of_name.try_emplace(record->name, entries.size());
            if (added)
                entries.push_back(std::move(*record));
            else
                entries[where->second] = std::move(*record);
        }
        return entries;
    }

    // One central-directory header at `pos`, which moves past it; nothing when it is
    // damaged.
    std::optional<ZipEntryRecord> parse_central_header(std::vector<std::uint8_t> const& directory,
                                                       std::size_t& pos, std::uint64_t shift) {
        if (directory.size() - pos < central_header_size) return std::nullopt;
        std::uint8_t const* const header = directory.data() + pos;
        if (le32(header) != central_header_signature) return std::nullopt;
        std::size_t const name_size = le16(header + 28);
        std::size_t const extra_size = le16(header + 30);
        std::size_t const comment_size = le16(header + 32);
        // The variable parts are checked together before any is touched; the reads below depend on
        // it. The fixed part was found to fit above, so the subtraction cannot wrap.
        if (directory.size() - pos - central_header_size < name_size + extra_size + comment_size)
            return std::nullopt;

        ZipEntryRecord record;
        record.flags = le16(header + 8);
        record.method = le16(header + 10);
        record.crc32 = le32(header + 16);
        record.compressed_size = le32(header + 20);
        record.uncompressed_size = le32(header + 24);
        std::uint16_t disk = le16(header + 34);
        record.local_header_offset = le32(header + 42);

        auto const* const raw_name = reinterpret_cast<char const*>(header + central_header_size);
        std::string_view const stored_name(raw_name, name_size);
        std::optional<std::string> unicode_name;

        std::uint8_t const* extra = header + central_header_size + name_size;
        std::size_t extra_left = extra_size;
        // Each extra field is a 2-byte id, a 2-byte size and that many bytes of data. A field that
        // does not fit makes the whole header damaged; unknown ids are stepped over.
        while (extra_left > 0) {
            if (extra_left < 4) return std::nullopt;
            std::uint16_t const id = le16(extra);
            std::size_t const size = le16(extra + 2);
            if (size > extra_left - 4) return std::nullopt;
            std::uint8_t const* const data = extra + 4;
            if (id == zip64_field_id) {
                // Only the values whose classic field is saturated are present, in this order.
                std::size_t used = 0;
                // Takes the next 8-byte value and moves on, or returns false when the field is too
                // short. A value that is not saturated must not be taken, or those after it would
                // be read from the wrong place: if only the offset is saturated, it is the first
                // value in the field.
                auto take64 = [&](std::uint64_t& value) {
                    if (used + 8 > size) return false;
                    value = le64(data + used);
                    used += 8;
                    return true;
                };
                if (record.uncompressed_size == 0xFFFFFFFF && !take64(record.uncompressed_size))
                    return std::nullopt;
                if (record.compressed_size == 0xFFFFFFFF && !take64(record.compressed_size))
                    return std::nullopt;
                if (record.local_header_offset == 0xFFFFFFFF && !take64(record.local_header_offset))
                    return std::nullopt;
                if (disk == 0xFFFF) {
                    if (used + 4 > size) return std::nullopt;
                    disk = 0;
                }
            } else if (id == unicode_path_field_id) {
                if (size < 5) return std::nullopt;
                // The data is a version byte, the CRC-32 of the stored name and then the UTF-8
                // name. The checksum ties the field to the stored name, so a name changed without
                // updating the field is noticed. Versions other than 1 are ignored.
                if (data[0] == 1) {
                    std::string_view const name(reinterpret_cast<char const*>(data + 5), size - 5);
                    auto const crc = crc32(0, reinterpret_cast<Bytef const*>(stored_name.data()),
                                           static_cast<uInt>(stored_name.size()));
                    if (crc != le32(data + 1) || !common::is_valid_utf8(name)) return std::nullopt;
                    unicode_name = std::string(name);
                }
            } else if (id == aes_field_id) {
                // Version (2), vendor "AE" (2), strength (1), the real method (2).
                record.has_aes_field = true;
                // The header's own method only marks the entry as AES-encrypted. A field too short
                // to name the real one leaves that marker in place.
                if (size >= 7) record.method = le16(data + 5);
            }
            extra += 4 + size;
            extra_left -= 4 + size;
        }

        // Order of preference: the checked Unicode field, then the stored name as UTF-8 if flag
        // bit 11 says so, otherwise code page 437. The result is also the key by which duplicates
        // are found.
        if (unicode_name)
            record.name = std::move(*unicode_name);
        else if (record.flags & (1u << 11))
            record.name = common::lossy_utf8(stored_name);
        else
            record.name = decode_cp437(stored_name);

        // Added only after the extra fields are read, because the test for a saturated offset
        // needs the value as recorded. With 50 bytes in front, a recorded offset of 0 becomes 50.
        record.local_header_offset += shift;
        // `pos` moves only on success: a name of 10 bytes, 20 bytes of extra fields and no comment
        // advance it by 76.
        pos += central_header_size + name_size + extra_size + comment_size;
        return record;
    }

    int fd_;
    std::uint64_t file_size_;
};

}  // namespace

// Reads the complete directory before returning, so a damaged one fails here and not at a later
// entry. Only the text of a failure leaves this function; the `io` mark serves the search alone.
std::expected<ZipArchive, std::string> ZipArchive::open(int fd) {
    struct stat status {};
    if (fstat(fd, &status) != 0) return std::unexpected(io_failure(errno).text);
    DirectoryReader reader(fd, static_cast<std::uint64_t>(status.st_size));
    auto entries = reader.read();
    if (!entries) return std::unexpected(std::move(entries.error().text));
    return ZipArchive(fd, std::move(*entries));
}

// Refusals come before any file access. The order decides the message: an AES entry with flag bit
// 0 set is reported as needing a password, and the AES message remains for one without that bit.
std::expected<ZipEntry, std::string> ZipArchive::entry(std::size_t index) const {
    if (index >= entries_.size()) return std::unexpected("specified file not found in archive");
    ZipEntryRecord const& record = entries_[index];
    if (record.flags & 1u)
        return std::unexpected(unsupported("Password required to decrypt file").text);
    if (!is_decodable_method(record.method))
        return std::unexpected(unsupported("Compression method not supported").text);
    if (record.has_aes_field) return std::unexpected("The password provided is incorrect");

    std::uint8_t header[local_header_size];
    if (auto done =
            read_exact(fd_, record.local_header_offset, header, "Invalid local file header");
        !done)
        return std::unexpected(std::move(done.error().text));
    if (le32(header) != local_header_signature)
        return std::unexpected(invalid("Invalid local file header").text);
    // The local header has its own name and extra lengths, which may differ from those in the
    // central directory, so they must be read here. The sizes come from the central record,
    // because a local header may leave them to a descriptor after the data.
    std::uint64_t const data_offset =
        record.local_header_offset + local_header_size + le16(header + 26) + le16(header + 28);

    auto decoder =
        make_entry_decoder(record.method, record.compressed_size, record.uncompressed_size);
    if (!decoder) return std::unexpected(std::move(decoder.error()));
    return ZipEntry(fd_, record, data_offset, std::move(*decoder));
}

// Sizes the input buffer to the entry: 300 compressed bytes get 300, a megabyte gets 64 KiB, and
// an empty entry still gets one byte. `record_` points into the archive's list, which stays
// unchanged after opening.
ZipEntry::ZipEntry(int fd, ZipEntryRecord const& record, std::uint64_t data_offset,
                   std::unique_ptr<EntryDecoder> decoder)
    : fd_(fd),
      record_(&record),
      next_offset_(data_offset),
      unread_(record.compressed_size),
      decoder_(std::move(decoder)),
      input_capacity_(static_cast<std::size_t>(
          std::clamp<std::uint64_t>(record.compressed_size, 1, input_chunk))) {
    // Not zero-filled: an archive of many small entries would pay for it on every one.
    input_ = std::make_unique_for_overwrite<std::uint8_t[]>(input_capacity_);
}

// A backslash counts too, for archives written with Windows separators.
bool ZipEntry::is_folder() const {
    return record_->name.ends_with('/') || record_->name.ends_with('\\');
}

std::optional<std::string> ZipEntry::enclosed_name() const {
    // The namespace is needed: the plain name would find this member function instead of the free
    // one.
    return importer::enclosed_name(record_->name);
}

// Replaces the input buffer with the next compressed bytes. Call it only when the buffer is used
// up, as its content is overwritten, and while `unread_` is above zero; otherwise a request for
// zero bytes would look like the end of the file.
std::expected<void, std::string> ZipEntry::fill_input() {
    std::size_t const wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(unread_, input_capacity_));
    for (;;) {
        ssize_t const count = pread(fd_, input_.get(), wanted, static_cast<off_t>(next_offset_));
        // Unlike opening and taking entries, reading data reports the system's text
        // plainly, as the extraction does for its own reads and writes.
        if (count < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(common::last_os_error_text());
        }
        if (count == 0) return std::unexpected("unexpected end of file");
        input_pos_ = 0;
        // A short read is fine: the counters move by what arrived, and the next call continues
        // from there.
        input_end_ = static_cast<std::size_t>(count);
        next_offset_ += input_end_;
        unread_ -= input_end_;
        return {};
    }
}

// Feeds the decoder until it yields bytes, fails or finishes. Steps that only consume input repeat
// the loop, so that 0 is left to mean the end.
std::expected<std::size_t, std::string> ZipEntry::read(std::span<std::uint8_t> buffer) {
    // An empty buffer also gives 0, without touching the state or checking the checksum.
    if (buffer.empty()) return 0;
    while (!ended_) {
        if (input_pos_ == input_end_ && unread_ > 0)
            if (auto filled = fill_input(); !filled) return std::unexpected(filled.error());
        // The input may be empty once all compressed bytes are read; the decoder can still hold
        // output or have its end to report.
        auto const step = decoder_->decode(
            std::span<std::uint8_t const>(input_.get() + input_pos_, input_end_ - input_pos_),
            buffer);
        if (!step) return std::unexpected(step.error());
        input_pos_ += step->consumed;
        if (step->produced > 0)
            crc_ = static_cast<std::uint32_t>(
                crc32(crc_, buffer.data(), static_cast<uInt>(step->produced)));
        // Set before returning, so when the last step also produced bytes they are delivered
        // first, and the next call skips the loop and checks the checksum.
        if (step->finished) ended_ = true;
        if (step->produced > 0) return step->produced;
        if (step->finished) break;
        // If the buffer is empty but `unread_` is not zero, neither error applies and the loop
        // refills it.
        if (step->consumed == 0) {
            // No progress: either the compressed bytes ran out before the stream ended, or
            // the decoder refuses what it has.
            if (input_pos_ == input_end_ && unread_ == 0)
                return std::unexpected("unexpected end of compressed data");
            if (input_pos_ != input_end_) return std::unexpected("compressed data is corrupt");
        }
    }
    // Reached only after the decoder has finished, when `crc_` covers the whole output. Since
    // `ended_` stays set, later calls give the same answer.
    if (crc_ != record_->crc32) return std::unexpected("Invalid checksum");
    return 0;
}

}  // namespace importer
