#include "shell/configuration.hpp"

#include <map>
#include <set>

#include <gtest/gtest.h>

#include "platform/script_interface.hpp"
#include "shell/assets.hpp"
#include "shell/permissions.hpp"

namespace {

TEST(BuildContext, HoldsTheCompiledInConfiguration) {
    platform::AppContext context = shell::build_context(shell::compiled_assets());
    const platform::AppConfiguration& config = context.configuration;
    EXPECT_EQ(config.product_name, "Kestro Desktop");
    EXPECT_EQ(config.version, "0.1.0");
    EXPECT_EQ(config.identifier, "org.kestro.desktop");
    // Checks joined with || under EXPECT_FALSE pass only if none of the members is set; a failure
    // does not say which one was.
    EXPECT_FALSE(config.schema || config.executable_name);
    EXPECT_TRUE(config.plugins.empty());
    EXPECT_TRUE(config.app.global_script_interface);
    EXPECT_FALSE(config.app.private_macos_interface || config.app.desktop_application_id || config.app.tray_icon);

    // An assertion, because the next line takes the first element and must not be reached with an
    // empty list.
    ASSERT_EQ(config.app.windows.size(), 1u);
    const platform::WindowSettings& window = config.app.windows[0];
    EXPECT_EQ(window.label, "main");
    EXPECT_TRUE(window.create);
    EXPECT_EQ(window.page.kind, platform::WindowPage::Kind::App);
    EXPECT_EQ(window.page.value, "index.html");
    EXPECT_EQ(window.title, "Kestro Desktop");
    EXPECT_EQ(window.width, 1080);
    EXPECT_EQ(window.height, 720);
    EXPECT_EQ(window.min_width, 640);
    EXPECT_EQ(window.min_height, 480);
    EXPECT_FALSE(window.max_width || window.max_height || window.x || window.y);
    EXPECT_FALSE(window.decorations || window.center || window.maximized || window.fullscreen);
    // The counterpart of the || checks: joined with &&, each of these flags has to be true.
    EXPECT_TRUE(window.file_drop && window.resizable && window.maximizable && window.minimizable &&
                window.closable && window.visible && window.focus && window.shadow);
    EXPECT_FALSE(window.always_on_top || window.always_on_bottom || window.skip_taskbar || window.transparent);
    EXPECT_FALSE(window.visible_on_all_workspaces || window.content_protected || window.zoom_keys ||
                 window.private_browsing);
    EXPECT_TRUE(window.focusable);
    EXPECT_FALSE(window.devtools || window.theme || window.background_color || window.user_agent ||
                 window.proxy_url || window.data_directory);

    const platform::SecuritySettings& security = config.app.security;
    EXPECT_FALSE(security.csp || security.develop_csp || security.extra_headers);
    EXPECT_FALSE(security.local_file_protocol.enable);
    EXPECT_FALSE(security.freeze_prototypes);
    // The outer parentheses keep the macro from splitting its arguments at the comma inside the
    // template list. Variants are equal only when they hold the same alternative, so an empty list
    // of strings would not pass for false.
    EXPECT_EQ(security.keep_page_policy, (std::variant<bool, std::vector<std::string>>(false)));
    EXPECT_TRUE(security.local_file_protocol.allowed_paths.empty());
    EXPECT_EQ(security.pattern, platform::SecuritySettings::Pattern::Direct);
    EXPECT_TRUE(security.capability_sources.empty());

    EXPECT_EQ(config.build.frontend_folder, "src/view");
    EXPECT_FALSE(config.build.develop_address);
    EXPECT_TRUE(config.bundle.active);
    EXPECT_EQ(config.bundle.targets, std::vector<std::string>{"all"});
    EXPECT_FALSE(config.bundle.updater_artifacts || config.bundle.local_tools_folder);
    // The list is compared in order, so moving an icon fails the test just as removing one does.
    EXPECT_EQ(config.bundle.icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                             "icons/128x128@2x.png", "icons/icon.png",
                                                             "icons/icon.ico", "icons/icon.icns"}));

    const platform::PackageInformation& package = context.package_info;
    EXPECT_EQ(package.name, "Kestro Desktop");
    // The same version as the text 0.1.0 above, here as separate numbers with both text parts
    // empty.
    EXPECT_EQ(package.version, (platform::SemanticVersion{0, 1, 0, "", ""}));
    EXPECT_EQ(package.authors, "");
    EXPECT_EQ(package.description, "Desktop shell for importing and running Kestro apps packaged as zip bundles.");
    // Counts the characters of the description, so rewording it means updating this number along
    // with the text.
    EXPECT_EQ(package.description.size(), 76u);
    EXPECT_EQ(package.package_name, "kestro-desktop");

    EXPECT_FALSE(context.app_icon);
    // Stops the test here if there is no table, since the next line goes through the pointer. The
    // scripts below are guarded in the same way.
    ASSERT_TRUE(context.assets);
    EXPECT_TRUE(context.assets->get("/index.html"));
    ASSERT_TRUE(context.script_interface_scripts);
    // The order counts: core first, then dialog, then fs.
    EXPECT_EQ(*context.script_interface_scripts,
              (std::vector<std::string_view>{platform::core_script(), platform::dialog_script(), platform::fs_script()}));
    EXPECT_TRUE(context.authority);
}

