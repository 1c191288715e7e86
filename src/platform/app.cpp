/*
 * Runs a GTK desktop application whose windows are WebKit views showing pages served from the
 * application's own asset table. Builder::build() starts GTK, registers the page scheme and
 * initialises the plugins; App::run() then creates the configured windows, calls the setup step
 * and stays in the GTK main loop until the last window goes or exit() is called. A command from a
 * page arrives as a script message, is checked against the caller's address and permissions in
 * dispatch(), and is passed to the application's handler, a built-in command or a plugin. In the
 * other direction, window events and emit() reach native listeners directly and pages through
 * evaluated JavaScript. GTK and WebKit callbacks hold raw pointers to App::Impl and WindowImpl, so
 * both must stay at a fixed heap address while signals can still arrive.
 */
#include "platform/app.hpp"

#include <map>

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include "common/json_text.hpp"
#include "common/utf8.hpp"
#include "platform/core_commands.hpp"
#include "platform/data_dir.hpp"
#include "platform/json_reader.hpp"
#include "platform/native.hpp"
#include "platform/process_args.hpp"

namespace platform {

// Generated from scripts/bridge.js with the other scripts.
std::string_view bridge_script();

namespace {

constexpr const char* app_scheme = "kestro";
constexpr const char* app_host = "localhost";
// The message handler, the bridge script and the scripts run by emit() must all use this one
// script world, or they cannot see each other.
constexpr const char* bridge_world = "kestro-bridge";
// Also used as the detail of the script message signal, so registration and signal connection have
// to agree on it.
constexpr const char* channel_name = "kestro";
// GTK sends drag-leave right before drag-drop; a leave is only real when no drop follows.
constexpr guint leave_grace_ms = 150;

std::string app_page_uri(const WindowPage& page) {
    if (page.kind == WindowPage::Kind::External) return page.value;
    std::string path = page.value;
    if (!path.starts_with('/')) path.insert(0, "/");
    return std::string(app_scheme) + "://" + app_host + path;
}

bool is_app_page(const char* uri) {
    if (uri == nullptr) return false;
    std::string_view text(uri);
    std::string prefix = std::string(app_scheme) + "://" + app_host;
    return text.starts_with(prefix) && (text.size() == prefix.size() || text[prefix.size()] == '/');
}

// Takes ownership of the error: the message is copied first, then the error is freed, so the
// caller must not use it afterwards. Null gives "unknown error".
std::string describe(GError* error) {
    std::string text = error != nullptr && error->message != nullptr ? error->message : "unknown error";
    if (error != nullptr) g_error_free(error);
    return text;
}

}  // namespace

struct WindowImpl;

struct App::Impl {
    App* self = nullptr;
    AppContext context;
    std::vector<Plugin> plugins;
    SetupStep setup;
    std::vector<WindowEventListener> window_listeners;
    CommandHandler handler;
    bool automation = false;
    WebKitWebContext* web_context = nullptr;
    // Entries stay here after their window closes, with null widget pointers, so a WindowImpl
    // pointer held by a callback remains valid. Code walking this list has to check those
    // pointers.
    std::vector<std::unique_ptr<WindowImpl>> windows;
    std::map<std::type_index, std::shared_ptr<const void>> state;
    // Keyed by rising id, so listeners of one event are called in the order they were added.
    std::map<std::uint64_t, std::pair<std::string, EventListener>> listeners;
    std::uint64_t next_listener = 1;
    int exit_status = 0;
    // Set by run() around the main loop; gtk_main_quit() is only called while it is true.
    bool running = false;
    std::vector<std::filesystem::path> picked_paths;

    void create_window(const WindowSettings& settings);
    void window_gone(WindowImpl* window);
    void dispatch(WindowImpl& window, JSCValue* message, WebKitScriptMessageReply* reply);
    bool handle_platform(const CommandKey& key, Invocation& call);
    void deliver_window_event(WindowImpl& window, const WindowEvent& event);
};

// The native side of one window. Both widget pointers are null before create_window() fills them
// and again after window_gone(), and a null `window` is how the rest of the code recognises a
// closed one.
struct WindowImpl final : Window {
    App::Impl* app_impl;
    std::string label_;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    // The latest button press in the web view, for starting a window move.
    struct {
        gint button = 0;
        gint x_root = 0;
        gint y_root = 0;
        guint32 time = 0;
    } press;
    // True from the DragEnter event until the matching DragLeave or DragDrop is delivered.
    bool external_drag = false;
    // True from the drop signal until its data arrives; it separates the data requested here from
    // data WebKit asked for itself.
    bool drop_pending = false;
    // Source id of the held drag-leave, or 0 when none is waiting.
    guint leave_timer = 0;

