/*
 * Answers the built-in commands of the app, path, window and webview groups for the page that
 * calls them. core_command picks the group, and the group's function returns one of three things:
 * JSON text, an error text, or nothing when it does not know the command; answer then receives
 * that outcome with the reply. Window and web-view values are read from GTK at the time of the
 * call, with no cache. GTK must be used from the thread that runs its event loop, so these
 * commands belong on that thread.
 */
#include "platform/core_commands.hpp"

#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "common/json_text.hpp"
#include "common/utf8.hpp"
#include "platform/answer.hpp"
#include "platform/app.hpp"
#include "platform/native.hpp"
#include "platform/path_commands.hpp"

namespace platform {

namespace {

// The platform's own version, reported by "app|platform_version".
constexpr std::string_view platform_version = "0.1.0";

using Result = std::expected<std::string, std::string>;

// Gives a quoted JSON string. Results are JSON text, so plain strings must pass through here,
// while "null", "true" and numbers are returned bare.
std::string text(std::string_view value) { return common::json_string(common::lossy_utf8(value)); }
std::string flag(bool value) { return value ? "true" : "false"; }
std::string optional_text(const std::optional<std::string>& value) { return value ? text(*value) : "null"; }

// Rebuilds the form that parse_semantic_version reads: 1, 2, 3 with pre "rc.1" and build "7" gives
// "1.2.3-rc.1+7".
std::string version_text(const SemanticVersion& v) {
    std::string out = std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
    if (!v.pre.empty()) out += "-" + v.pre;
    if (!v.build.empty()) out += "+" + v.build;
    return out;
}

// An empty optional means the command is unknown, which differs from a known command whose answer
// is "null".
std::optional<Result> app_query(std::string_view command, const App& app) {
    const AppContext& context = app.context();
    if (command == "name") return optional_text(context.configuration.product_name);
    // Taken from the package information, not from the optional version text in the configuration.
    if (command == "version") return text(version_text(context.package_info.version));
    if (command == "identifier") return text(context.configuration.identifier);
    if (command == "platform_version") return text(platform_version);
    // The program is not packaged by us: no bundle type to report.
    if (command == "bundle_type") return "null";
    if (command == "supports_multiple_windows") return "true";
    return std::nullopt;
}

// The cast drops fractions toward zero and keeps the output an integer; to_string on a double
// would write 10 as "10.000000".
std::string xy(double x, double y) {
    return "{\"x\":" + std::to_string(static_cast<long long>(x)) + ",\"y\":" + std::to_string(static_cast<long long>(y)) +
           "}";
}
std::string wh(double width, double height) {
    return "{\"width\":" + std::to_string(static_cast<long long>(width)) +
           ",\"height\":" + std::to_string(static_cast<long long>(height)) + "}";
}

// GDK measures in logical pixels, and multiplying by the monitor's scale gives device pixels: 1920
// by 1080 at scale 2 is reported as 3840 by 2160. The work area is the geometry less space
// reserved by the desktop, such as panels.
std::string monitor_json(GdkMonitor* monitor) {
    if (monitor == nullptr) return "null";
    GdkRectangle area{};
    GdkRectangle work{};
    gdk_monitor_get_geometry(monitor, &area);
    gdk_monitor_get_workarea(monitor, &work);
    int scale = gdk_monitor_get_scale_factor(monitor);
    const char* model = gdk_monitor_get_model(monitor);
    std::string out = "{\"name\":";
    // The model name can be null, which must become a JSON null and not reach text.
    out += model != nullptr ? text(model) : "null";
    out += ",\"size\":" + wh(area.width * scale, area.height * scale);
    out += ",\"position\":" + xy(area.x * scale, area.y * scale);
    out += ",\"work_area\":{\"position\":" + xy(work.x * scale, work.y * scale) +
           ",\"size\":" + wh(work.width * scale, work.height * scale) + "}";
    out += ",\"scale_factor\":" + std::to_string(scale) + "}";
    return out;
}

GdkWindowState window_state(GtkWindow* window) {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
    // A widget has no GdkWindow until it is realized; state 0 then makes every state flag read as
    // false.
    return gdk != nullptr ? gdk_window_get_state(gdk) : static_cast<GdkWindowState>(0);
}

// Walks the configured windows in order and skips those that do not exist now, so a window whose
// label is not in the configuration is not listed.
std::string window_labels(App& app) {
    std::string out = "[";
    for (const WindowSettings& settings : app.context().configuration.app.windows) {
        if (app.window(settings.label) == nullptr) continue;
        // The opening bracket counts as one character, so a larger size means a label was already
        // written. Testing the loop position instead would misplace commas after a skipped window.
        if (out.size() > 1) out += ',';
        out += text(settings.label);
    }
    return out += ']';
}

// Answers questions about the calling window, plus a few about the display and the application.
// Positions and sizes are multiplied by the window's scale factor to give device pixels.
std::optional<Result> window_query(std::string_view command, Window& target, App& app) {
    GtkWindow* window = native_window(target);
    if (window == nullptr) return Result(std::unexpected(std::string("the calling window is gone")));
    GtkWidget* widget = GTK_WIDGET(window);
    // Null before the window is realized; the branches that use it supply their own fallback.
    GdkWindow* gdk = gtk_widget_get_window(widget);
    GdkDisplay* display = gtk_widget_get_display(widget);
    const int scale = gtk_widget_get_scale_factor(widget);
    GdkWindowState state = window_state(window);

    // A window without a title has a null one, answered as an empty string.
    if (command == "title") return text(gtk_window_get_title(window) != nullptr ? gtk_window_get_title(window) : "");
    if (command == "theme") {
        // Must be a gboolean, which is an int: g_object_get writes through the pointer by the
        // property's type, and a C++ bool would be too small.
        gboolean dark = FALSE;
        g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
        return text(dark ? "dark" : "light");
    }
    if (command == "scale_factor") return std::to_string(scale);
    if (command == "inner_position" || command == "outer_position") {
        if (gdk == nullptr) return xy(0, 0);
        if (command == "inner_position") {
            int x = 0;
            int y = 0;
            // The origin is the top left of the client area on the screen, while the frame extents
            // below include the window manager's decorations.
            gdk_window_get_origin(gdk, &x, &y);
            return xy(x * scale, y * scale);
        }
        GdkRectangle frame{};
        gdk_window_get_frame_extents(gdk, &frame);
        return xy(frame.x * scale, frame.y * scale);
    }
    if (command == "inner_size") {
        // Uses the size GTK allotted to the widget, so unlike outer_size it needs no GdkWindow.
        return wh(gtk_widget_get_allocated_width(widget) * scale, gtk_widget_get_allocated_height(widget) * scale);
    }
    if (command == "outer_size") {
        if (gdk == nullptr) return wh(0, 0);
        GdkRectangle frame{};
        gdk_window_get_frame_extents(gdk, &frame);
        return wh(frame.width * scale, frame.height * scale);
    }
    if (command == "current_monitor") {
        return monitor_json(gdk != nullptr ? gdk_display_get_monitor_at_window(display, gdk) : nullptr);
    }
    // A display may have no primary monitor; monitor_json turns that null into a JSON null.
    if (command == "primary_monitor") return monitor_json(gdk_display_get_primary_monitor(display));
    if (command == "available_monitors") {
        std::string out = "[";
        for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
            if (i > 0) out += ',';
            out += monitor_json(gdk_display_get_monitor(display, i));
        }
        return out += ']';
    }
    if (command == "cursor_position") {
        GdkSeat* seat = gdk_display_get_default_seat(display);
        GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
        int x = 0;
        int y = 0;
        // Without a seat or pointer device the position stays at 0, 0.
        if (pointer != nullptr) gdk_device_get_position(pointer, nullptr, &x, &y);
        return xy(x * scale, y * scale);
    }
    if (command == "get_all_windows") return window_labels(app);
    if (command == "is_closable") return flag(gtk_window_get_deletable(window));
    if (command == "is_decorated") return flag(gtk_window_get_decorated(window));
    if (command == "is_enabled") return flag(gtk_widget_get_sensitive(widget));
    if (command == "is_focused") return flag(gtk_window_is_active(window));
    if (command == "is_fullscreen") return flag(state & GDK_WINDOW_STATE_FULLSCREEN);
    // GTK has no separate setting for maximizing, so both commands report whether the window can
    // be resized.
    if (command == "is_maximizable" || command == "is_resizable") return flag(gtk_window_get_resizable(window));
    // GTK windows can always be minimized.
    if (command == "is_minimizable") return flag(true);
    if (command == "is_minimized") return flag(state & GDK_WINDOW_STATE_ICONIFIED);
    if (command == "is_visible") return flag(gtk_widget_is_visible(widget));
    if (command == "is_always_on_top") return flag(state & GDK_WINDOW_STATE_ABOVE);
    if (command == "activity_name" || command == "scene_identifier") {
        // These names are known, so they get an error of their own; returning nothing would mark
        // them as unknown commands.
        return Result(std::unexpected(std::string("only mobile systems have ") + std::string(command)));
    }
    if (command == "internal_toggle_maximize") {
        // GTK passes the request to the window manager, so "null" confirms the request and the
        // state may change later.
        if (gtk_window_is_maximized(window)) {
            gtk_window_unmaximize(window);
        } else {
            gtk_window_maximize(window);
        }
        return "null";
    }
    return std::nullopt;
}

// Works like window_query, with the same three outcomes, on the web view inside the calling
// window.
std::optional<Result> webview_query(std::string_view command, Window& target) {
    WebKitWebView* view = native_web_view(target);
    if (view == nullptr) return Result(std::unexpected(std::string("the calling web view is gone")));
    GtkWidget* widget = GTK_WIDGET(view);
    const int scale = gtk_widget_get_scale_factor(widget);
    // Lists just the caller's own view, unlike get_all_windows, which covers the configured
    // windows.
    if (command == "get_all_webviews") {
        // One web view per window, labelled like its window.
        return "[{\"label\":" + text(target.label()) + ",\"window_label\":" + text(target.label()) + "}]";
    }
    if (command == "webview_position") {
        GtkAllocation area{};
        gtk_widget_get_allocation(widget, &area);
        // An allocation is a place within the window's layout, not on the screen.
        return xy(area.x * scale, area.y * scale);
    }
    if (command == "webview_size") {
        return wh(gtk_widget_get_allocated_width(widget) * scale, gtk_widget_get_allocated_height(widget) * scale);
    }
    if (command == "toggle_devtools") {
        // Tested first because WebKit offers the inspector only when the developer extras setting
        // is on.
        if (!webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(view))) {
            return Result(std::unexpected(std::string("the developer tools are off")));
        }
        WebKitWebInspector* inspector = webkit_web_view_get_inspector(view);
        // The inspector has a view of its own only while it is loaded, so null means closed and
        // the toggle opens it.
        if (webkit_web_inspector_get_web_view(inspector) != nullptr) {
            webkit_web_inspector_close(inspector);
        } else {
            webkit_web_inspector_show(inspector);
        }
        return "null";
    }
    return std::nullopt;
}

}  // namespace

// Takes the group from the key and the arguments, caller and reply from the call. A group not
// named here leaves the result empty, exactly as an unknown command within a group does, and the
// value answer returns is passed on.
bool core_command(const CommandKey& key, Invocation& call) {
    std::optional<Result> result;
    if (key.plugin == "app") {
        result = app_query(key.command, call.app);
    } else if (key.plugin == "path") {
        // The data directory is worked out for each path command, and a failure to find it is
        // passed along in PathBases instead of ending the call here.
        result = path_command(key.command, call.args,
                              PathBases{call.app.app_data_dir(), call.app.context().configuration.identifier});
    } else if (key.plugin == "window" || key.plugin == "webview") {
        // The target comes from the caller's label, not from the arguments, so a page cannot name
        // another window. The lookup gives null if that window has closed since the call was made.
        Window* target = call.app.window(call.caller.window_label);
        if (target == nullptr) {
            result = Result(std::unexpected(std::string("the calling window is gone")));
        } else {
            result = key.plugin == "window" ? window_query(key.command, *target, call.app)
                                            : webview_query(key.command, *target);
        }
    }
    return answer(call.reply, std::move(result));
}

}  // namespace platform
