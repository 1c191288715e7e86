#pragma once

#include <string>
#include <string_view>

namespace importer {

// Decodes an entry name stored in IBM code page 437, the ZIP format's default for names
// without the UTF-8 flag. Bytes below 0x80 are ASCII.
std::string decode_cp437(std::string_view bytes);

}  // namespace importer