TEST(DefaultWindowIcon, IsARoundedVioletToTealSquareOnTransparentGround) {
    platform::AppContext context = shell::build_context(shell::compiled_assets());
    ASSERT_TRUE(context.default_window_icon);
    const platform::IconImage& icon = *context.default_window_icon;
    ASSERT_EQ(icon.width, 32u);
    ASSERT_EQ(icon.height, 32u);
    // 32 by 32 pixels of four bytes each make 4096. The pixel helper relies on this check, because
    // it does no bounds check of its own.
    ASSERT_EQ(icon.rgba.size(), 4096u);
    EXPECT_EQ(icon.rgba.data(), shell::default_window_icon_pixels.data());  // refers to the static pixels
    // Rows are stored one after another from the top, with red, green, blue and alpha for each
    // pixel. Pixel (16, 3) starts at byte (3 * 32 + 16) * 4 = 448, and index 3 from there is its
    // alpha.
    auto pixel = [&](int x, int y) { return &icon.rgba[static_cast<std::size_t>((y * 32 + x) * 4)]; };
    EXPECT_EQ(pixel(0, 0)[3], 0);    // outside the curved corner
    EXPECT_EQ(pixel(2, 2)[3], 0);
    EXPECT_EQ(pixel(16, 0)[3], 0);   // the transparent margin
    EXPECT_EQ(pixel(16, 16)[3], 255);
    // Violet at the top, teal at the bottom.
    const unsigned char* top = pixel(16, 3);
    const unsigned char* bottom = pixel(16, 28);
    // Only the relations between channels are tested, so the exact shades may change: blue above
    // green at the top, green above red at the bottom, and less red at the bottom than at the top.
    EXPECT_GT(top[2], top[1]);
    EXPECT_GT(bottom[1], bottom[0]);
    EXPECT_GT(top[0], bottom[0]);
    // The inner edge is lighter than the pixel just inside it.
    EXPECT_GT(pixel(16, 1)[0] + pixel(16, 1)[1] + pixel(16, 1)[2], pixel(16, 2)[0] + pixel(16, 2)[1] + pixel(16, 2)[2]);
}

TEST(CompiledAssets, HoldTheLauncherPageTheFontAndThreeScriptHashes) {
    platform::AssetTable table = shell::compiled_assets();
    // The bare root address has to serve a page, although the table has no entry with the key "/".
    EXPECT_EQ(platform::serve_asset(table, "kestro://localhost/").content_type, "text/html");
    // The key holds a real space, so this passes only if %20 is decoded before the lookup.
    EXPECT_EQ(platform::serve_asset(table, "kestro://localhost/Grift%20Variable-VF.ttf").content_type,
              "application/font-sfnt");
    ASSERT_EQ(table.script_hashes.size(), 3u);
    for (std::string_view hash : table.script_hashes) {
        // A SHA-256 digest has 32 bytes, which base64 writes as 43 characters and one "=" of
        // padding, hence the fixed ending before the quote.
        EXPECT_TRUE(hash.starts_with("'sha256-") && hash.ends_with("='")) << hash;
        EXPECT_EQ(hash.size(), 9u + 44u) << hash;  // 'sha256-' + 44 base64 characters + '
    }
    EXPECT_TRUE(table.page_script_hashes.empty());
    for (const platform::AssetEntry& entry : table.entries()) EXPECT_TRUE(entry.key.starts_with('/')) << entry.key;
}

