#include "platform/window_move.hpp"

#include <gtk/gtk.h>

#include "platform/window.hpp"

namespace platform {

static gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* window = static_cast<WindowImpl*>(data);
    if (event->type == GDK_BUTTON_PRESS) {
        window->press = {};
        window->press.button = static_cast<gint>(event->button);
        window->press.x_root = static_cast<gint>(event->x_root);
        window->press.y_root = static_cast<gint>(event->y_root);
        window->press.held = true;
    }
    return FALSE;  // WebKit still gets the press
}

static gboolean on_button_release(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* window = static_cast<WindowImpl*>(data);
    if (static_cast<gint>(event->button) == window->press.button) {
        window->press.held = false;
        window->press.move_pending = false;
    }
    return FALSE;
}

static void begin_move(WindowImpl& window, guint32 time) {
    window.press.move_pending = false;
    window.press.held = false;  // the window manager has the rest of this press
    if (window.toplevel == nullptr) return;
    // From the press point, so the spot the user took hold of stays under the pointer.
    gtk_window_begin_move_drag(GTK_WINDOW(window.toplevel), window.press.button, window.press.x_root,
                               window.press.y_root, time);
}

static gboolean on_motion(GtkWidget* widget, GdkEventMotion* event, gpointer data) {
    auto* window = static_cast<WindowImpl*>(data);
    if (!window->press.held || window->press.moved) return FALSE;
    if (!gtk_drag_check_threshold(widget, window->press.x_root, window->press.y_root,
                                  static_cast<gint>(event->x_root), static_cast<gint>(event->y_root))) {
        return FALSE;
    }
    window->press.moved = true;
    window->press.moved_time = event->time;
    if (window->press.move_pending) begin_move(*window, event->time);
    return FALSE;
}

void follow_pointer_for_moves(WindowImpl& window) {
    GtkWidget* view = GTK_WIDGET(window.view);
    g_signal_connect(view, "button-press-event", G_CALLBACK(on_button_press), &window);
    g_signal_connect(view, "button-release-event", G_CALLBACK(on_button_release), &window);
    g_signal_connect(view, "motion-notify-event", G_CALLBACK(on_motion), &window);
}

bool start_window_move(WindowImpl& window) {
    if (window.press.button == 0) return false;
    if (!window.press.held) return true;  // a click, over before the page asked
    if (window.press.moved) {
        // The pointer went past the threshold before the page's call arrived.
        begin_move(window, window.press.moved_time);
    } else {
        window.press.move_pending = true;
    }
    return true;
}

}  // namespace platform
