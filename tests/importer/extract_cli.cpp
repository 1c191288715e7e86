// Extracts one archive the way the app import does, for benchmarks and manual checks:
//   importer_extract ARCHIVE DESTINATION
// Prints the failure text and exits 1 when the extraction fails.

#include "importer/extract.hpp"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s ARCHIVE DESTINATION\n", argv[0]);
        return 2;
    }
    auto const done = importer::extract_zip(argv[1], argv[2]);
    if (!done) {
        std::fprintf(stderr, "%s\n", done.error().c_str());
        return 1;
    }
    return 0;
}
