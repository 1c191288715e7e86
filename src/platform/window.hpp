#pragma once

// A window of the application: its GTK window and web view, the pointer press that a
// window move starts from, and the file drags from other programs.
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "platform/app.hpp"
#include "platform/call_envelope.hpp"

namespace platform {

struct WindowImpl final : Window {
    App::Impl* app_impl;
    std::string label_;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    std::string start_uri;  // the page the window opened with
    // A load of an application page committed in the top frame and its document has not
    // begun yet.
    bool page_committed = false;
    // Byte lists that the page sent ahead of their calls; a new document drops them.
    IncomingBytes incoming_bytes;
    // The latest button press in the web view, for starting a window move.
    struct {
        gint button = 0;
        gint x_root = 0;
        gint y_root = 0;
        bool held = false;          // not released yet
        bool moved = false;         // the pointer went past the drag threshold while held
        guint32 moved_time = 0;
        bool move_pending = false;  // the window moves once the pointer goes past it
    } press;
    bool external_drag = false;
    bool drop_pending = false;
    guint leave_timer = 0;

    WindowImpl(App::Impl* impl, std::string label) : app_impl(impl), label_(std::move(label)) {}
    ~WindowImpl() override;
    const std::string& label() const override { return label_; }
    App& app() override;
};

// Moves the window with the pointer, from the press that is held now, once the pointer
// goes past the drag threshold: a press that ends without moving is left to the page, so
// a double press reaches it whole. False when the window has seen no press at all.
bool start_window_move(WindowImpl& window);

// A document of an application page began in the top frame (the bridge says so as it
// starts). One that no load brought is the result of a javascript: address, which WebKit
// runs without asking the program and which replaced the page: the page loads anew.
void page_document_began(WindowImpl& window);

}  // namespace platform
