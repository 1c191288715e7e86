/*
 * Shows the desktop's file or folder chooser for a page and answers the call once the user
 * responds. Opening moves the reply into a heap state that the response handler later takes over,
 * so the command returns while the dialog is still up. Accepted paths go back to the page and also
 * into the app's picked paths, from which later file-system calls build their scope. The App must
 * outlive an open dialog, because the handler reaches it through a plain pointer.
 */
#include <memory>

#include "common/utf8.hpp"

#include "platform/native.hpp"

namespace platform {

namespace {

// Belongs to open() until the release there, then to on_response, which frees it.
struct OpenDialog {
    App* app = nullptr;
    GtkFileChooserNative* chooser = nullptr;
    bool multiple = false;
    Reply reply;
};

void on_response(GtkNativeDialog* native, gint response, gpointer data) {
    std::unique_ptr<OpenDialog> dialog(static_cast<OpenDialog*>(data));
    nlohmann::json result;  // null: cancelled
    if (response == GTK_RESPONSE_ACCEPT) {
        nlohmann::json paths = nlohmann::json::array();
        GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(native));
        for (GSList* item = files; item != nullptr; item = item->next) {
            // The scope keeps the exact file-name bytes, while the page gets a UTF-8 form that may
            // differ from them.
            picked_paths(*dialog->app).emplace_back(static_cast<const char*>(item->data));
            paths.push_back(common::lossy_utf8(static_cast<const char*>(item->data)));
            g_free(item->data);
        }
        g_slist_free(files);
        // With multiple set an accepted choice is an array, even for one file; otherwise it is a
        // single string.
        if (dialog->multiple) {
            result = std::move(paths);
        } else if (!paths.empty()) {
            result = paths.front();
        }
    }
    // The replace handler keeps dump from throwing on invalid UTF-8 inside a GTK callback.
    dialog->reply.resolve(result.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    g_object_unref(native);
}

// "dialog|open" {options: {title, multiple, directory, filters: [{name, extensions}]}}.
bool open(Invocation& call) {
    nlohmann::json options = call.args.value("options", nlohmann::json::object());
    // value() throws on anything but an object, so null or a string here becomes empty options.
    if (!options.is_object()) options = nlohmann::json::object();
    bool directory = options.value("directory", false);
    auto dialog = std::make_unique<OpenDialog>(OpenDialog{&call.app, nullptr, options.value("multiple", false),
                                                          std::move(call.reply)});
    std::string title = options.contains("title") && options["title"].is_string() ? options["title"].get<std::string>()
                        : directory                                               ? "Open Folder"
                                                                                  : "Open File";
    Window* parent = call.app.window(call.caller.window_label);
    dialog->chooser = gtk_file_chooser_native_new(
        title.c_str(), parent != nullptr ? native_window(*parent) : nullptr,
        directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, "_Open", "_Cancel");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog->chooser);
    gtk_file_chooser_set_select_multiple(chooser, dialog->multiple);
    if (options.contains("filters") && options["filters"].is_array()) {
        for (const nlohmann::json& filter : options["filters"]) {
            if (!filter.is_object()) continue;
            GtkFileFilter* gtk_filter = gtk_file_filter_new();
            gtk_file_filter_set_name(gtk_filter, filter.value("name", std::string()).c_str());
            for (const nlohmann::json& extension : filter.value("extensions", nlohmann::json::array())) {
                if (!extension.is_string()) continue;
                // Patterns are case-sensitive; offer every letter case of the extension.
                std::string pattern = "*.";
                // For example "mp3" becomes "*.[mM][pP]3".
                for (char c : extension.get<std::string>()) {
                    if (g_ascii_isalpha(c)) {
                        pattern += '[';
                        pattern += g_ascii_tolower(c);
                        pattern += g_ascii_toupper(c);
                        pattern += ']';
                    } else {
                        pattern += c;
                    }
                }
                gtk_file_filter_add_pattern(gtk_filter, pattern.c_str());
            }
            // The chooser takes over the filter's floating reference, so nothing is released here.
            gtk_file_chooser_add_filter(chooser, gtk_filter);
        }
    }
    // From here the handler owns the state. It is connected before the dialog is shown, so no
    // response can be missed.
    OpenDialog* raw = dialog.release();
    g_signal_connect(raw->chooser, "response", G_CALLBACK(on_response), raw);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(raw->chooser));
    return true;
}

}  // namespace

Plugin dialog_plugin() {
    return Plugin{"dialog",
                  [](Invocation& call) {
                      if (call.command == "open") return open(call);
                      return false;
                  },
                  {}};
}

}  // namespace platform
