#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/permissions.hpp"

namespace platform {

// A glob pattern matched against a whole text, with case: "*" any run of characters,
// "?" one character, "[abc]", "[a-z]" and "[!abc]" one character of (or not of) a set,
// "\" takes the next character literally. With `Separators::Path`, "*" and "?" stop at
// "/" and "**" crosses it, so "$APPDATA/**" reaches every depth below one folder.
class GlobPattern {
public:
    enum class Separators { None, Path };

    // Fails for a set that is never closed or a trailing "\".
    static std::expected<GlobPattern, std::string> parse(std::string_view text,
                                                         Separators separators = Separators::None);
    // The characters of `text` that `parse` would read as syntax, escaped.
    static std::string escape(std::string_view text);

    bool matches(std::string_view text) const;
    const std::string& text() const { return text_; }

private:
    GlobPattern(std::string text, Separators separators) : text_(std::move(text)), separators_(separators) {}
    std::string text_;
    Separators separators_;
};

// One grant of one command key.
struct GrantEntry {
    // Local pages only, or remote pages whose whole address fits `remote_url`.
    std::optional<GlobPattern> remote_url;
    std::vector<GlobPattern> windows;
    std::vector<GlobPattern> webviews;
    std::optional<std::uint64_t> scope_id;
};

// A scope value is a JSON tree; the file-system plugin's are {"path": "<pattern>"}.
using ScopeLists = PermissionAuthority::ScopeLists;

// The grant as the authority reads it, fixed when the program is built.
struct ResolvedGrant {
    std::map<std::string, std::vector<GrantEntry>, std::less<>> allowed;
    std::map<std::string, std::vector<GrantEntry>, std::less<>> denied;
    std::map<std::uint64_t, ScopeLists> command_scopes;
    std::map<std::string, ScopeLists, std::less<>> global_scopes;
    // On: the program's own commands need a grant like any other.
    bool own_commands_need_grant = false;
};

// The authority over one resolved grant. Immutable, so the platform may share it freely.
class ResolvedAuthority final : public PermissionAuthority {
public:
    explicit ResolvedAuthority(ResolvedGrant grant) : grant_(std::move(grant)) {}

    // A key in the denied table is refused whoever calls. An own command passes from a
    // local page when the own-command flag is off; everything else needs at least one
    // matching entry.
    bool allows(const CommandKey& command, const Caller& caller) const override;

    // The allowed entries of `key` that fit the caller: the right kind of origin, and a
    // web view label or window label pattern that matches. Empty for a denied key.
    std::vector<const GrantEntry*> matching_entries(std::string_view key, const Caller& caller) const;

    // The plugin's global scope (empty lists when it has none).
    ScopeLists global_scope(std::string_view plugin) const override;
    const ResolvedGrant& grant() const { return grant_; }

private:
    ResolvedGrant grant_;
};

}  // namespace platform
