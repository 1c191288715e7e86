#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace server {

// Why a request target is answered without a file.
enum class Refusal : std::uint16_t {
    forbidden = 403,  // it leads out of the apps folder, or into an app's data folder
    not_found = 404,  // it cannot be resolved
};

// Maps a request target onto a file under `root` (the apps folder): cut at the first
// "?" or "#", percent-decoded, leading slashes dropped ("index.html" when nothing is
// left), joined onto `root`, "index.html" appended to a folder, then resolved with links
// followed. The result is the resolved path, which lies inside the resolved `root` but
// not inside any `<root>/<id>/data`: those folders belong to their apps, which reach
// them through the file commands only. A data folder counts where it leads, both that
// of the app whose folder holds the file and that of the app the target names.
std::expected<std::string, Refusal> resolve_request_path(std::string const& root,
                                                         std::string_view target);

// Whether `path` is `base` or lies below it, compared component by component, so that
// "/srv/apps2" does not lie within "/srv/apps".
bool lies_within(std::string_view path, std::string_view base);

}  // namespace server