    WindowImpl(App::Impl* impl, std::string label) : app_impl(impl), label_(std::move(label)) {}
    ~WindowImpl() override {
        // The timer callback holds a raw pointer to this object, so it must not outlive it.
        if (leave_timer != 0) g_source_remove(leave_timer);
    }
    const std::string& label() const override { return label_; }
    App& app() override { return *app_impl->self; }
};

// Null when the window has closed or is not a WindowImpl, so callers have to check.
GtkWindow* native_window(Window& window) {
    auto* impl = dynamic_cast<WindowImpl*>(&window);
    return impl != nullptr && impl->window != nullptr ? GTK_WINDOW(impl->window) : nullptr;
}

WebKitWebView* native_web_view(Window& window) {
    auto* impl = dynamic_cast<WindowImpl*>(&window);
    return impl != nullptr ? impl->view : nullptr;
}

std::vector<std::filesystem::path>& picked_paths(App& app) { return app.impl_->picked_paths; }

// ---- the application-page scheme -------------------------------------------------

static void serve_app_page(WebKitURISchemeRequest* request, gpointer data) {
    auto* impl = static_cast<App::Impl*>(data);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    AssetResponse answer;
    // Without an asset table the page still gets a proper response, a 500 with a text explanation,
    // and the request is always finished.
    if (impl->context.assets) {
        answer = serve_asset(*impl->context.assets, uri != nullptr ? uri : "");
    } else {
        answer = {500, "text/plain", "the application has no asset table"};
    }
    gsize size = answer.body.size();
    // g_bytes_new copies the body, so the stream does not depend on `answer`, which ends with this
    // function.
    GBytes* bytes = g_bytes_new(answer.body.data(), size);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), nullptr);
    webkit_uri_scheme_response_set_content_type(response, answer.content_type.c_str());
    // Without headers of its own the answer's type is invisible to fetch() in the page.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_replace(headers, "Content-Type", answer.content_type.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

// ---- the command channel ---------------------------------------------------------

static gboolean on_script_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                  gpointer data) {
    auto* window = static_cast<WindowImpl*>(data);
    window->app_impl->dispatch(*window, message, reply);
    // TRUE tells WebKit that the reply is taken care of, even if it is only given later;
    // dispatch() keeps its own reference for that.
    return TRUE;
}

// Carries one page call through parsing, the permission check and routing. Each early exit rejects
// the reply first, so the page is not left waiting.
void App::Impl::dispatch(WindowImpl& window, JSCValue* message, WebKitScriptMessageReply* reply) {
    // A handler may answer after this signal has returned, so the reply and its JavaScript context
    // are held until then. The callback below drops both references as its last step and must
    // therefore run at most once.
    webkit_script_message_reply_ref(reply);
    JSCContext* js = jsc_value_get_context(message);
    g_object_ref(js);
    Reply answer([reply, js](bool ok, std::string text) {
        if (ok) {
            // From bytes: no length scan, and ASCII (all JSON we send) stays one byte a
            // character on its way to the page.
            auto* held = new std::string(std::move(text));
            GBytes* bytes = g_bytes_new_with_free_func(held->data(), held->size(),
                                                       [](gpointer data) { delete static_cast<std::string*>(data); }, held);
            JSCValue* value = jsc_value_new_string_from_bytes(js, bytes);
            g_bytes_unref(bytes);
            webkit_script_message_reply_return_value(reply, value);
            g_object_unref(value);
        } else {
            // A failure travels as a value too: an error message is a C string, which
            // would cut the text at a NUL that the page's own argument put there.
            std::string valid = common::lossy_utf8(text);
            GBytes* bytes = g_bytes_new(valid.data(), valid.size());
            JSCValue* message = jsc_value_new_string_from_bytes(js, bytes);
            g_bytes_unref(bytes);
            // Success arrives in the page as a plain string and failure as an object with a
            // "failure" property, which is how the two are told apart.
            JSCValue* failure = jsc_value_new_object(js, nullptr, nullptr);
            jsc_value_object_set_property(failure, "failure", message);
            webkit_script_message_reply_return_value(reply, failure);
            g_object_unref(failure);
            g_object_unref(message);
        }
        webkit_script_message_reply_unref(reply);
        g_object_unref(js);
    });

    nlohmann::json request;
    // A message that is not a string, or does not parse, leaves `request` null and is caught by
    // the object check below.
    if (jsc_value_is_string(message)) {
        GBytes* text = jsc_value_to_string_as_bytes(message);
        gsize size = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(text, &size));
        if (auto read = read_json(std::string_view(data != nullptr ? data : "", size))) request = std::move(*read);
        g_bytes_unref(text);
    }
    if (!request.is_object() || !request.contains("cmd") || !request["cmd"].is_string()) {
        answer.reject("malformed command call");
        return;
    }
    std::string command = request["cmd"].get<std::string>();
    // Moved, not copied: a call can carry megabytes of file bytes.
    nlohmann::json args = request.contains("args") ? std::move(request["args"]) : nlohmann::json::object();
    // Missing arguments have already become an empty object, so this only rejects arguments that
    // were given as something else, such as an array or null.
    if (!args.is_object()) {
        answer.reject("command " + command + ": the arguments must be an object");
        return;
    }

    // The address that counts is the web view's own top-level one, read now: the
    // bridge lives only in the top frame, so no frame can speak for itself.
    const char* uri = webkit_web_view_get_uri(window.view);
    // A view without an address gives an empty string and counts as not being an application page.
    Caller caller{window.label_, window.label_, uri != nullptr ? uri : "", is_app_page(uri)};

    CommandKey key;
    key.key = command;
    // Splits at the first bar: "window|minimize" becomes plugin "window" and command "minimize". A
    // name without a bar, such as "save", is one of the application's own commands.
    if (auto bar = command.find('|'); bar != std::string::npos) {
        key.plugin = command.substr(0, bar);
        key.command = command.substr(bar + 1);
    } else {
        key.command = command;
        key.own = true;
    }

    // The authority decides when there is one. Without it only the application's own commands
    // pass, and only from its own pages, so every plugin command is refused.
    bool allowed = context.authority ? context.authority->allows(key, caller) : (key.own && caller.local);
    if (!allowed) {
        answer.reject("Command " + key.key + " not allowed by ACL");
        release_json(args);
        return;
    }

    // The arguments, caller and reply are moved into `call`, so the locals must not be used after
    // this line.
    Invocation call{key.own ? command : key.command, std::move(args), std::move(caller), *self, std::move(answer)};
    if (key.own) {
        // A handler that returns false must not have answered, because the call is then rejected
        // here.
        if (!handler || !handler(call)) call.reply.reject("Command " + key.key + " not found");
    } else if (!handle_platform(key, call)) {
        call.reply.reject("Command " + key.command + " not found");
    }
    // The call is answered (or its reply handed on); only its arguments are left to free.
    release_json(call.args);
}

