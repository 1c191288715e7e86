#pragma once

// A window of the application: its GTK window and web view, made from its settings, and
// the events it reports. Each concept of the window keeps its state here and its
// contract in a header of its own: the move from the drag region (window_move.hpp),
// file drags from outside (file_drops.hpp) and the guard of the top level
// (top_level_guard.hpp). The close command and the window manager ask the window to
// close (CloseRequested), then it goes (Destroyed); a page's window.close() destroys it
// at once. Once the last window is gone the event loop ends. When the web process ends
// (a crash, a kill, its memory limit), the window's page loads again from its start
// address, once: one that ends again within seconds is left ended.
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "platform/app.hpp"
#include "platform/call_envelope.hpp"
#include "platform/file_drops.hpp"
#include "platform/top_level_guard.hpp"
#include "platform/window_move.hpp"

namespace platform {

struct WindowImpl final : Window {
    App::Impl* app_impl;
    std::string label_;
    GtkWidget* toplevel = nullptr;  // the GTK window
    WebKitWebView* view = nullptr;
    TopLevelPage top_level;
    PointerPress press;
    OutsideFileDrag file_drag;
    // Byte lists that the page sent ahead of their calls; a new document drops them.
    IncomingBytes incoming_bytes;
    // When the page last loaded again after its web process ended (monotonic µs), or 0.
    gint64 restarted_at = 0;

    WindowImpl(App::Impl* impl, std::string label) : app_impl(impl), label_(std::move(label)) {}
    const std::string& label() const override { return label_; }
    App& app() override;
};

// Creates a window of `app` from its settings and loads its page.
void create_window(App::Impl& app, const WindowSettings& settings);

// Hands `event` to the application's window-event listeners, then to the pages as the
// notification they hear of it, if any (window_event.hpp).
void deliver_window_event(WindowImpl& window, const WindowEvent& event);

}  // namespace platform
