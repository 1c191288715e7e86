#include "platform/command_channel.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "common/json_text.hpp"
#include "common/utf8.hpp"
#include "platform/call_envelope.hpp"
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
// The pieces of byte lists that go ahead of their calls.
constexpr const char* bytes_channel_name = "kestro-bytes";

}  // namespace

// A string value of `text`, made from its bytes: no length scan, and a NUL in the text
// stays in it.
static JSCValue* string_value(JSCContext* js, std::string text) {
    auto* held = new std::string(std::move(text));
    GBytes* bytes = g_bytes_new_with_free_func(held->data(), held->size(),
                                               [](gpointer data) { delete static_cast<std::string*>(data); }, held);
    JSCValue* value = jsc_value_new_string_from_bytes(js, bytes);
    g_bytes_unref(bytes);
    return value;
}

// A byte-list answer on its way: its pieces go to the bridge one at a time, each once the
// page has taken the one before (sent at once, they would all wait in the channel's
// queues, as large as one text of the whole list), and then the answer.
struct AnswerPieces {
    WebKitWebView* view;
    std::uint64_t id;
    std::string bytes;
    std::size_t offset = 0;
    std::function<void(bool taken)> finish;  // answers the call
};

static void send_next_piece(AnswerPieces* pieces);

static void on_piece_taken(GObject* view, GAsyncResult* result, gpointer data) {
    auto* pieces = static_cast<AnswerPieces*>(data);
    GError* error = nullptr;
    if (JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error)) {
        g_object_unref(value);
    }
    bool failed = error != nullptr;
    g_clear_error(&error);
    if (failed || pieces->offset >= pieces->bytes.size()) {
        pieces->finish(!failed);
        g_object_unref(pieces->view);
        delete pieces;
        return;
    }
    send_next_piece(pieces);
}

static void send_next_piece(AnswerPieces* pieces) {
    static constexpr std::string_view deliver = "window.__kestroBytes(piece)";
    std::string piece = answer_piece(pieces->id, pieces->bytes, pieces->offset);
    pieces->offset += byte_piece_size;
    GVariantDict dict;
    g_variant_dict_init(&dict, nullptr);
    g_variant_dict_insert_value(&dict, "piece", g_variant_new_string(piece.c_str()));
    // The call only borrows the arguments.
    GVariant* arguments = g_variant_ref_sink(g_variant_dict_end(&dict));
    webkit_web_view_call_async_javascript_function(pieces->view, deliver.data(), static_cast<gssize>(deliver.size()),
                                                   arguments, bridge_world, nullptr, nullptr, on_piece_taken, pieces);
    g_variant_unref(arguments);
}

static bool handle_platform(App::Impl& app, const CommandKey& key, Invocation& call);

static void dispatch(App::Impl& app, WindowImpl& window, JSCValue* message, WebKitScriptMessageReply* reply) {
    std::expected<ChannelCall, std::string> read = std::unexpected("malformed command call");
    if (jsc_value_is_string(message)) {
        GBytes* text = jsc_value_to_string_as_bytes(message);
        gsize size = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(text, &size));
        read = read_call(std::string_view(data != nullptr ? data : "", size), window.incoming_bytes);
        g_bytes_unref(text);
    }

    webkit_script_message_reply_ref(reply);
    JSCContext* js = jsc_value_get_context(message);
    g_object_ref(js);
    std::optional<std::uint64_t> id = read ? read->id : std::nullopt;
    // Returns `value` as the call's answer.
    auto give = [reply, js](JSCValue* value) {
        webkit_script_message_reply_return_value(reply, value);
        g_object_unref(value);
        webkit_script_message_reply_unref(reply);
        g_object_unref(js);
    };
    // A failure travels as a value too: an error message is a C string, which would cut
    // the text at a NUL that the page's own argument put there.
    auto failure = [js](std::string_view message) {
        JSCValue* text = string_value(js, common::lossy_utf8(message));
        JSCValue* value = jsc_value_new_object(js, nullptr, nullptr);
        jsc_value_object_set_property(value, "failure", text);
        g_object_unref(text);
        return value;
    };
    Reply answer([give, failure, js, id, view = &window.view](std::expected<Answer, std::string> outcome) {
        if (!outcome) {
            give(failure(outcome.error()));
        } else if (outcome->form == Answer::Form::byte_list && id && *view != nullptr && !outcome->text.empty()) {
            // The pieces first, then the list's length as the answer.
            double length = static_cast<double>(outcome->text.size());
            auto finish = [give, failure, js, length](bool taken) {
                if (!taken) {
                    give(failure("the page went away before the answer reached it"));
                    return;
                }
                JSCValue* value = jsc_value_new_object(js, nullptr, nullptr);
                JSCValue* bytes = jsc_value_new_number(js, length);
                jsc_value_object_set_property(value, "bytes", bytes);
                g_object_unref(bytes);
                give(value);
            };
            send_next_piece(new AnswerPieces{WEBKIT_WEB_VIEW(g_object_ref(*view)), *id, std::move(outcome->text), 0,
                                             std::move(finish)});
        } else {
            give(string_value(js, outcome->json()));
        }
    });

    if (!read) {
        answer.reject(std::move(read.error()));
        return;
    }
    std::string command = std::move(read->command);
    nlohmann::json args = std::move(read->args);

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

static void on_byte_piece(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    JSCValue* piece = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_string(piece)) return;
    GBytes* text = jsc_value_to_string_as_bytes(piece);
    gsize size = 0;
    const auto* bytes = static_cast<const char*>(g_bytes_get_data(text, &size));
    (void)static_cast<WindowImpl*>(data)->incoming_bytes.add(std::string_view(bytes != nullptr ? bytes : "", size));
    g_bytes_unref(text);
}

// A new document counts its calls anew, so byte lists that an earlier one left behind
// must not meet a call of the same id.
static void on_document_began(WebKitUserContentManager*, gpointer, gpointer data) {
    static_cast<WindowImpl*>(data)->incoming_bytes.clear();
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
    webkit_user_content_manager_register_script_message_handler_in_world(content, bytes_channel_name, bridge_world);
    g_signal_connect(content, (std::string("script-message-received::") + bytes_channel_name).c_str(),
                     G_CALLBACK(on_byte_piece), &window);
    hear_document_starts(content, bridge_world, window);
    g_signal_connect(content, (std::string("script-message-received::") + document_channel_name).c_str(),
                     G_CALLBACK(on_document_began), &window);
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