// Returns true once the call is answered or its reply handed on. False means the command is
// unknown and the reply untouched, and dispatch() then rejects it.
bool App::Impl::handle_platform(const CommandKey& key, Invocation& call) {
    if (key.plugin == "window") {
        // Window commands act on the window the call came from, looked up by the caller's label.
        // App::window() skips closed windows, so a call from a window that has gone is rejected.
        Window* target = self->window(call.caller.window_label);
        GtkWindow* gtk = target != nullptr ? native_window(*target) : nullptr;
        auto* impl = dynamic_cast<WindowImpl*>(target);
        if (gtk == nullptr || impl == nullptr) {
            call.reply.reject("the calling window is gone");
            return true;
        }
        if (key.command == "minimize") {
            gtk_window_iconify(gtk);
        } else if (key.command == "toggle_maximize") {
            if (gtk_window_is_maximized(gtk)) {
                gtk_window_unmaximize(gtk);
            } else {
                gtk_window_maximize(gtk);
            }
        } else if (key.command == "is_maximized") {
            call.reply.resolve(gtk_window_is_maximized(gtk) ? "true" : "false");
            return true;
        } else if (key.command == "close") {
            // Asks for a close as the title bar button would, so on_delete() runs and listeners
            // get CloseRequested.
            gtk_window_close(gtk);
        } else if (key.command == "start_dragging") {
            // GTK needs the button, root position and time of a real press to start a move. Button
            // 0 means none has been recorded in this window yet.
            if (impl->press.button == 0) {
                call.reply.reject("no pointer press to start dragging from");
                return true;
            }
            gtk_window_begin_move_drag(gtk, impl->press.button, impl->press.x_root, impl->press.y_root,
                                       impl->press.time);
        } else {
            return core_command(key, call);
        }
        // Shared by the branches above that only perform an action; those with an answer of their
        // own have already returned.
        call.reply.resolve("null");
        return true;
    }
    if (key.plugin == "event") {
        if (key.command == "listen" || key.command == "unlisten") {
            // Pages keep their own handlers; the call exists so the grant decides.
            auto name = call.text("event");
            if (!name) {
                call.reply.reject(name.error());
                return true;
            }
            call.reply.resolve("null");
            return true;
        }
        if (key.command == "emit") {
            auto name = call.text("event");
            if (!name) {
                call.reply.reject(name.error());
                return true;
            }
            // An event sent without a payload is delivered with null.
            const nlohmann::json& payload = call.args.contains("payload") ? call.args["payload"] : nlohmann::json();
            // The replace handler substitutes invalid UTF-8 in strings; the default handler would
            // throw from dump().
            auto sent = self->emit(*name, payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
            if (sent) {
                call.reply.resolve("null");
            } else {
                call.reply.reject(sent.error());
            }
            return true;
        }
        return false;
    }
    if (key.plugin == "app" || key.plugin == "path" || key.plugin == "webview") return core_command(key, call);
    // The first plugin with this name decides. If it has no handler, or its handler returns false,
    // later plugins are not tried.
    for (Plugin& plugin : plugins) {
        if (plugin.name == key.plugin) return plugin.handle && plugin.handle(call);
    }
    return false;
}

// ---- windows ---------------------------------------------------------------------

static gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* window = static_cast<WindowImpl*>(data);
    // GDK reports double and triple clicks as extra event types after the ordinary presses; those
    // are skipped here.
    if (event->type == GDK_BUTTON_PRESS) {
        window->press.button = static_cast<gint>(event->button);
        window->press.x_root = static_cast<gint>(event->x_root);
        window->press.y_root = static_cast<gint>(event->y_root);
        window->press.time = event->time;
    }
    return FALSE;  // WebKit still gets the press
}

