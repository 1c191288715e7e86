/*
 * Builds an application window as a GTK toplevel around a WebKit view and follows it until it is
 * destroyed. create_window puts a WindowImpl in the application's list, connects signal handlers
 * that carry a raw pointer to it, then loads the start page. Closing goes from the delete signal
 * to the destroy signal, and both report through deliver_window_event, which calls the native
 * listeners before it emits to the pages. A null toplevel marks a window that is gone.
 */
#include "platform/window.hpp"

#include <cstdio>

#include "platform/app_impl.hpp"
#include "platform/command_channel.hpp"
#include "platform/native.hpp"
#include "platform/page_scheme.hpp"

namespace platform {

App& WindowImpl::app() { return *app_impl->self; }

// Null for a Window that is not a WindowImpl, and also once window_gone has cleared the pointer,
// so callers must expect both.
GtkWindow* native_window(Window& window) {
    auto* impl = dynamic_cast<WindowImpl*>(&window);
    return impl != nullptr && impl->toplevel != nullptr ? GTK_WINDOW(impl->toplevel) : nullptr;
}

WebKitWebView* native_web_view(Window& window) {
    auto* impl = dynamic_cast<WindowImpl*>(&window);
    return impl != nullptr ? impl->view : nullptr;
}

void deliver_window_event(WindowImpl& window, const WindowEvent& event) {
    for (WindowEventListener& listener : window.app_impl->window_listeners) listener(window, event);
    if (auto page = page_event(event)) (void)window.app_impl->self->emit(page->name, page->payload_json);
}

// Leaves the entry in the list and only nulls its pointers. With two windows, destroying the first
// finds the other's toplevel still set and the loop goes on; destroying the second finds none and
// quits. gtk_main_quit is valid only inside a running main loop, hence the `running` test.
static void window_gone(WindowImpl& window) {
    window.toplevel = nullptr;
    window.view = nullptr;
    bool any = false;
    for (auto& w : window.app_impl->windows) any = any || w->toplevel != nullptr;
    if (!any && window.app_impl->running) gtk_main_quit();
}

static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    deliver_window_event(*static_cast<WindowImpl*>(data), CloseRequested{});
    // FALSE lets GTK's default handling go on to destroy the window, which brings on_destroy;
    // listeners have no way to veto the close here.
    return FALSE;
}

static void on_destroy(GtkWidget*, gpointer data) {
    auto* window = static_cast<WindowImpl*>(data);
    // Reported before window_gone clears the pointers, so native_window still returns the toplevel
    // to a listener handling this event.
    deliver_window_event(*window, Destroyed{});
    window_gone(*window);
}

static void on_view_close(WebKitWebView*, gpointer data) {
    auto* window = static_cast<WindowImpl*>(data);
    // Destroying the widget directly emits "destroy" without "delete-event", so listeners get
    // Destroyed but no CloseRequested.
    if (window->toplevel != nullptr) gtk_widget_destroy(window->toplevel);
}

// What WebKit says of why a web process ended.
static const char* termination_reason(WebKitWebProcessTerminationReason reason) {
    switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED: return "it crashed or was killed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: return "it went past its memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API: return "the program ended it";
    }
    return "for a reason WebKit does not name";
}

// A web process that ends leaves the window with its last picture and nothing in it that
// answers, its own close button included: the window's page loads again, from its start
// address, so not the page that was open. One that ends again soon after is left ended,
// so that a page that brings its process down at once does not run in a loop.
static void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
    constexpr gint64 too_soon_us = 5 * G_USEC_PER_SEC;
    auto* window = static_cast<WindowImpl*>(data);
    gint64 now = g_get_monotonic_time();
    // Measured from the last reload, with 0 meaning there was none. After a reload at 100 s, an
    // end at 103 s is left alone, while one at 106 s loads the page again and restarts the
    // interval.
    bool again = window->restarted_at != 0 && now - window->restarted_at < too_soon_us;
    std::fprintf(stderr, "the window's web process ended: %s; %s\n", termination_reason(reason),
                 again ? "it ended again right after its page was loaded again, which is not done twice"
                       : "its page loads again");
    if (again) return;
    window->restarted_at = now;
    webkit_web_view_load_uri(view, window->top_level.start_uri.c_str());
}

static void apply_settings(GtkWindow* top, const WindowSettings& settings) {
    gtk_window_set_title(top, settings.title.c_str());
    gtk_window_set_default_size(top, static_cast<gint>(settings.width), static_cast<gint>(settings.height));
    GdkGeometry geometry{};
    int hints = 0;
    // The hint bits tell GTK which geometry fields to read, so one given side needs a harmless
    // value for the other: 0 for a minimum, G_MAXSHORT for a maximum. A max_width of 800 alone
    // gives 800 by 32767.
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
    // Takes effect only when both coordinates are set; a lone x or y is ignored.
    if (settings.x && settings.y) gtk_window_move(top, static_cast<gint>(*settings.x), static_cast<gint>(*settings.y));
    if (settings.maximized) gtk_window_maximize(top);
    if (settings.fullscreen) gtk_window_fullscreen(top);
    if (settings.visible_on_all_workspaces) gtk_window_stick(top);
}

void create_window(App::Impl& app, const WindowSettings& settings) {
#ifdef KESTRO_PLANTED_LEAKS
    (void)new char[24];  // never freed: the sanitized run checks that this leak is reported
#endif
    auto owned = std::make_unique<WindowImpl>(&app, settings.label);
    // The list owns the object through a unique_ptr, so this address stays valid for the signal
    // handlers even when the list grows.
    WindowImpl* window = owned.get();
    app.windows.push_back(std::move(owned));

    WebKitUserContentManager* content = command_channel_content(app, *window);
    // The context, content manager and automation flag can be set only while the view is
    // constructed, so the content manager has to exist first.
    window->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app.web_context,
                                                "user-content-manager", content, "is-controlled-by-automation",
                                                app.automation ? TRUE : FALSE, nullptr));
    // The view holds its own reference by now; this drops the local one.
    g_object_unref(content);
    WebKitSettings* view_settings = webkit_web_view_get_settings(window->view);
    webkit_settings_set_enable_developer_extras(view_settings, settings.devtools.value_or(false));
    if (settings.user_agent) webkit_settings_set_user_agent(view_settings, settings.user_agent->c_str());

    GtkWidget* gtk = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    window->toplevel = gtk;
    apply_settings(GTK_WINDOW(gtk), settings);

    follow_pointer_for_moves(*window);
    if (settings.file_drop) accept_file_drops(*window);
    // Connected before the first load below, so that load passes through the guard too.
    guard_top_level(*window);
    g_signal_connect(window->view, "close", G_CALLBACK(on_view_close), window);
    g_signal_connect(window->view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), window);
    g_signal_connect(gtk, "delete-event", G_CALLBACK(on_delete), window);
    g_signal_connect(gtk, "destroy", G_CALLBACK(on_destroy), window);

    gtk_container_add(GTK_CONTAINER(gtk), GTK_WIDGET(window->view));
    // Stored before loading, because the guard's fallback and the reload after a web process ends
    // both read it.
    window->top_level.start_uri = app_page_uri(settings.page);
    webkit_web_view_load_uri(window->view, window->top_level.start_uri.c_str());
    // A window that is not visible has still started loading its page.
    if (settings.visible) gtk_widget_show_all(gtk);
}

}  // namespace platform
