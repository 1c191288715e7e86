/*
 * Serves the application's pages to WebKit from the asset table under the platform's own URI
 * scheme. app_page_uri builds the address a window opens, and register_page_scheme makes
 * serve_app_page answer the requests for that scheme.
 */
#include "platform/page_scheme.hpp"

#include <libsoup/soup.h>

#include "platform/asset_table.hpp"

namespace platform {

std::string app_page_uri(const WindowPage& page) {
    if (page.kind == WindowPage::Kind::External) return page.value;
    std::string uri = std::string(app_scheme) + "://" + app_host;
    // "index.html" gains the slash that separates it from the host; "/index.html" already has it.
    if (!page.value.starts_with('/')) uri += '/';
    return uri + page.value;
}

static void serve_app_page(WebKitURISchemeRequest* request, gpointer data) {
    const auto* context = static_cast<const AppContext*>(data);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    AssetResponse answer;
    if (context->assets) {
        answer = serve_asset(*context->assets, uri != nullptr ? uri : "");
    } else {
        answer = {500, "text/plain", "the application has no asset table"};
    }
    gsize size = answer.body.size();
    // g_bytes_new copies the body, so the stream does not depend on the local answer, which dies
    // when this function returns.
    GBytes* bytes = g_bytes_new(answer.body.data(), size);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    // The stream keeps its own reference to the bytes.
    g_bytes_unref(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), nullptr);
    webkit_uri_scheme_response_set_content_type(response, answer.content_type.c_str());
    // Without headers of its own the answer's type is invisible to fetch() in the page.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_replace(headers, "Content-Type", answer.content_type.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

void register_page_scheme(WebKitWebContext* web_context, const AppContext& context) {
    // The web context keeps the bare address of `context` and gets no destroy function, so
    // `context` must outlive every request for the scheme.
    webkit_web_context_register_uri_scheme(web_context, app_scheme, serve_app_page,
                                           const_cast<AppContext*>(&context), nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
    webkit_security_manager_register_uri_scheme_as_secure(security, app_scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, app_scheme);
}

}  // namespace platform
