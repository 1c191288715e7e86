#include "platform/window.hpp"

#include "common/json_text.hpp"
#include "common/utf8.hpp"
#include "platform/app_impl.hpp"
#include "platform/command_channel.hpp"
#include "platform/native.hpp"
#include "platform/page_scheme.hpp"

namespace platform {

namespace {

// GTK sends drag-leave right before drag-drop; a leave is only real when no drop follows.
constexpr guint leave_grace_ms = 150;

}  // namespace

WindowImpl::~WindowImpl() {
    if (leave_timer != 0) g_source_remove(leave_timer);
}

App& WindowImpl::app() { return *app_impl->self; }

GtkWindow* native_window(Window& window) {
    auto* impl = dynamic_cast<WindowImpl*>(&window);
    return impl != nullptr && impl->window != nullptr ? GTK_WINDOW(impl->window) : nullptr;
}

WebKitWebView* native_web_view(Window& window) {
    auto* impl = dynamic_cast<WindowImpl*>(&window);
    return impl != nullptr ? impl->view : nullptr;
}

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
    if (window.window == nullptr) return;
    // From the press point, so the spot the user took hold of stays under the pointer.
    gtk_window_begin_move_drag(GTK_WINDOW(window.window), window.press.button, window.press.x_root,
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

static bool offers_uri_list(GdkDragContext* context) {
    GdkAtom uri_list = gdk_atom_intern_static_string("text/uri-list");
    for (GList* item = gdk_drag_context_list_targets(context); item != nullptr; item = item->next) {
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
    window->leave_timer = 0;
    if (window->external_drag && !window->drop_pending) {
        window->external_drag = false;
        window->app_impl->deliver_window_event(*window, DragLeave{});
    }
    return G_SOURCE_REMOVE;
}

static void on_drag_leave(GtkWidget* widget, GdkDragContext* context, guint, gpointer data) {
    auto* window = static_cast<WindowImpl*>(data);
    if (!window->external_drag || !is_outside_file_drag(context)) return;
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
    window->drop_pending = true;
    gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
    return TRUE;
}

static void on_drag_data_received(GtkWidget* widget, GdkDragContext* context, gint x, gint y,
                                  GtkSelectionData* selection, guint, guint time, gpointer data) {
    auto* window = static_cast<WindowImpl*>(data);
    if (!window->drop_pending) return;
    g_signal_stop_emission_by_name(widget, "drag-data-received");
    window->drop_pending = false;
    window->external_drag = false;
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
    gtk_drag_finish(context, TRUE, FALSE, time);
    window->app_impl->deliver_window_event(*window, drop);
}

static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* window = static_cast<WindowImpl*>(data);
    window->app_impl->deliver_window_event(*window, CloseRequested{});
    return FALSE;
}

static void on_destroy(GtkWidget*, gpointer data) {
    auto* window = static_cast<WindowImpl*>(data);
    window->app_impl->deliver_window_event(*window, Destroyed{});
    window->app_impl->window_gone(window);
}

static void on_view_close(WebKitWebView*, gpointer data) {
    auto* window = static_cast<WindowImpl*>(data);
    if (window->window != nullptr) gtk_widget_destroy(window->window);
}

static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    // Frames may show anything; the top level only the application's pages. A navigation
    // action does not say which frame it navigates (frames ask with the same request), so
    // the response decision is the first one that tells the main frame apart; a top-level
    // load without a response is caught when it commits (on_load_changed).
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

// The top level committed a document that is not one of the application's pages: one
// that no response brought (about:blank, about:srcdoc), so the response decision never saw
// it. The previous page comes back, from the back-forward cache as it was when it is
// still there; without an application page to go back to, the window's own page loads.
static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    if (event != WEBKIT_LOAD_COMMITTED) return;
    auto* window = static_cast<WindowImpl*>(data);
    if (is_app_page(webkit_web_view_get_uri(view))) {
        window->page_committed = true;
        return;
    }
    WebKitBackForwardListItem* back = webkit_back_forward_list_get_back_item(webkit_web_view_get_back_forward_list(view));
    if (back != nullptr && is_app_page(webkit_back_forward_list_item_get_uri(back))) {
        webkit_web_view_go_back(view);
    } else if (is_app_page(window->start_uri.c_str())) {
        webkit_web_view_load_uri(view, window->start_uri.c_str());
    }
}

void page_document_began(WindowImpl& window) {
    bool loaded = window.page_committed;
    window.page_committed = false;
    // A document that a load brings begins while that load is still going on.
    if (!loaded && window.view != nullptr && !webkit_web_view_is_loading(window.view)) {
        webkit_web_view_reload(window.view);
    }
}

static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

static void describe_drag_payload(const WindowEvent& event, std::string& name, std::string& payload) {
    auto position = [](const Position& p) {
        return "{\"x\":" + nlohmann::json(p.x).dump() + ",\"y\":" + nlohmann::json(p.y).dump() + "}";
    };
    auto paths = [](const std::vector<std::filesystem::path>& list) {
        std::string out = "[";
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (i != 0) out += ",";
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

void App::Impl::deliver_window_event(WindowImpl& window, const WindowEvent& event) {
    for (WindowEventListener& listener : window_listeners) listener(window, event);
    std::string name;
    std::string payload;
    describe_drag_payload(event, name, payload);
    if (!name.empty()) (void)self->emit(name, payload);
}

void App::Impl::create_window(const WindowSettings& settings) {
#ifdef KESTRO_PLANTED_LEAKS
    (void)new char[24];  // never freed: the sanitized run checks that this leak is reported
#endif
    auto owned = std::make_unique<WindowImpl>(this, settings.label);
    WindowImpl* window = owned.get();
    windows.push_back(std::move(owned));

    WebKitUserContentManager* content = command_channel_content(*this, *window);
    window->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context,
                                                "user-content-manager", content, "is-controlled-by-automation",
                                                automation ? TRUE : FALSE, nullptr));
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
    if (settings.x && settings.y) gtk_window_move(top, static_cast<gint>(*settings.x), static_cast<gint>(*settings.y));
    if (settings.maximized) gtk_window_maximize(top);
    if (settings.fullscreen) gtk_window_fullscreen(top);
    if (settings.visible_on_all_workspaces) gtk_window_stick(top);

    GtkWidget* view_widget = GTK_WIDGET(window->view);
    g_signal_connect(view_widget, "button-press-event", G_CALLBACK(on_button_press), window);
    g_signal_connect(view_widget, "button-release-event", G_CALLBACK(on_button_release), window);
    g_signal_connect(view_widget, "motion-notify-event", G_CALLBACK(on_motion), window);
    if (settings.file_drop) {
        g_signal_connect(view_widget, "drag-motion", G_CALLBACK(on_drag_motion), window);
        g_signal_connect(view_widget, "drag-leave", G_CALLBACK(on_drag_leave), window);
        g_signal_connect(view_widget, "drag-drop", G_CALLBACK(on_drag_drop), window);
        g_signal_connect(view_widget, "drag-data-received", G_CALLBACK(on_drag_data_received), window);
    }
    g_signal_connect(window->view, "close", G_CALLBACK(on_view_close), window);
    g_signal_connect(window->view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
    g_signal_connect(window->view, "load-changed", G_CALLBACK(on_load_changed), window);
    g_signal_connect(window->view, "create", G_CALLBACK(on_create), nullptr);
    g_signal_connect(gtk, "delete-event", G_CALLBACK(on_delete), window);
    g_signal_connect(gtk, "destroy", G_CALLBACK(on_destroy), window);

    gtk_container_add(GTK_CONTAINER(gtk), view_widget);
    window->start_uri = app_page_uri(settings.page);
    webkit_web_view_load_uri(window->view, window->start_uri.c_str());
    if (settings.visible) gtk_widget_show_all(gtk);
}

void App::Impl::window_gone(WindowImpl* window) {
    window->window = nullptr;
    window->view = nullptr;
    bool any = false;
    for (auto& w : windows) any = any || w->window != nullptr;
    if (!any && running) gtk_main_quit();
}

}  // namespace platform
