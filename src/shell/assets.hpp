#pragma once

#include "platform/asset_table.hpp"

namespace shell {

// The front-end files compiled into the program (generated at build time).
platform::AssetTable compiled_assets();

}  // namespace shell