static bool offers_uri_list(GdkDragContext* context) {
    GdkAtom uri_list = gdk_atom_intern_static_string("text/uri-list");
    for (GList* item = gdk_drag_context_list_targets(context); item != nullptr; item = item->next) {
        // Atoms are interned, so equal names are equal pointers and no text comparison is needed.
        if (GDK_POINTER_TO_ATOM(item->data) == uri_list) return true;
    }
    return false;
}

// Drags that start inside the page are WebKit's own business.
static bool is_outside_file_drag(GdkDragContext* context) {
    // GTK knows the source widget only for drags begun in this process, so null means the drag
    // comes from another application.
    return gtk_drag_get_source_widget(context) == nullptr && offers_uri_list(context);
}

// The first motion of an outside drag is reported as DragEnter and later ones as DragOver. The
// paths in DragEnter are empty because the data is only requested at the drop. TRUE claims the
// drag for this handler; FALSE passes other drags on to WebKit.
static gboolean on_drag_motion(GtkWidget*, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
    auto* window = static_cast<WindowImpl*>(data);
    if (!is_outside_file_drag(context)) return FALSE;
    gdk_drag_status(context, GDK_ACTION_COPY, time);
    Position position{static_cast<double>(x), static_cast<double>(y)};
    // Motion after a leave shows that the drag is still here, so the held leave is dropped and the
    // drag continues without a second DragEnter.
    if (window->leave_timer != 0) {
        g_source_remove(window->leave_timer);
        window->leave_timer = 0;
    }
    if (!window->external_drag) {
        window->external_drag = true;
        window->app_impl->deliver_window_event(*window, DragEnter{{}, position});
    } else {
        window->app_impl->deliver_window_event(*window, DragOver{position});
    }
    return TRUE;
}

static gboolean deliver_held_leave(gpointer data) {
    auto* window = static_cast<WindowImpl*>(data);
    // Returning G_SOURCE_REMOVE ends this timer, so its id is cleared first; otherwise a later
    // handler would try to remove a source that no longer exists.
    window->leave_timer = 0;
    if (window->external_drag && !window->drop_pending) {
        window->external_drag = false;
        window->app_impl->deliver_window_event(*window, DragLeave{});
    }
    return G_SOURCE_REMOVE;
}

// Holds the leave back for leave_grace_ms instead of reporting it. When a drop follows at once,
// on_drag_drop() cancels the timer and listeners see DragDrop with no DragLeave before it;
// otherwise deliver_held_leave() reports the leave after 150 ms.
static void on_drag_leave(GtkWidget* widget, GdkDragContext* context, guint, gpointer data) {
    auto* window = static_cast<WindowImpl*>(data);
    if (!window->external_drag || !is_outside_file_drag(context)) return;
    // Keeps later handlers of this signal from acting on a drag that is handled here.
    g_signal_stop_emission_by_name(widget, "drag-leave");
    if (window->leave_timer == 0) window->leave_timer = g_timeout_add(leave_grace_ms, deliver_held_leave, window);
}

static gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, gpointer data) {
    auto* window = static_cast<WindowImpl*>(data);
    if (!is_outside_file_drag(context)) return FALSE;
    if (window->leave_timer != 0) {
        g_source_remove(window->leave_timer);
        window->leave_timer = 0;
    }
    // Set before the data is requested, since on_drag_data_received() ignores anything that
    // arrives without it.
    window->drop_pending = true;
    gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
    // TRUE accepts the drop, which makes this code responsible for calling gtk_drag_finish() once
    // the data is in.
    return TRUE;
}

