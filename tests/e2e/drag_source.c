// A window at the top-left corner of the screen that offers the files named on its
// command line as a drag of text/uri-list, for the end-to-end drop tests. It says how each
// drag goes on standard output, a word a line, so that a test waits for what happened
// rather than for a time: "began" once the drag holds the pointer, "accepted" when the
// window under the pointer first agrees to take the files, "served" each time the files
// are handed over, and "ended" when the drag is over, dropped or not.
#include <gtk/gtk.h>
#include <stdio.h>

static gchar** uris;
static guint acceptance_watch;

static void say(const char* word) {
    printf("%s\n", word);
    fflush(stdout);
}

// After the drag's start has returned to the main loop, so the pointer is held by then.
static gboolean say_began(gpointer user_data) {
    (void)user_data;
    say("began");
    return G_SOURCE_REMOVE;
}

// GTK tells the source of no answer from the target; the answer sets the drag's action.
static gboolean watch_acceptance(gpointer data) {
    if (gdk_drag_context_get_selected_action(GDK_DRAG_CONTEXT(data)) == 0) return G_SOURCE_CONTINUE;
    acceptance_watch = 0;
    say("accepted");
    return G_SOURCE_REMOVE;
}

static void on_drag_begin(GtkWidget* widget, GdkDragContext* context, gpointer user_data) {
    (void)widget, (void)user_data;
    g_idle_add(say_began, NULL);
    acceptance_watch = g_timeout_add_full(G_PRIORITY_DEFAULT, 10, watch_acceptance, g_object_ref(context),
                                          g_object_unref);
}

static void on_drag_data_get(GtkWidget* widget, GdkDragContext* context, GtkSelectionData* data, guint info,
                             guint time, gpointer user_data) {
    (void)widget, (void)context, (void)info, (void)time, (void)user_data;
    gtk_selection_data_set_uris(data, uris);
    say("served");
}

static void on_drag_end(GtkWidget* widget, GdkDragContext* context, gpointer user_data) {
    (void)widget, (void)context, (void)user_data;
    if (acceptance_watch != 0) {
        g_source_remove(acceptance_watch);
        acceptance_watch = 0;
    }
    say("ended");
}

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    uris = g_new0(gchar*, argc);
    for (int i = 1; i < argc; ++i) uris[i - 1] = g_filename_to_uri(argv[i], NULL, NULL);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "kestro-drag-source");
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_window_set_default_size(GTK_WINDOW(window), 200, 200);
    gtk_window_move(GTK_WINDOW(window), 0, 0);
    GtkWidget* box = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(window), box);
    GtkTargetEntry target = {(gchar*)"text/uri-list", 0, 0};
    gtk_drag_source_set(box, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);
    g_signal_connect(box, "drag-begin", G_CALLBACK(on_drag_begin), NULL);
    g_signal_connect(box, "drag-data-get", G_CALLBACK(on_drag_data_get), NULL);
    g_signal_connect(box, "drag-end", G_CALLBACK(on_drag_end), NULL);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
