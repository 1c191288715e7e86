// The compiled-in table against the files it was made from: the front-end folder, the
// framework's package of the build and the font.
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "shell/assets.hpp"

namespace {

namespace fs = std::filesystem;

std::string file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Every regular file under `folder` by key: `prefix`, "/" and its path there, leaving out
// the subfolder `skip` (a package an older build wrote into the front-end folder).
void add_files(std::map<std::string, fs::path>& files, const std::string& prefix, const fs::path& folder,
               const std::string& skip = "") {
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        std::string relative = fs::relative(it->path(), folder).generic_string();
        if (!skip.empty() && relative == skip) {
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file()) files[prefix + "/" + relative] = it->path();
    }
}

TEST(CompiledAssets, HoldTheFrontEndFolderThePackageOfTheBuildAndTheFontByteForByte) {
    std::map<std::string, fs::path> sources;
    add_files(sources, "", KESTRO_VIEW_DIR, "pkg");
    if (std::string(KESTRO_PKG_DIR).empty()) {
        GTEST_LOG_(INFO) << "this build embeds no framework package";
    } else {
        add_files(sources, "/pkg", KESTRO_PKG_DIR);
        ASSERT_TRUE(sources.contains("/pkg/kestro_bg.wasm"));
    }
    sources["/Grift Variable-VF.ttf"] = KESTRO_FONT_FILE;

    platform::AssetTable table = shell::compiled_assets();
    for (const platform::AssetEntry& entry : table.entries()) {
        SCOPED_TRACE(entry.key);
        auto source = sources.find(std::string(entry.key));
        if (source == sources.end()) {
            ADD_FAILURE() << "served, but no source file";
            continue;
        }
        EXPECT_TRUE(table.get(entry.key) == file_bytes(source->second)) << "bytes differ from " << source->second;
        sources.erase(source);
    }
    for (const auto& [key, path] : sources) ADD_FAILURE() << key << " (" << path << ") is not served";
}

}  // namespace