static void on_drag_data_received(GtkWidget* widget, GdkDragContext* context, gint x, gint y,
                                  GtkSelectionData* selection, guint, guint time, gpointer data) {
    auto* window = static_cast<WindowImpl*>(data);
    // Data that was not requested by on_drag_drop() belongs to WebKit and goes on to its handler.
    if (!window->drop_pending) return;
    g_signal_stop_emission_by_name(widget, "drag-data-received");
    window->drop_pending = false;
    window->external_drag = false;
    DragDrop drop;
    drop.position = {static_cast<double>(x), static_cast<double>(y)};
    // Null when the selection holds no URIs; the drop is then still finished and reported, with an
    // empty path list.
    if (gchar** uris = gtk_selection_data_get_uris(selection)) {
        for (gchar** uri = uris; *uri != nullptr; ++uri) {
            // Items that are not local files have no path to hand over.
            if (gchar* path = g_filename_from_uri(*uri, nullptr, nullptr)) {
                drop.paths.emplace_back(path);
                g_free(path);
            }
        }
        g_strfreev(uris);
    }
    // Reports success without asking the source to delete anything, so the dragged files stay
    // where they are. The drag is finished before the listeners run, so the source does not wait
    // for them.
    gtk_drag_finish(context, TRUE, FALSE, time);
    window->app_impl->deliver_window_event(*window, drop);
}

// Listeners are told of the request but cannot stop it from here: FALSE lets GTK go on to destroy
// the window, which leads to on_destroy().
static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* window = static_cast<WindowImpl*>(data);
    window->app_impl->deliver_window_event(*window, CloseRequested{});
    return FALSE;
}

static void on_destroy(GtkWidget*, gpointer data) {
    auto* window = static_cast<WindowImpl*>(data);
    // Delivered before window_gone() clears the pointers, so listeners can still find the window
    // by its label.
    window->app_impl->deliver_window_event(*window, Destroyed{});
    window->app_impl->window_gone(window);
}

// Runs when the page closes itself. Destroying the widget directly sends no delete-event, so
// listeners get Destroyed without a CloseRequested before it.
static void on_view_close(WebKitWebView*, gpointer data) {
    auto* window = static_cast<WindowImpl*>(data);
    if (window->window != nullptr) gtk_widget_destroy(window->window);
}

// TRUE means the decision has been made here, and FALSE leaves it to WebKit's default. Requests
// for a new window are always dropped.
static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    // Frames may show anything; the top level only the application's pages. The response
    // decision is the first one that tells the main frame apart.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
        if (webkit_response_policy_decision_is_main_frame_main_resource(response) && !is_app_page(uri)) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
    }
    return FALSE;
}

// Null tells WebKit that no view is created for a page that tries to open one.
static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// Gives the page event name and JSON payload for drag events and leaves `name` empty for all
// others. A drop of "/a" at (3, 4) gives {"paths":["/a"],"position":{"x":3.0,"y":4.0}}.
static void describe_drag_payload(const WindowEvent& event, std::string& name, std::string& payload) {
    auto position = [](const Position& p) {
        return "{\"x\":" + nlohmann::json(p.x).dump() + ",\"y\":" + nlohmann::json(p.y).dump() + "}";
    };
    auto paths = [](const std::vector<std::filesystem::path>& list) {
        std::string out = "[";
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (i != 0) out += ",";
            // File names may hold any bytes, but JSON text has to be UTF-8, and emit() refuses a
            // payload that is not valid JSON.
            out += common::json_string(common::lossy_utf8(list[i].string()));
        }
        return out + "]";
    };
    if (const auto* enter = std::get_if<DragEnter>(&event)) {
        name = drag_enter_event;
        payload = "{\"paths\":" + paths(enter->paths) + ",\"position\":" + position(enter->position) + "}";
    } else if (const auto* over = std::get_if<DragOver>(&event)) {
        name = drag_over_event;
        payload = "{\"position\":" + position(over->position) + "}";
    } else if (const auto* drop = std::get_if<DragDrop>(&event)) {
        name = drag_drop_event;
        payload = "{\"paths\":" + paths(drop->paths) + ",\"position\":" + position(drop->position) + "}";
    } else if (std::holds_alternative<DragLeave>(event)) {
        name = drag_leave_event;
        payload = "null";
    }
}

// Native listeners run first, in the order they were added. Drag events then go out through
// emit(), so every open application page receives them, not only the one in this window.
void App::Impl::deliver_window_event(WindowImpl& window, const WindowEvent& event) {
    for (WindowEventListener& listener : window_listeners) listener(window, event);
    std::string name;
    std::string payload;
    describe_drag_payload(event, name, payload);
    if (!name.empty()) (void)self->emit(name, payload);
}

