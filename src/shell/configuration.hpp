#pragma once

#include <array>
#include <string_view>

#include "platform/config.hpp"

namespace shell {

// Where the user's apps live depends on this alone; it must never change between
// releases that are to keep the user's library.
inline constexpr std::string_view application_identifier = "org.kestro.desktop";
inline constexpr std::string_view product_name = "Kestro Desktop";
inline constexpr std::string_view version_text = "0.1.0";

// The 32 by 32 RGBA default window icon.
extern const std::array<unsigned char, 32 * 32 * 4> default_window_icon_pixels;

// The compiled-in configuration and everything else the platform builds the application
// from; takes over the asset table. Fails (throws) only if a constant fails to parse.
platform::AppContext build_context(platform::AssetTable assets);

}  // namespace shell
