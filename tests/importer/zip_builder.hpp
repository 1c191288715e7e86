#pragma once

// Writes small ZIP archives byte by byte for the tests, so that each test shows the one
// field it breaks. Entry data is stored or deflated here; other methods take their
// compressed bytes as given.

#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace zip_test {

struct Entry {
    std::string name{};        // the stored name bytes
    std::string data{};        // the entry's content
    std::uint16_t method = 0;  // 0 and 8 are compressed here
    std::uint16_t flags = 0;
    std::string central_extra{};
    std::optional<std::string> compressed{};  // the data as written, for other methods
    std::optional<std::uint32_t> crc{};       // a wrong CRC-32, when set
    std::uint32_t external_attributes = 0;
    std::uint16_t made_by = 3 << 8 | 20;  // Unix
};

struct Layout {
    bool zip64 = false;    // ZIP64 end record and locator, classic fields saturated
    std::string prefix{};  // bytes in front of the archive, such as a self-extractor
    std::string comment{};
};

inline void put16(std::string& out, std::uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>(value >> 8 & 0xFF);
}
inline void put32(std::string& out, std::uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}
inline void put64(std::string& out, std::uint64_t value) {
    put32(out, static_cast<std::uint32_t>(value));
    put32(out, static_cast<std::uint32_t>(value >> 32));
}
inline void set16(std::string& bytes, std::size_t at, std::uint32_t value) {
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>(value >> 8 & 0xFF);
}
inline void set32(std::string& bytes, std::size_t at, std::uint32_t value) {
    set16(bytes, at, value & 0xFFFF);
    set16(bytes, at + 2, value >> 16);
}
inline void set64(std::string& bytes, std::size_t at, std::uint64_t value) {
    set32(bytes, at, static_cast<std::uint32_t>(value));
    set32(bytes, at + 4, static_cast<std::uint32_t>(value >> 32));
}

inline std::uint32_t crc_of(std::string const& data) {
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<Bytef const*>(data.data()), static_cast<uInt>(data.size())));
}

inline std::string raw_deflate(std::string const& data) {
    z_stream stream{};
    deflateInit2(&stream, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, data.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// An extra field: its header ID, its size and its data.
inline std::string extra_field(std::uint16_t id, std::string const& data) {
    std::string field;
    put16(field, id);
    put16(field, static_cast<std::uint32_t>(data.size()));
    return field + data;
}

// The Info-ZIP Unicode Path field for an entry whose stored name is `stored_name`.
inline std::string unicode_path_field(std::string const& stored_name, std::string const& utf8_name,
                                      std::optional<std::uint32_t> crc = std::nullopt) {
    std::string data(1, '\1');
    put32(data, crc.value_or(crc_of(stored_name)));
    return extra_field(0x7075, data + utf8_name);
}

// The AES field of WinZip's AES encryption, naming `method` as the real method.
inline std::string aes_field(std::uint16_t method) {
    std::string data;
    put16(data, 2);
    data += "AE";
    data += '\3';
    put16(data, method);
    return extra_field(0x9901, data);
}

inline std::string build_zip(std::vector<Entry> const& entries, Layout const& layout = {}) {
    std::string out = layout.prefix;
    std::string central;
    for (auto const& entry : entries) {
        std::string const written = entry.compressed    ? *entry.compressed
                                    : entry.method == 8 ? raw_deflate(entry.data)
                                                        : entry.data;
        std::uint32_t const crc = entry.crc.value_or(crc_of(entry.data));
        auto const offset = static_cast<std::uint32_t>(out.size() - layout.prefix.size());

        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, entry.flags);
        put16(out, entry.method);
        put32(out, 0);  // time and date
        put32(out, crc);
        put32(out, static_cast<std::uint32_t>(written.size()));
        put32(out, static_cast<std::uint32_t>(entry.data.size()));
        put16(out, static_cast<std::uint32_t>(entry.name.size()));
        put16(out, 0);
        out += entry.name;
        out += written;

        put32(central, 0x02014b50);
        put16(central, entry.made_by);
        put16(central, 20);
        put16(central, entry.flags);
        put16(central, entry.method);
        put32(central, 0);
        put32(central, crc);
        put32(central, static_cast<std::uint32_t>(written.size()));
        put32(central, static_cast<std::uint32_t>(entry.data.size()));
        put16(central, static_cast<std::uint32_t>(entry.name.size()));
        put16(central, static_cast<std::uint32_t>(entry.central_extra.size()));
        put16(central, 0);  // comment
        put16(central, 0);  // disk
        put16(central, 0);  // internal attributes
        put32(central, entry.external_attributes);
        put32(central, offset);
        central += entry.name;
        central += entry.central_extra;
    }
    auto const directory_offset = out.size() - layout.prefix.size();
    out += central;
    if (layout.zip64) {
        auto const record_offset = out.size() - layout.prefix.size();
        put32(out, 0x06064b50);
        put64(out, 44);
        put16(out, 45);
        put16(out, 45);
        put32(out, 0);  // this disk
        put32(out, 0);  // disk where the directory starts
        put64(out, entries.size());
        put64(out, entries.size());
        put64(out, central.size());
        put64(out, directory_offset);
        put32(out, 0x07064b50);
        put32(out, 0);  // disk with the ZIP64 end record
        put64(out, record_offset);
        put32(out, 1);  // disks in all
    }
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, layout.zip64 ? 0xFFFF : static_cast<std::uint32_t>(entries.size()));
    put16(out, layout.zip64 ? 0xFFFF : static_cast<std::uint32_t>(entries.size()));
    put32(out, layout.zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(central.size()));
    put32(out, layout.zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(directory_offset));
    put16(out, static_cast<std::uint32_t>(layout.comment.size()));
    out += layout.comment;
    return out;
}

// Where the end records of a build_zip archive without comment start.
inline std::size_t end_record_at(std::string const& zip) { return zip.size() - 22; }
inline std::size_t locator_at(std::string const& zip) { return zip.size() - 22 - 20; }
inline std::size_t zip64_record_at(std::string const& zip) { return zip.size() - 22 - 20 - 56; }

inline void write_file(std::string const& path, std::string const& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace zip_test