// Builds the window in a fixed order: message channel and scripts first, then the view that uses
// them, then the top-level window, its signals, and last the page load.
void App::Impl::create_window(const WindowSettings& settings) {
    // Stored through a pointer so that growth of the vector does not move the object whose address
    // the signal handlers receive.
    auto owned = std::make_unique<WindowImpl>(this, settings.label);
    WindowImpl* window = owned.get();
    windows.push_back(std::move(owned));

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // Registered for the bridge world only, so scripts in the page's own world cannot post to this
    // handler directly.
    webkit_user_content_manager_register_script_message_handler_with_reply(content, channel_name, bridge_world);
    g_signal_connect(content, (std::string("script-message-with-reply-received::") + channel_name).c_str(),
                     G_CALLBACK(on_script_message), window);
    std::string allow = std::string(app_scheme) + "://*/*";
    const gchar* allow_list[] = {allow.c_str(), nullptr};
    // A string_view need not end in a NUL, which WebKit's C interface requires, hence the copy;
    // the same goes for the scripts below.
    std::string bridge(bridge_script());
    WebKitUserScript* bridge_user_script =
        webkit_user_script_new_for_world(bridge.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, bridge_world, allow_list, nullptr);
    webkit_user_content_manager_add_script(content, bridge_user_script);
    webkit_user_script_unref(bridge_user_script);
    // Unlike the bridge, these scripts run in the page's own world, where page code can use what
    // they define. They need both the configuration switch and a script list.
    if (context.configuration.app.global_script_interface && context.script_interface_scripts) {
        for (std::string_view script : *context.script_interface_scripts) {
            std::string source(script);
            WebKitUserScript* user_script =
                webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
            webkit_user_content_manager_add_script(content, user_script);
            webkit_user_script_unref(user_script);
        }
    }

    // These properties can only be set while the view is being constructed.
    window->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context,
                                                "user-content-manager", content, "is-controlled-by-automation",
                                                automation ? TRUE : FALSE, nullptr));
    // The view holds its own reference to the content manager, so the local one can go.
    g_object_unref(content);
    WebKitSettings* view_settings = webkit_web_view_get_settings(window->view);
    webkit_settings_set_enable_developer_extras(view_settings, settings.devtools.value_or(false));
    if (settings.user_agent) webkit_settings_set_user_agent(view_settings, settings.user_agent->c_str());

    GtkWidget* gtk = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    window->window = gtk;
    GtkWindow* top = GTK_WINDOW(gtk);
    gtk_window_set_title(top, settings.title.c_str());
    gtk_window_set_default_size(top, static_cast<gint>(settings.width), static_cast<gint>(settings.height));
    GdkGeometry geometry{};
    int hints = 0;
    // One given bound is enough to set the hint; the other gets a value that does not restrict. A
    // minimum width of 400 alone gives 400 by 0, and a missing maximum becomes G_MAXSHORT.
    if (settings.min_width || settings.min_height) {
        geometry.min_width = static_cast<gint>(settings.min_width.value_or(0));
        geometry.min_height = static_cast<gint>(settings.min_height.value_or(0));
        hints |= GDK_HINT_MIN_SIZE;
    }
    if (settings.max_width || settings.max_height) {
        geometry.max_width = static_cast<gint>(settings.max_width.value_or(G_MAXSHORT));
        geometry.max_height = static_cast<gint>(settings.max_height.value_or(G_MAXSHORT));
        hints |= GDK_HINT_MAX_SIZE;
    }
    if (hints != 0) gtk_window_set_geometry_hints(top, nullptr, &geometry, static_cast<GdkWindowHints>(hints));
    gtk_window_set_decorated(top, settings.decorations);
    gtk_window_set_resizable(top, settings.resizable);
    gtk_window_set_deletable(top, settings.closable);
    gtk_window_set_accept_focus(top, settings.focusable);
    gtk_window_set_focus_on_map(top, settings.focus);
    gtk_window_set_keep_above(top, settings.always_on_top);
    gtk_window_set_keep_below(top, settings.always_on_bottom);
    gtk_window_set_skip_taskbar_hint(top, settings.skip_taskbar);
    if (settings.center) gtk_window_set_position(top, GTK_WIN_POS_CENTER);
    // A position is applied only when both coordinates are given.
    if (settings.x && settings.y) gtk_window_move(top, static_cast<gint>(*settings.x), static_cast<gint>(*settings.y));
    if (settings.maximized) gtk_window_maximize(top);
    if (settings.fullscreen) gtk_window_fullscreen(top);
    if (settings.visible_on_all_workspaces) gtk_window_stick(top);

    GtkWidget* view_widget = GTK_WIDGET(window->view);
    g_signal_connect(view_widget, "button-press-event", G_CALLBACK(on_button_press), window);
    // Without these handlers file drags are left entirely to WebKit.
    if (settings.file_drop) {
        g_signal_connect(view_widget, "drag-motion", G_CALLBACK(on_drag_motion), window);
        g_signal_connect(view_widget, "drag-leave", G_CALLBACK(on_drag_leave), window);
        g_signal_connect(view_widget, "drag-drop", G_CALLBACK(on_drag_drop), window);
        g_signal_connect(view_widget, "drag-data-received", G_CALLBACK(on_drag_data_received), window);
    }
    g_signal_connect(window->view, "close", G_CALLBACK(on_view_close), window);
    g_signal_connect(window->view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
    g_signal_connect(window->view, "create", G_CALLBACK(on_create), nullptr);
    g_signal_connect(gtk, "delete-event", G_CALLBACK(on_delete), window);
    g_signal_connect(gtk, "destroy", G_CALLBACK(on_destroy), window);

    // A new widget has a floating reference, which the container takes over; from here the view
    // belongs to the window.
    gtk_container_add(GTK_CONTAINER(gtk), view_widget);
    webkit_web_view_load_uri(window->view, app_page_uri(settings.page).c_str());
    // A window configured as hidden still loads its page and counts as open.
    if (settings.visible) gtk_widget_show_all(gtk);
}

