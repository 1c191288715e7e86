#include "shell/commands.hpp"

#include <array>
#include <utility>

#include "common/json_text.hpp"
#include "fs/listing.hpp"
#include "fs/read_write.hpp"
#include "fs/status.hpp"
#include "importer/app_info.hpp"
#include "importer/import.hpp"
#include "importer/list_apps.hpp"
#include "platform/answer.hpp"
#include "platform/app.hpp"
#include "platform/arguments.hpp"
#include "shell/apps_dir.hpp"

namespace shell {

namespace {

using platform::bytes_argument;
using platform::flag_argument;
using platform::text_argument;

// Each command reads its arguments through one of these, so the first that fails ends
// the call with its text and the action never starts.
struct Call {
    // These members are borrowed, not copied. That holds because run_command makes the Call as a
    // temporary that lives until the command function has returned, so a command must not keep it
    // for later work.
    std::string_view name;
    const nlohmann::json& args;
    const CommandEnvironment& environment;
};

constexpr std::string_view state_missing = "the shell's state was never stored";

// Success carries no value, so the answer is the JSON literal null; an empty string would not be
// valid JSON.
CommandResult null_or_error(const std::expected<void, std::string>& done) {
    if (!done) return std::unexpected(done.error());
    return "null";
}

CommandResult get_server_port(const Call& call) {
    if (call.environment.state == nullptr) return std::unexpected(std::string(state_missing));
    // Decimal digits are already valid JSON, so port 8080 is answered as 8080 without quotes.
    return std::to_string(call.environment.state->server_port);
}

CommandResult get_develop_mode(const Call& call) {
    if (call.environment.state == nullptr) return std::unexpected(std::string(state_missing));
    const auto& mode = call.environment.state->develop_mode;
    return mode ? to_json(*mode) : "null";
}

CommandResult list_apps(const Call& call) {
    // There is no error branch because fs::apps_dir returns a plain path: without an
    // application-data directory the process ends instead of the command failing.
    return importer::to_json(importer::list_apps(fs::apps_dir(call.environment.app)));
}

CommandResult import_zip(const Call& call) {
    // Read before the apps folder is looked up, since that lookup can create the folder; a call
    // with a bad path leaves the disk alone.
    auto path = text_argument(call.name, call.args, "path");
    if (!path) return std::unexpected(path.error());
    auto imported = importer::import(fs::apps_dir(call.environment.app), *path);
    if (!imported) return std::unexpected(imported.error());
    return importer::to_json(*imported);
}

// The nine file commands all start with `appId`, then `path`.
template <class Action>
CommandResult file_command(const Call& call, Action action) {
    // The order decides which failure the page sees: with both arguments missing, the text is the
    // one about appId. The action runs before this returns, so it may capture the Call by
    // reference, but the two strings it is given end with this function.
    auto app_id = text_argument(call.name, call.args, "appId");
    if (!app_id) return std::unexpected(app_id.error());
    auto path = text_argument(call.name, call.args, "path");
    if (!path) return std::unexpected(path.error());
    return action(*app_id, *path);
}

CommandResult fs_read_file(const Call& call) {
    return file_command(call, [&](const std::string& app_id, const std::string& path) -> CommandResult {
        auto bytes = fs::fs_read_file(call.environment.app, app_id, path);
        if (!bytes) return std::unexpected(bytes.error());
        return platform::Answer::byte_list(std::move(*bytes));
    });
}

CommandResult fs_read_text(const Call& call) {
    return file_command(call, [&](const std::string& app_id, const std::string& path) -> CommandResult {
        auto text = fs::fs_read_text(call.environment.app, app_id, path);
        if (!text) return std::unexpected(text.error());
        // The answer has to be JSON, so the text is quoted and escaped here: a"b leaves as "a\"b".
        return common::json_string(*text);
    });
}

CommandResult fs_write_file(const Call& call) {
    return file_command(call, [&](const std::string& app_id, const std::string& path) -> CommandResult {
        // Taken inside the action so that it comes third, after appId and path, and still before
        // the write, so a malformed argument cannot touch the file.
        auto data = bytes_argument(call.name, call.args, "data");
        if (!data) return std::unexpected(data.error());
        return null_or_error(fs::fs_write_file(call.environment.app, app_id, path, *data));
    });
}

CommandResult fs_write_text(const Call& call) {
    return file_command(call, [&](const std::string& app_id, const std::string& path) -> CommandResult {
        // The text's own UTF-8 bytes, exactly as they arrived.
        auto data = text_argument(call.name, call.args, "data");
        if (!data) return std::unexpected(data.error());
        // Shares the byte write with the command above; the two differ only in how the data
        // argument is decoded.
        return null_or_error(fs::fs_write_file(call.environment.app, app_id, path, *data));
    });
}

CommandResult fs_remove(const Call& call) {
    return file_command(call, [&](const std::string& app_id, const std::string& path) -> CommandResult {
        // Settled before the removal starts, so a missing or mistyped flag removes nothing.
        auto recursive = flag_argument(call.name, call.args, "recursive");
        if (!recursive) return std::unexpected(recursive.error());
        return null_or_error(fs::fs_remove(call.environment.app, app_id, path, *recursive));
    });
}

CommandResult fs_exists(const Call& call) {
    return file_command(call, [&](const std::string& app_id, const std::string& path) -> CommandResult {
        auto exists = fs::fs_exists(call.environment.app, app_id, path);
        if (!exists) return std::unexpected(exists.error());
        // A check that could not be made has already left as a failure, so false here is a real
        // answer and not an error in disguise.
        return *exists ? "true" : "false";
    });
}

CommandResult fs_read_dir(const Call& call) {
    return file_command(call, [&](const std::string& app_id, const std::string& path) -> CommandResult {
        auto entries = fs::fs_read_dir(call.environment.app, app_id, path);
        if (!entries) return std::unexpected(entries.error());
        return fs::to_json(*entries);
    });
}

CommandResult fs_mkdir(const Call& call) {
    return file_command(call, [&](const std::string& app_id, const std::string& path) -> CommandResult {
        auto recursive = flag_argument(call.name, call.args, "recursive");
        if (!recursive) return std::unexpected(recursive.error());
        return null_or_error(fs::fs_mkdir(call.environment.app, app_id, path, *recursive));
    });
}

CommandResult fs_stat(const Call& call) {
    return file_command(call, [&](const std::string& app_id, const std::string& path) -> CommandResult {
        auto stat = fs::fs_stat(call.environment.app, app_id, path);
        if (!stat) return std::unexpected(stat.error());
        // Two layers are unwrapped: the outer one holds a failure text, while an empty inner one
        // is a success answered with null.
        return *stat ? fs::to_json(**stat) : "null";
    });
}

using CommandFunction = CommandResult (*)(const Call&);

// The count must match the entries. A fourteenth entry does not compile until 13 is raised, but a
// count that is too high does compile: the spare slots get an empty name and a null function, and
// an empty command name would then match one and call through null.
constexpr std::array<std::pair<std::string_view, CommandFunction>, 13> commands = {{
    {"get_server_port", get_server_port},
    {"get_develop_mode", get_develop_mode},
    {"list_apps", list_apps},
    {"import_zip", import_zip},
    {"fs_read_file", fs_read_file},
    {"fs_read_text", fs_read_text},
    {"fs_write_file", fs_write_file},
    {"fs_write_text", fs_write_text},
    {"fs_remove", fs_remove},
    {"fs_exists", fs_exists},
    {"fs_read_dir", fs_read_dir},
    {"fs_mkdir", fs_mkdir},
    {"fs_stat", fs_stat},
}};

}  // namespace

std::optional<CommandResult> run_command(std::string_view name, const nlohmann::json& args,
                                         const CommandEnvironment& environment) {
    // Names are compared exactly, including case, and the first match wins.
    for (const auto& [command, function] : commands) {
        if (command == name) return function(Call{name, args, environment});
    }
    // An empty optional means the name is unknown, which differs from a result holding a failure
    // text; dispatch_command needs the two kept apart.
    return std::nullopt;
}

bool dispatch_command(platform::Invocation& call) {
#ifdef KESTRO_PLANTED_LEAKS
    (void)new char[40];  // never freed: the sanitized run checks that this leak is reported
#endif
    AppDataOf app(call.app);
    return platform::answer(call.reply,
                            run_command(call.command, call.args, CommandEnvironment{call.app.state<AppState>(), app}));
}

}  // namespace shell
