#include "platform/command_channel.hpp"

#include <string>

#include "common/json_text.hpp"
#include "common/utf8.hpp"
#include "platform/core_commands.hpp"
#include "platform/json_reader.hpp"
#include "platform/native.hpp"
#include "platform/page_scheme.hpp"
#include "platform/top_level_guard.hpp"
#include "platform/window_move.hpp"

namespace platform {

// Generated from scripts/bridge.js with the other scripts.
std::string_view bridge_script();

namespace {

constexpr const char* bridge_world = "kestro-bridge";
constexpr const char* channel_name = "kestro";

}  // namespace

static bool handle_platform(App::Impl& app, const CommandKey& key, Invocation& call);

static void dispatch(App::Impl& app, WindowImpl& window, JSCValue* message, WebKitScriptMessageReply* reply) {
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
    if (!args.is_object()) {
        answer.reject("command " + command + ": the arguments must be an object");
        return;
    }

    // The address that counts is the web view's own top-level one, read now: the
    // bridge lives only in the top frame, so no frame can speak for itself.
    const char* uri = webkit_web_view_get_uri(window.view);
    Caller caller{window.label_, window.label_, uri != nullptr ? uri : "", is_app_page(uri)};

    CommandKey key;
    key.key = command;
    if (auto bar = command.find('|'); bar != std::string::npos) {
        key.plugin = command.substr(0, bar);
        key.command = command.substr(bar + 1);
    } else {
        key.command = command;
        key.own = true;
    }

    bool allowed = app.context.authority ? app.context.authority->allows(key, caller) : (key.own && caller.local);
    if (!allowed) {
        answer.reject("Command " + key.key + " not allowed by ACL");
        release_json(args);
        return;
    }

    Invocation call{key.own ? command : key.command, std::move(args), std::move(caller), *app.self, std::move(answer)};
    if (key.own) {
        if (!app.handler || !app.handler(call)) call.reply.reject("Command " + key.key + " not found");
    } else if (!handle_platform(app, key, call)) {
        call.reply.reject("Command " + key.command + " not found");
    }
    // The call is answered (or its reply handed on); only its arguments are left to free.
    release_json(call.args);
}

static bool handle_platform(App::Impl& app, const CommandKey& key, Invocation& call) {
    if (key.plugin == "window") {
        Window* target = app.self->window(call.caller.window_label);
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
            gtk_window_close(gtk);
        } else if (key.command == "start_dragging") {
            if (!start_window_move(*impl)) {
                call.reply.reject("no pointer press to start dragging from");
                return true;
            }
        } else {
            return core_command(key, call);
        }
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
            const nlohmann::json& payload = call.args.contains("payload") ? call.args["payload"] : nlohmann::json();
            auto sent = app.self->emit(*name, payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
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
    for (Plugin& plugin : app.plugins) {
        if (plugin.name == key.plugin) return plugin.handle && plugin.handle(call);
    }
    return false;
}

static gboolean on_script_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                  gpointer data) {
    auto* window = static_cast<WindowImpl*>(data);
    dispatch(*window->app_impl, *window, message, reply);
    return TRUE;
}

WebKitUserContentManager* command_channel_content(App::Impl& app, WindowImpl& window) {
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(content, channel_name, bridge_world);
    g_signal_connect(content, (std::string("script-message-with-reply-received::") + channel_name).c_str(),
                     G_CALLBACK(on_script_message), &window);
    hear_document_starts(content, bridge_world, window);
    std::string allow = std::string(app_scheme) + "://*/*";
    const gchar* allow_list[] = {allow.c_str(), nullptr};
    std::string bridge(bridge_script());
    WebKitUserScript* bridge_user_script =
        webkit_user_script_new_for_world(bridge.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, bridge_world, allow_list, nullptr);
    webkit_user_content_manager_add_script(content, bridge_user_script);
    webkit_user_script_unref(bridge_user_script);
    if (app.context.configuration.app.global_script_interface && app.context.script_interface_scripts) {
        for (std::string_view script : *app.context.script_interface_scripts) {
            std::string source(script);
            WebKitUserScript* user_script =
                webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
            webkit_user_content_manager_add_script(content, user_script);
            webkit_user_script_unref(user_script);
        }
    }
    return content;
}

void deliver_to_page(WebKitWebView* view, std::string_view envelope_json) {
    std::string script = "window.__kestroDeliver && window.__kestroDeliver(" + common::json_string(envelope_json) + ")";
    webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), bridge_world,
                                        nullptr, nullptr, nullptr, nullptr);
}

}  // namespace platform
