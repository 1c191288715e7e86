/*
 * Turns GTK's drag signals on a window's web view into the window's own drag events. The handlers
 * share the window's file_drag record: motion marks the drag active, a leave only starts a timer,
 * and a drop cancels that timer and asks for the file list. The list comes in through a signal of
 * its own, which ends the drag and delivers DragDrop.
 */
#include "platform/file_drops.hpp"

#include <gtk/gtk.h>

#include "platform/window.hpp"

namespace platform {

namespace {

// GTK sends drag-leave right before drag-drop; a leave is only real when no drop follows.
constexpr guint leave_grace_ms = 150;

}  // namespace

OutsideFileDrag::~OutsideFileDrag() {
    // A timer left running would call deliver_held_leave with the address of a window that is
    // gone.
    if (leave_timer != 0) g_source_remove(leave_timer);
}

static void cancel_held_leave(OutsideFileDrag& drag) {
    if (drag.leave_timer != 0) {
        g_source_remove(drag.leave_timer);
        drag.leave_timer = 0;
    }
}

static bool offers_uri_list(GdkDragContext* context) {
    GdkAtom uri_list = gdk_atom_intern_static_string("text/uri-list");
    for (GList* item = gdk_drag_context_list_targets(context); item != nullptr; item = item->next) {
        // Atoms are interned, so equal names share one pointer and need no string comparison.
        if (GDK_POINTER_TO_ATOM(item->data) == uri_list) return true;
    }
    return false;
}

// Drags that start inside the page are WebKit's own business.
static bool is_outside_file_drag(GdkDragContext* context) {
    return gtk_drag_get_source_widget(context) == nullptr && offers_uri_list(context);
}

static gboolean on_drag_motion(GtkWidget*, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
    auto* window = static_cast<WindowImpl*>(data);
    if (!is_outside_file_drag(context)) return FALSE;
    gdk_drag_status(context, GDK_ACTION_COPY, time);
    Position position{static_cast<double>(x), static_cast<double>(y)};
    // Motion within the 150 ms shows that the drag is still here: it goes on as DragOver, without
    // a DragLeave and a second DragEnter.
    cancel_held_leave(window->file_drag);
    if (!window->file_drag.active) {
        window->file_drag.active = true;
        deliver_window_event(*window, DragEnter{{}, position});
    } else {
        deliver_window_event(*window, DragOver{position});
    }
    return TRUE;
}

static gboolean deliver_held_leave(gpointer data) {
    auto* window = static_cast<WindowImpl*>(data);
    // Returning G_SOURCE_REMOVE ends this timer, so its id is cleared first; otherwise a later
    // cancel or the destructor would remove a source that no longer exists.
    window->file_drag.leave_timer = 0;
    if (window->file_drag.active && !window->file_drag.drop_pending) {
        window->file_drag.active = false;
        deliver_window_event(*window, DragLeave{});
    }
    return G_SOURCE_REMOVE;
}

static void on_drag_leave(GtkWidget* widget, GdkDragContext* context, guint, gpointer data) {
    auto* window = static_cast<WindowImpl*>(data);
    if (!window->file_drag.active || !is_outside_file_drag(context)) return;
    g_signal_stop_emission_by_name(widget, "drag-leave");
    if (window->file_drag.leave_timer == 0) {
        window->file_drag.leave_timer = g_timeout_add(leave_grace_ms, deliver_held_leave, window);
    }
}

static gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, gpointer data) {
    auto* window = static_cast<WindowImpl*>(data);
    if (!is_outside_file_drag(context)) return FALSE;
    cancel_held_leave(window->file_drag);
    // Must be set before the request, because on_drag_data_received ignores data while no drop is
    // pending.
    window->file_drag.drop_pending = true;
    gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
    return TRUE;
}

static void on_drag_data_received(GtkWidget* widget, GdkDragContext* context, gint x, gint y,
                                  GtkSelectionData* selection, guint, guint time, gpointer data) {
    auto* window = static_cast<WindowImpl*>(data);
    // Data that no drop here asked for passes on to the view's own handler.
    if (!window->file_drag.drop_pending) return;
    g_signal_stop_emission_by_name(widget, "drag-data-received");
    window->file_drag.drop_pending = false;
    window->file_drag.active = false;
    DragDrop drop;
    drop.position = {static_cast<double>(x), static_cast<double>(y)};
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
    // TRUE reports success to the source; FALSE tells it not to delete its files, as this is a
    // copy.
    gtk_drag_finish(context, TRUE, FALSE, time);
    deliver_window_event(*window, drop);
}

void accept_file_drops(WindowImpl& window) {
    GtkWidget* view = GTK_WIDGET(window.view);
    g_signal_connect(view, "drag-motion", G_CALLBACK(on_drag_motion), &window);
    g_signal_connect(view, "drag-leave", G_CALLBACK(on_drag_leave), &window);
    g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), &window);
    g_signal_connect(view, "drag-data-received", G_CALLBACK(on_drag_data_received), &window);
}

}  // namespace platform
