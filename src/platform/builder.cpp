#include "platform/builder.hpp"

#include <gtk/gtk.h>

#include "platform/app_impl.hpp"
#include "platform/automation.hpp"
#include "platform/page_scheme.hpp"
#include "platform/process_args.hpp"

namespace platform {

namespace {

std::string describe(GError* error) {
    std::string text = error != nullptr && error->message != nullptr ? error->message : "unknown error";
    if (error != nullptr) g_error_free(error);
    return text;
}

}  // namespace

Builder& Builder::plugin(Plugin plugin) {
    plugins_.push_back(std::move(plugin));
    return *this;
}
Builder& Builder::setup(SetupStep step) {
    setup_ = std::move(step);
    return *this;
}
Builder& Builder::on_window_event(WindowEventListener listener) {
    window_listeners_.push_back(std::move(listener));
    return *this;
}
Builder& Builder::invoke_handler(CommandHandler handler) {
    handler_ = std::move(handler);
    return *this;
}

std::expected<std::unique_ptr<App>, std::string> Builder::build(AppContext context) {
    GError* error = nullptr;
    if (!gtk_init_with_args(nullptr, nullptr, nullptr, nullptr, nullptr, &error)) {
        return std::unexpected("cannot open the display: " + describe(error));
    }
    auto impl = std::make_unique<App::Impl>();
    impl->context = std::move(context);
    impl->plugins = std::move(plugins_);
    impl->setup = std::move(setup_);
    impl->window_listeners = std::move(window_listeners_);
    impl->handler = std::move(handler_);
    impl->automation = automation_requested(process_arguments());

    impl->web_context = webkit_web_context_get_default();
    register_page_scheme(impl->web_context, impl->context);
    if (impl->automation) allow_automation(*impl);
    if (const auto& icon = impl->context.default_window_icon; icon && !icon->rgba.empty()) {
        GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(icon->rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                     static_cast<int>(icon->width), static_cast<int>(icon->height),
                                                     static_cast<int>(icon->width * 4), nullptr, nullptr);
        gtk_window_set_default_icon(pixbuf);
        g_object_unref(pixbuf);
    }
    auto app = std::unique_ptr<App>(new App(std::move(impl)));
    app->impl_->self = app.get();
    for (Plugin& plugin : app->impl_->plugins) {
        if (plugin.initialise) plugin.initialise(*app);
    }
    return app;
}

}  // namespace platform
