#pragma once

// Toolkit handles behind the platform's own types, for the platform's plugins only.
#include <gtk/gtk.h>

#include "platform/app.hpp"

namespace platform {

GtkWindow* native_window(Window& window);

}  // namespace platform