// Clears the widget pointers but keeps the entry, so lookups and emit() skip the window from now
// on. When no open window is left, the main loop ends and run() returns.
void App::Impl::window_gone(WindowImpl* window) {
    window->window = nullptr;
    window->view = nullptr;
    bool any = false;
    for (auto& w : windows) any = any || w->window != nullptr;
    if (!any && running) gtk_main_quit();
}

static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data);

// ---- Builder and App ------------------------------------------------------------

Builder& Builder::plugin(Plugin plugin) {
    plugins_.push_back(std::move(plugin));
    return *this;
}
// A second call replaces the earlier step, as it does for invoke_handler(), whereas plugins and
// window listeners add up.
Builder& Builder::setup(SetupStep step) {
    setup_ = std::move(step);
    return *this;
}
Builder& Builder::on_window_event(WindowEventListener listener) {
    window_listeners_.push_back(std::move(listener));
    return *this;
}
Builder& Builder::invoke_handler(CommandHandler handler) {
    handler_ = std::move(handler);
    return *this;
}

// Moves the builder's plugins, steps and handlers into the new App, so a builder is good for one
// successful build. If GTK cannot start, it returns before any of them are moved.
std::expected<std::unique_ptr<App>, std::string> Builder::build(AppContext context) {
    GError* error = nullptr;
    if (!gtk_init_with_args(nullptr, nullptr, nullptr, nullptr, nullptr, &error)) {
        return std::unexpected("cannot open the display: " + describe(error));
    }
    auto impl = std::make_unique<App::Impl>();
    impl->context = std::move(context);
    impl->plugins = std::move(plugins_);
    impl->setup = std::move(setup_);
    impl->window_listeners = std::move(window_listeners_);
    impl->handler = std::move(handler_);
    // The shell's two options take the next argument as their value whatever it is, so a
    // "--automation" standing there is a value, not the switch.
    const std::vector<std::string> args = process_arguments();
    // Starts after the program name. With "--title --automation --automation" the first
    // "--automation" is skipped as the title and the second turns automation on.
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--url" || args[i] == "--title") {
            ++i;
        } else if (args[i] == "--automation") {
            impl->automation = true;
        }
    }

    impl->web_context = webkit_web_context_get_default();
    // The context is the process-wide default one and keeps this raw pointer, so the App has to
    // outlive every page request.
    webkit_web_context_register_uri_scheme(impl->web_context, app_scheme, serve_app_page, impl.get(), nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(impl->web_context);
    webkit_security_manager_register_uri_scheme_as_secure(security, app_scheme);
    // Lets pages of the scheme take part in cross-origin requests under the CORS rules.
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, app_scheme);
    if (impl->automation) {
        webkit_web_context_set_automation_allowed(impl->web_context, TRUE);
        g_signal_connect(impl->web_context, "automation-started", G_CALLBACK(on_automation_started), impl.get());
    }
    // The pixbuf uses the RGBA bytes in place, with no free function, so the icon in the context
    // must stay unchanged while GTK uses it. Rows are width * 4 bytes apart: 128 for an icon 32
    // pixels wide.
    if (const auto& icon = impl->context.default_window_icon; icon && !icon->rgba.empty()) {
        GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(icon->rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                     static_cast<int>(icon->width), static_cast<int>(icon->height),
                                                     static_cast<int>(icon->width * 4), nullptr, nullptr);
        gtk_window_set_default_icon(pixbuf);
        g_object_unref(pixbuf);
    }
    auto app = std::unique_ptr<App>(new App(std::move(impl)));
    // Must be set before the plugins are initialised, because they receive the App and command
    // calls and events go through `self`.
    app->impl_->self = app.get();
    for (Plugin& plugin : app->impl_->plugins) {
        if (plugin.initialise) plugin.initialise(*app);
    }
    return app;
}

