#include "platform/top_level_guard.hpp"

#include <string_view>

#include "platform/page_scheme.hpp"
#include "platform/window.hpp"

namespace platform {

bool is_app_page(const char* uri) {
    if (uri == nullptr) return false;
    std::string_view text(uri);
    std::string prefix = std::string(app_scheme) + "://" + app_host;
    return text.starts_with(prefix) && (text.size() == prefix.size() || text[prefix.size()] == '/');
}

static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    // The response decision is the first one that tells the main frame apart: the top
    // level takes only program pages, and a frame none, since a program page in a frame
    // would share the top's origin and so reach its script interface.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
        if (webkit_response_policy_decision_is_main_frame_main_resource(response) != is_app_page(uri)) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
    }
    return FALSE;
}

// A commit of a document that is not one of the application's pages is one that no
// response brought, so the response decision never saw it.
static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    if (event != WEBKIT_LOAD_COMMITTED) return;
    auto* window = static_cast<WindowImpl*>(data);
    if (is_app_page(webkit_web_view_get_uri(view))) {
        window->top_level.page_committed = true;
        return;
    }
    WebKitBackForwardListItem* back = webkit_back_forward_list_get_back_item(webkit_web_view_get_back_forward_list(view));
    if (back != nullptr && is_app_page(webkit_back_forward_list_item_get_uri(back))) {
        webkit_web_view_go_back(view);
    } else if (is_app_page(window->top_level.start_uri.c_str())) {
        webkit_web_view_load_uri(view, window->top_level.start_uri.c_str());
    }
}

static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

static void on_document_began(WebKitUserContentManager*, gpointer, gpointer data) {
    auto& window = *static_cast<WindowImpl*>(data);
    bool loaded = window.top_level.page_committed;
    window.top_level.page_committed = false;
    // A document that a load brings begins while that load is still going on.
    if (!loaded && window.view != nullptr && !webkit_web_view_is_loading(window.view)) {
        webkit_web_view_reload(window.view);
    }
}

void guard_top_level(WindowImpl& window) {
    g_signal_connect(window.view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
    g_signal_connect(window.view, "load-changed", G_CALLBACK(on_load_changed), &window);
    g_signal_connect(window.view, "create", G_CALLBACK(on_create), nullptr);
}

void hear_document_starts(WebKitUserContentManager* content, const char* bridge_world, WindowImpl& window) {
    webkit_user_content_manager_register_script_message_handler_in_world(content, document_channel_name, bridge_world);
    g_signal_connect(content, (std::string("script-message-received::") + document_channel_name).c_str(),
                     G_CALLBACK(on_document_began), &window);
}

}  // namespace platform
