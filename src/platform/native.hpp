#pragma once

// Toolkit handles behind the platform's own types, for the platform's plugins only.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "platform/app.hpp"

namespace platform {

GtkWindow* native_window(Window& window);
WebKitWebView* native_web_view(Window& window);

}  // namespace platform