// Hands the automation session the first window that is still open instead of creating another, or
// null when there is none.
static WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
    auto* impl = static_cast<App::Impl*>(data);
    for (auto& window : impl->windows) {
        if (window->view != nullptr) return window->view;
    }
    return nullptr;
}

static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    auto* impl = static_cast<App::Impl*>(data);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "kestro-desktop");
    const SemanticVersion& v = impl->context.package_info.version;
    webkit_application_info_set_version(info, static_cast<guint64>(v.major), static_cast<guint64>(v.minor),
                                        static_cast<guint64>(v.patch));
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), impl);
}

App::App(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here because Impl and WindowImpl must be complete types for their unique_ptrs to delete
// them.
App::~App() = default;

// Windows are created before the setup step, so setup can look them up by label. Returns the
// status last given to exit(), or 0.
int App::run() {
    for (const WindowSettings& settings : impl_->context.configuration.app.windows) {
        if (settings.create) impl_->create_window(settings);
    }
    if (impl_->setup) impl_->setup(*this);
    impl_->running = true;
    // Setup may have closed every window. The loop is then not entered, since no closing window
    // would be left to end it.
    bool any = false;
    for (auto& w : impl_->windows) any = any || w->window != nullptr;
    if (any) gtk_main();
    impl_->running = false;
    return impl_->exit_status;
}

const AppContext& App::context() const { return impl_->context; }

std::expected<std::filesystem::path, std::string> App::app_data_dir() const {
    auto base = user_data_dir();
    if (!base) return std::unexpected(base.error());
    return *base / impl_->context.configuration.identifier;
}

// The first value of a type stays: a second call for the same type returns false and changes
// nothing.
bool App::manage_any(std::type_index type, std::shared_ptr<const void> value) {
    return impl_->state.emplace(type, std::move(value)).second;
}

// The App keeps ownership of the value. Null means nothing was stored under this type.
const void* App::state_any(std::type_index type) const {
    auto it = impl_->state.find(type);
    return it == impl_->state.end() ? nullptr : it->second.get();
}

// Sends an event to every open window showing an application page, then calls the native listeners
// for it. A payload that is not JSON is refused before anyone is told.
std::expected<void, std::string> App::emit(std::string_view event, std::string_view payload_json) {
    if (!nlohmann::json::accept(payload_json)) return std::unexpected(std::string("the event payload is not JSON"));
    std::string envelope = "{\"event\":" + common::json_string(event) + ",\"payload\":" + std::string(payload_json) + "}";
    // The envelope is encoded a second time to become a JavaScript string literal. Event "tick"
    // with payload 1 gives the envelope {"event":"tick","payload":1}, which is passed as one
    // quoted string. The guard makes the script do nothing in a page where the function is not
    // defined yet.
    std::string script = "window.__kestroDeliver && window.__kestroDeliver(" + common::json_string(envelope) + ")";
    for (auto& window : impl_->windows) {
        if (window->view == nullptr || !is_app_page(webkit_web_view_get_uri(window->view))) continue;
        // No callback is given, so errors in the page are not reported and the call does not wait
        // for the script to run.
        webkit_web_view_evaluate_javascript(window->view, script.c_str(), static_cast<gssize>(script.size()),
                                            bridge_world, nullptr, nullptr, nullptr, nullptr);
    }
    // Listeners may unlisten while they run; walk a snapshot.
    std::vector<EventListener> targets;
    for (auto& [id, entry] : impl_->listeners) {
        if (entry.first == event) targets.push_back(entry.second);
    }
    // A listener removed by an earlier one in this loop still gets this event, and one added
    // during the loop gets only later events.
    for (EventListener& listener : targets) listener(payload_json);
    return {};
}

// Ids count up from 1 and are not reused after unlisten(), so an old id does not remove a newer
// listener.
std::uint64_t App::listen(std::string event, EventListener listener) {
    std::uint64_t id = impl_->next_listener++;
    impl_->listeners.emplace(id, std::make_pair(std::move(event), std::move(listener)));
    return id;
}

// An unknown or already removed id has no effect.
void App::unlisten(std::uint64_t id) { impl_->listeners.erase(id); }

// Closed windows are passed over, so a newer window with the same label is found in place of an
// old one.
Window* App::window(std::string_view label) {
    for (auto& window : impl_->windows) {
        if (window->label_ == label && window->window != nullptr) return window.get();
    }
    return nullptr;
}

// The status is recorded even when the loop is not running, and run() returns it later. Ending the
// loop does not close the windows.
void App::exit(int status) {
    impl_->exit_status = status;
    if (impl_->running) gtk_main_quit();
}

}  // namespace platform
