// Fuzz target: any bytes as an archive, extracted into a fresh folder. A crash, a
// sanitizer report, or anything written outside the destination folder is a failure.
//
// The destination sits four folders deep in a sandbox of its own; after each run
// nothing but that chain and the input file may exist in the sandbox.

#include "common/remove_tree.hpp"
#include "importer/extract.hpp"
#include "temp_folder.hpp"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

namespace {

std::string const& sandbox() {
    static std::string const path = [] {
        char const* const base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                              "/kestro-extract-fuzz-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        for (char const* folder : {"/one", "/one/two", "/one/two/three"})
            if (mkdir((pattern + folder).c_str(), 0777) != 0) std::abort();
        return pattern;
    }();
    return path;
}

void expect_only(std::string const& folder, std::set<std::string> const& allowed) {
    for (auto const& name : zip_test::names_in(folder)) {
        if (allowed.count(name) == 0) {
            std::fprintf(stderr, "written outside the destination: %s/%s\n", folder.c_str(),
                         name.c_str());
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    std::string const& top = sandbox();
    std::string const archive = top + "/input.zip";
    std::string const destination = top + "/one/two/three/dest";
    {
        std::ofstream out(archive, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<char const*>(data), static_cast<std::streamsize>(size));
    }
    (void)importer::extract_zip(archive, destination);

    expect_only(top, {"input.zip", "one"});
    expect_only(top + "/one", {"two"});
    expect_only(top + "/one/two", {"three"});
    expect_only(top + "/one/two/three", {"dest"});
    struct stat status {};
    if (lstat(destination.c_str(), &status) == 0 && !common::remove_tree(destination)) std::abort();
    return 0;
}
