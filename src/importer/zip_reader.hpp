#pragma once

#include "importer/entry_decoder.hpp"

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace importer {

// One entry as the central directory describes it. Offsets count from the start of the
// file, with any bytes in front of the archive already added.
struct ZipEntryRecord {
    std::string name;  // UTF-8
    std::uint16_t flags = 0;
    std::uint16_t method = 0;  // for AES entries, the method their AES field names
    bool has_aes_field = false;
    std::uint32_t crc32 = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t uncompressed_size = 0;
    std::uint64_t local_header_offset = 0;
};

// One entry ready to read. It borrows the archive's file and record, so it must not
// outlive the ZipArchive it came from.
class ZipEntry {
public:
    std::string const& name() const { return record_->name; }
    bool is_folder() const;
    // The name as a relative path that stays below the folder it is joined to, or
    // nothing when the name is not safe (see importer/enclosed_name.hpp).
    std::optional<std::string> enclosed_name() const;

    // Reads decompressed bytes: between 1 and buffer.size() of them, or 0 at the end.
    // The read that reaches the end compares the CRC-32 of everything read.
    std::expected<std::size_t, std::string> read(std::span<std::uint8_t> buffer);

private:
    friend class ZipArchive;
    ZipEntry(int fd, ZipEntryRecord const& record, std::uint64_t data_offset,
             std::unique_ptr<EntryDecoder> decoder);

    std::expected<void, std::string> fill_input();

    int fd_;
    ZipEntryRecord const* record_;
    std::uint64_t next_offset_;  // where the compressed bytes not yet read start
    std::uint64_t unread_;       // compressed bytes not yet read from the file
    std::unique_ptr<EntryDecoder> decoder_;
    std::unique_ptr<std::uint8_t[]> input_;
    std::size_t input_capacity_;
    std::size_t input_pos_ = 0;
    std::size_t input_end_ = 0;
    std::uint32_t crc_ = 0;
    bool ended_ = false;
};

// A ZIP archive on an open, seekable file, which the caller keeps open and closes.
// Entries are keyed by name: of several central-directory records with one name the
// archive keeps one entry, at the place of the first and described by the last.
// Failures carry the texts the user sees ("invalid Zip archive: ...", ...).
class ZipArchive {
public:
    static std::expected<ZipArchive, std::string> open(int fd);

    std::size_t entry_count() const { return entries_.size(); }
    // The entry at `index`, in central-directory order. Encrypted entries and entries
    // whose method is not decoded are refused here.
    std::expected<ZipEntry, std::string> entry(std::size_t index) const;

private:
    ZipArchive(int fd, std::vector<ZipEntryRecord> entries)
        : fd_(fd), entries_(std::move(entries)) {}

    int fd_;
    std::vector<ZipEntryRecord> entries_;
};

}  // namespace importer