// The front end's files and the type each is served as.
const std::map<std::string_view, std::string_view> front_end_files = {
    {"/index.html", "text/html"},
    {"/logo.svg", "image/svg+xml"},
    {"/Grift Variable-VF.ttf", "application/font-sfnt"},
    {"/extensions/loader.js", "text/javascript"},
    {"/extensions/styling/extension.json", "application/json"},
    {"/extensions/styling/tokens.css", "text/css"},
    {"/extensions/styling/utilities.css", "text/css"},
    {"/extensions/styling/variants.js", "text/javascript"},
    {"/pkg/kestro.js", "text/javascript"},
    {"/pkg/kestro_bg.wasm", "application/wasm"},
    {"/pkg/kestro.d.ts", "text/html"},
    {"/pkg/kestro_bg.wasm.d.ts", "text/html"},
    {"/pkg/package.json", "application/json"},
    {"/pkg/LICENSE", "text/html"},
    {"/pkg/.gitignore", "text/html"},
};

// The real files, whatever the build put in the table: only the known keys,
// each served as itself with its type (a signature in a real file must not mislead).
TEST(CompiledAssets, ServeEachKnownFileAsItselfWithItsType) {
    platform::AssetTable table = shell::compiled_assets();
    for (const platform::AssetEntry& entry : table.entries()) {
        // Adds the key to any failure message in this round of the loop; without it a wrong status
        // or type would not tell which file it belongs to.
        SCOPED_TRACE(entry.key);
        auto known = front_end_files.find(entry.key);
        if (known == front_end_files.end()) {
            // Records the failure and goes on to the next entry, so one unknown file does not hide
            // problems in the others and the end iterator is not dereferenced below.
            ADD_FAILURE() << "not a file of the front end";
            continue;
        }
        std::string address = "kestro://localhost";
        for (char c : entry.key) address += c == ' ' ? std::string("%20") : std::string(1, c);
        platform::AssetResponse response = platform::serve_asset(table, address);
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(response.content_type, known->second);
        // The lookup gives an optional, and an empty one never equals a body, so this also
        // requires the key to be found.
        EXPECT_EQ(response.body, table.get(entry.key));
    }
    // Skipped if the file is absent; the test of the exact set of keys is the one that reports
    // that.
    if (auto gitignore = table.get("/pkg/.gitignore")) {
        EXPECT_EQ(*gitignore, "*");
    }
}

TEST(CompiledAssets, HoldExactlyTheFifteenFrontEndFiles) {
    std::set<std::string_view> keys;
    for (const platform::AssetEntry& entry : shell::compiled_assets().entries()) keys.insert(entry.key);
    std::set<std::string_view> expected;
    for (const auto& [key, type] : front_end_files) expected.insert(key);
    // Guards the expected list itself: a map silently drops a repeated key, so a file listed twice
    // in place of another would show here as 14.
    EXPECT_EQ(expected.size(), 15u);
    // Comparing sets ignores the order of the table and catches missing keys as well as extra
    // ones.
    EXPECT_EQ(keys, expected);
}

TEST(Grants, OwnCommandsPassFromLocalPagesAndTheMainWindowGetsItsPlatformCommands) {
    auto authority = shell::make_permission_authority();
    // The shell's own command has an empty second field and ends in true; the platform commands
    // below carry the part before the bar and end in false.
    auto own = platform::CommandKey{"list_apps", "", "list_apps", true};
    auto minimize = platform::CommandKey{"window|minimize", "window", "minimize", false};
    auto set_title = platform::CommandKey{"window|set_title", "window", "set_title", false};
    auto save = platform::CommandKey{"dialog|save", "dialog", "save", false};
    auto main_local = platform::Caller{"main", "main", "kestro://localhost/index.html", true};
    auto other_local = platform::Caller{"other", "other", "kestro://localhost/index.html", true};
    // A page served over HTTP from the loopback address counts as remote here, even inside the
    // main window.
    auto main_remote = platform::Caller{"main", "main", "http://127.0.0.1:4000/a/index.html", false};
    EXPECT_TRUE(authority->allows(own, main_local));
    // For the shell's own commands the local page decides, not the window, so a second window may
    // call them too.
    EXPECT_TRUE(authority->allows(own, other_local));
    EXPECT_FALSE(authority->allows(own, main_remote));
    EXPECT_TRUE(authority->allows(minimize, main_local));
    // Platform commands need both conditions: minimize is refused to another window with a local
    // page and to the main window with a remote one.
    EXPECT_FALSE(authority->allows(minimize, other_local));
    EXPECT_FALSE(authority->allows(minimize, main_remote));
    // Being in the same group as minimize is not enough: set_title stays refused even to the main
    // window's local page, and so does the dialog's save.
    EXPECT_FALSE(authority->allows(set_title, main_local));
    EXPECT_FALSE(authority->allows(save, main_local));
}

}  // namespace
