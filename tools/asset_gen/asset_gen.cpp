// Build tool: turns files into generated C++ data.
//
//   asset_gen table OUT.cpp --root DIR [--folder KEY=DIR]... [--file KEY=PATH]... [--hash PATH]...
//     The asset table: every file under the root (keyed by its path there with a leading
//     "/"), every file under each --folder DIR (keyed KEY, "/" and its path there, in place
//     of whatever the root holds under KEY; an empty DIR leaves KEY without files) and each
//     extra file, Brotli-compressed, plus the content-security-policy hashes of the --hash
//     scripts. Defines shell::compiled_assets().
//   asset_gen text OUT.cpp NAMESPACE [FUNCTION=PATH]...
//     Each file as a static text returned by NAMESPACE::FUNCTION().
//
// Folders are listed when the tool runs, not when the build is configured, so files
// another build step writes (the framework's package) are picked up. OUT is only
// rewritten when its content changes.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <brotli/encode.h>
#include <glib.h>

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const std::string& message) {
    std::cerr << "asset_gen: " << message << "\n";
    std::exit(1);
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) fail("cannot read " + path.string());
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The table is rebuilt on every build, so the slowest setting is kept for small files;
// a large one (the font) costs seconds at it and gains little.
std::string compress(const std::string& data) {
    const int quality = data.size() <= 256 * 1024 ? BROTLI_MAX_QUALITY : 9;
    std::string out(BrotliEncoderMaxCompressedSize(data.size()) + 64, '\0');
    std::size_t size = out.size();
    if (!BrotliEncoderCompress(quality, BROTLI_MAX_WINDOW_BITS, BROTLI_MODE_GENERIC, data.size(),
                               reinterpret_cast<const std::uint8_t*>(data.data()), &size,
                               reinterpret_cast<std::uint8_t*>(out.data()))) {
        fail("brotli compression failed");
    }
    out.resize(size);
    return out;
}

std::string csp_hash(const std::string& data) {
    GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
    g_checksum_update(checksum, reinterpret_cast<const guchar*>(data.data()), static_cast<gssize>(data.size()));
    guint8 digest[32];
    gsize length = sizeof digest;
    g_checksum_get_digest(checksum, digest, &length);
    g_checksum_free(checksum);
    gchar* base64 = g_base64_encode(digest, length);
    std::string out = "'sha256-" + std::string(base64) + "'";
    g_free(base64);
    return out;
}

void append_bytes(std::string& out, const std::string& name, const std::string& data) {
    out += "alignas(8) const unsigned char " + name + "[] = {";
    char buffer[8];
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (i % 20 == 0) out += "\n   ";
        std::snprintf(buffer, sizeof buffer, " %u,", static_cast<unsigned char>(data[i]));
        out += buffer;
    }
    if (data.empty()) out += "0";
    out += "\n};\n";
}

std::string cpp_string(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7f) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\%03o", c);
            out += buffer;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

void write_if_changed(const fs::path& path, const std::string& content) {
    std::error_code error;
    if (fs::exists(path, error) && read_file(path) == content) return;
    fs::create_directories(path.parent_path(), error);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) fail("cannot write " + path.string());
}

// Every regular file under `folder`, keyed `prefix`, "/" and its path there.
void add_folder(std::map<std::string, fs::path>& files, const std::string& prefix, const fs::path& folder) {
    if (!fs::is_directory(folder)) fail("no folder " + folder.string());
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        files[prefix + "/" + fs::relative(entry.path(), folder).generic_string()] = entry.path();
    }
}

int table(int argc, char** argv) {
    fs::path out_path = argv[2];
    std::map<std::string, fs::path> files;
    std::vector<std::pair<std::string, fs::path>> folders;
    std::vector<std::pair<std::string, fs::path>> extras;
    std::vector<fs::path> scripts;
    for (int i = 3; i + 1 < argc; i += 2) {
        std::string option = argv[i];
        std::string value = argv[i + 1];
        if (option == "--root") {
            add_folder(files, "", value);
        } else if (option == "--folder") {
            auto eq = value.find('=');
            if (eq == std::string::npos || value.front() != '/') fail("--folder wants /KEY=DIR");
            folders.emplace_back(value.substr(0, eq), value.substr(eq + 1));
        } else if (option == "--file") {
            auto eq = value.find('=');
            if (eq == std::string::npos || value.front() != '/') fail("--file wants /KEY=PATH");
            extras.emplace_back(value.substr(0, eq), value.substr(eq + 1));
        } else if (option == "--hash") {
            scripts.push_back(value);
        } else {
            fail("unknown option " + option);
        }
    }
    for (const auto& [key, folder] : folders) {
        std::erase_if(files, [&](const auto& file) { return file.first.starts_with(key + "/"); });
        if (!folder.empty()) add_folder(files, key, folder);
    }
    for (const auto& [key, path] : extras) files[key] = path;
    std::string out = "// Generated by asset_gen; do not edit.\n#include \"shell/assets.hpp\"\n\n"
                      "namespace shell {\nnamespace {\n\n";
    std::string entries;
    std::size_t index = 0;
    for (const auto& [key, path] : files) {  // std::map keeps byte order of the keys
        std::string name = "file" + std::to_string(index++);
        std::string packed = compress(read_file(path));
        append_bytes(out, name, packed);
        entries += "    {" + cpp_string(key) + ", {" + name + ", " + std::to_string(packed.size()) + "}},\n";
    }
    out += "\nconst platform::AssetEntry files[] = {\n" + entries + "};\n\n";
    out += "const std::string_view script_hashes[] = {\n";
    for (const fs::path& script : scripts) out += "    " + cpp_string(csp_hash(read_file(script))) + ",\n";
    if (scripts.empty()) out += "    \"\",\n";
    out += "};\n\n}  // namespace\n\n";
    out += "platform::AssetTable compiled_assets() {\n"
           "    return platform::AssetTable{files, std::span(script_hashes, " +
           std::to_string(scripts.size()) + "), {}};\n}\n\n}  // namespace shell\n";
    write_if_changed(out_path, out);
    return 0;
}

int text(int argc, char** argv) {
    if (argc < 4) fail("text OUT.cpp NAMESPACE [FUNCTION=PATH]...");
    std::string ns = argv[3];
    std::string out = "// Generated by asset_gen; do not edit.\n#include <string_view>\n\nnamespace " + ns + " {\n";
    std::string functions;
    for (int i = 4; i < argc; ++i) {
        std::string value = argv[i];
        auto eq = value.find('=');
        if (eq == std::string::npos) fail("text wants FUNCTION=PATH");
        std::string name = value.substr(0, eq);
        std::string data = read_file(value.substr(eq + 1));
        out += "namespace {\n";
        append_bytes(out, name + "_text", data);
        out += "}  // namespace\n";
        functions += "std::string_view " + name + "() {\n    return {reinterpret_cast<const char*>(" + name +
                     "_text), " + std::to_string(data.size()) + "};\n}\n";
    }
    out += functions + "}  // namespace " + ns + "\n";
    write_if_changed(argv[2], out);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::string(argv[1]) == "table") return table(argc, argv);
    if (argc >= 3 && std::string(argv[1]) == "text") return text(argc, argv);
    fail("usage: asset_gen table OUT.cpp --root DIR ... | asset_gen text OUT.cpp NAMESPACE NAME=PATH...");
}
