/*
 * Builds the context the platform starts the application from, using compiled-in constants, and
 * computes the default window icon at compile time. build_context fills the window, build and
 * bundle sections one by one, moves them into a single configuration, and then adds the assets,
 * package data, permissions, icon and scripts. The icon comes from make_icon, which asks
 * inside_icon about each pixel and its neighbours.
 */
#include "shell/configuration.hpp"

#include <stdexcept>

#include "platform/script_interface.hpp"
#include "shell/permissions.hpp"

namespace shell {

namespace {

constexpr std::string_view description = "Desktop shell for importing and running Kestro apps packaged as zip bundles.";

// A square with curved corners on a transparent ground, a vertical violet-to-teal
// gradient and a slightly lighter one-pixel inner edge. Coordinates are doubled so pixel
// centres are integers.
constexpr bool inside_icon(int x, int y) {
    // Positions off the grid count as outside, so make_icon can ask about the neighbours of border
    // pixels, such as x = -1 or 32, without checks of its own.
    if (x < 0 || y < 0 || x >= 32 || y >= 32) return false;
    int cx = 2 * x + 1;
    int cy = 2 * y + 1;
    constexpr int low = 2, high = 62, radius = 14;
    if (cx < low || cx > high || cy < low || cy > high) return false;
    // Clamps the centre to the inner square from 16 to 48; the pixel is inside when it lies within
    // the radius of that nearest point. Pixel (1, 1) has centre 3, 13 away on both axes, and 169 +
    // 169 exceeds 196, so the corner is cut. Pixel (1, 16) is 13 away on one axis only, and 169
    // fits.
    int nx = cx < low + radius ? low + radius : (cx > high - radius ? high - radius : cx);
    int ny = cy < low + radius ? low + radius : (cy > high - radius ? high - radius : cy);
    return (cx - nx) * (cx - nx) + (cy - ny) * (cy - ny) <= radius * radius;
}

constexpr std::array<unsigned char, 32 * 32 * 4> make_icon() {
    // Zeroed at the start, so pixels skipped below stay fully transparent.
    std::array<unsigned char, 32 * 32 * 4> pixels{};
    constexpr int top[3] = {0x81, 0x77, 0xFF};
    constexpr int bottom[3] = {0x58, 0xD4, 0xD4};
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            if (!inside_icon(x, y)) continue;
            bool edge = !inside_icon(x - 1, y) || !inside_icon(x + 1, y) || !inside_icon(x, y - 1) ||
                        !inside_icon(x, y + 1);
            unsigned char* p = &pixels[static_cast<std::size_t>((y * 32 + x) * 4)];
            for (int c = 0; c < 3; ++c) {
                // Multiplying before dividing keeps the steps fine in integers: red in row 16 is
                // 129 + (-41 * 16 / 31) = 129 - 21 = 108.
                int value = top[c] + (bottom[c] - top[c]) * y / 31;
                // A quarter of the way to white, which cannot pass 255: 108 becomes 108 + 147 / 4
                // = 144.
                if (edge) value += (255 - value) / 4;
                p[c] = static_cast<unsigned char>(value);
            }
            p[3] = 255;
        }
    }
    return pixels;
}

}  // namespace

// constinit makes the build fail if the pixels cannot be computed at compile time, so they are
// ready before any dynamic initialisation.
constinit const std::array<unsigned char, 32 * 32 * 4> default_window_icon_pixels = make_icon();

platform::AppContext build_context(platform::AssetTable assets) {
    platform::WindowSettings window;
    window.label = "main";
    window.page = {platform::WindowPage::Kind::App, "index.html"};
    window.title = std::string(product_name);
    window.width = 1080;
    window.height = 720;
    window.min_width = 640;
    window.min_height = 480;
    window.decorations = false;
    window.file_drop = true;

    platform::AppSection app;
    app.windows.push_back(std::move(window));
    app.security = platform::SecuritySettings{};
    app.global_script_interface = true;

    platform::BuildSettings build;
    build.frontend_folder = "src/view";

    platform::BundleSettings bundle;
    bundle.active = true;
    bundle.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                    "icons/icon.png",  "icons/icon.ico",    "icons/icon.icns"};

    platform::AppConfiguration configuration;
    configuration.product_name = std::string(product_name);
    configuration.version = std::string(version_text);
    configuration.identifier = std::string(application_identifier);
    configuration.app = std::move(app);
    configuration.build = std::move(build);
    configuration.bundle = std::move(bundle);

    // The configuration keeps the version as text while the package data needs it parsed, so both
    // come from the same constant.
    auto version = platform::parse_semantic_version(version_text);
    if (!version) throw std::runtime_error("the package version does not parse");

    platform::AppContext context;
    context.configuration = std::move(configuration);
    context.assets = std::make_unique<platform::AssetTable>(assets);
    context.package_info = {std::string(product_name), *version, "", description, "kestro-desktop"};
    context.authority = make_permission_authority();
    context.default_window_icon = platform::IconImage{default_window_icon_pixels, 32, 32};
    context.script_interface_scripts =
        std::vector<std::string_view>{platform::core_script(), platform::dialog_script(), platform::fs_script()};
    return context;
}

}  // namespace shell
