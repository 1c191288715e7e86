#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace fs {

// What the file commands need of the application: where its per-user data lives. The
// shell implements it over its application handle; tests point it at a scratch folder.
class AppDataSource {
public:
    virtual ~AppDataSource() = default;
    // The application-data directory, or a description of why there is none.
    virtual std::expected<std::string, std::string> app_data_dir() const = 0;
};

// The per-user application-data directory of `app_identifier`: the user's data directory
// (XDG_DATA_HOME when it is set and absolute, else ".local/share" under HOME when that is
// set and not empty, else under the home directory of the user database's entry for the
// current user) joined with the identifier. Fails when no home directory can be found.
std::expected<std::string, std::string> user_app_data_dir(std::string_view app_identifier);

// The default source: user_app_data_dir of one application identifier, looked up afresh
// on every call.
class UserAppDataSource final : public AppDataSource {
public:
    explicit UserAppDataSource(std::string app_identifier);
    std::expected<std::string, std::string> app_data_dir() const override;

private:
    std::string app_identifier_;
};

// The apps folder: the application-data directory joined with "apps", created with its
// parents when missing (a failure to create is left for the caller's own operation to
// meet). Without an application-data directory the process cannot go on: the message
// "no app data directory available: <description>" goes to standard error and the
// process exits with status 101.
std::string apps_dir(AppDataSource const& app);

// The first step of every file command: accepts `app_id` only as one plain folder name,
// creates the app's data folder (apps folder, app id, "data") with its parents, and
// confines `path` to it (resolve_scoped_path). Returns the command's target path or the
// command's failure text.
std::expected<std::string, std::string> scoped_target(AppDataSource const& app, std::string_view app_id,
                                                      std::string_view path);

}  // namespace fs
