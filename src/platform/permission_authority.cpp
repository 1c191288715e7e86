/*
 * Decides whether a caller may run a command by matching its page address and labels against the
 * glob patterns of a grant. Patterns are checked when parsed, then tokenized again for each match
 * and compared by Unicode scalar. ResolvedAuthority consults the denied table first, then the
 * exemption for the program's own commands, then the allowed entries. Its queries are const and
 * only read the stored grant.
 */
#include "platform/permission_authority.hpp"

#include <algorithm>

#include "common/utf8.hpp"

namespace platform {

namespace {

enum class TokenKind { Literal, AnyOne, Set, Star, DoubleStar };

// `literal` counts for a Literal only, `negated` and `ranges` for a Set only. Ranges include both
// ends, and a single character is stored as a range from itself to itself.
struct Token {
    TokenKind kind;
    char32_t literal = 0;
    bool negated = false;
    std::vector<std::pair<char32_t, char32_t>> ranges = {};
};

Token token(TokenKind kind, char32_t literal = 0) { return Token{kind, literal}; }

// Decodes to whole characters so that "?" or a set consumes one character, not one byte of it.
// Invalid UTF-8 is replaced first, and next_scalar moves `pos` forward, which is why the loop has
// no step of its own.
std::u32string scalars(std::string_view text) {
    std::string valid = common::lossy_utf8(text);
    std::u32string out;
    out.reserve(valid.size());
    for (std::size_t pos = 0; pos < valid.size();) out.push_back(common::next_scalar(valid, pos));
    return out;
}

// "!" and "-" are absent because they mean something only inside a set, and an escaped "[" never
// opens one.
bool is_syntax(char32_t c) { return c == '*' || c == '?' || c == '[' || c == ']' || c == '\\'; }

// Turns a pattern into tokens, or fails with a reason that parse puts after the pattern's text. A
// "]" outside a set is an ordinary character.
std::expected<std::vector<Token>, std::string> tokenize(std::u32string_view pattern, bool path) {
    std::vector<Token> tokens;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        char32_t c = pattern[i];
        if (c == '\\') {
            if (++i == pattern.size()) return std::unexpected("a pattern cannot end with an escape");
            tokens.push_back(token(TokenKind::Literal, pattern[i]));
        } else if (c == '*') {
            if (path && i + 1 < pattern.size() && pattern[i + 1] == '*') {
                while (i + 1 < pattern.size() && pattern[i + 1] == '*') ++i;
                tokens.push_back(token(TokenKind::DoubleStar));
            } else {
                tokens.push_back(token(TokenKind::Star));
            }
        } else if (c == '?') {
            tokens.push_back(token(TokenKind::AnyOne));
        } else if (c == '[') {
            Token set = token(TokenKind::Set);
            std::size_t j = i + 1;
            if (j < pattern.size() && pattern[j] == '!') {
                set.negated = true;
                ++j;
            }
            // A "]" right after the opening belongs to the set.
            bool first = true;
            for (; j < pattern.size() && (first || pattern[j] != ']'); ++j, first = false) {
                char32_t low = pattern[j];
                if (low == '\\' && j + 1 < pattern.size()) low = pattern[++j];
                char32_t high = low;
                // A "-" just before the closing "]" is an ordinary member, so "[a-]" holds "a" and
                // "-", whereas "[a-z]" is one range.
                if (j + 2 < pattern.size() && pattern[j + 1] == '-' && pattern[j + 2] != ']') {
                    j += 2;
                    high = pattern[j];
                    if (high == '\\' && j + 1 < pattern.size()) high = pattern[++j];
                    if (high < low) return std::unexpected("a set's range runs backwards");
                }
                set.ranges.emplace_back(low, high);
            }
            if (j >= pattern.size()) return std::unexpected("a set of characters is never closed");
            // Leaves `i` on the closing "]", which the outer loop's increment then steps over.
            i = j;
            tokens.push_back(std::move(set));
        } else {
            tokens.push_back(token(TokenKind::Literal, c));
        }
    }
    return tokens;
}

bool in_set(const Token& set, char32_t c) {
    bool hit = std::ranges::any_of(set.ranges, [c](auto range) { return range.first <= c && c <= range.second; });
    return hit != set.negated;
}

// Whole-text match by dynamic programming over (token, position): linear in each, so no
// pattern can make matching blow up the way naive backtracking does.
bool match_tokens(const std::vector<Token>& tokens, std::u32string_view text, bool path) {
    // One more than the text's length, because a position counts consumed characters and may equal
    // the whole length.
    const std::size_t width = text.size() + 1;
    // reach[t * width + p]: the first t tokens can consume exactly the first p characters.
    std::vector<char> reach((tokens.size() + 1) * width, 0);
    reach[0] = 1;
    for (std::size_t t = 0; t < tokens.size(); ++t) {
        const Token& token = tokens[t];
        const char* from = &reach[t * width];
        char* to = &reach[(t + 1) * width];
        // Must run left to right: a star reads to[p - 1], written one step earlier. For "a*" on
        // "ab", the row after "a" is 0 1 0 and the star extends it to 0 1 1, whose last cell is
        // the match.
        for (std::size_t p = 0; p < width; ++p) {
            bool here = from[p];
            if (token.kind == TokenKind::Star || token.kind == TokenKind::DoubleStar) {
                // Zero characters, or one more than the run up to the previous position.
                bool crosses = token.kind == TokenKind::DoubleStar || !path;
                bool extend = p > 0 && to[p - 1] && (crosses || text[p - 1] != '/');
                to[p] = here || extend;
                continue;
            }
            // At the end of the text no character is left to consume; going on would read past it
            // and mark a cell beyond this row.
            if (!here || p == text.size()) continue;
            char32_t c = text[p];
            bool ok = false;
            switch (token.kind) {
            case TokenKind::Literal: ok = c == token.literal; break;
            case TokenKind::AnyOne: ok = !path || c != '/'; break;
            // In path mode even a negated set refuses "/", so "[!a]" cannot step into another
            // folder.
            case TokenKind::Set: ok = (!path || c != '/') && in_set(token, c); break;
            default: break;
            }
            if (ok) to[p + 1] = 1;
        }
    }
    return reach[tokens.size() * width + text.size()] != 0;
}

// An empty list matches nothing, so an entry with neither window nor web view patterns fits no
// caller.
bool any_matches(const std::vector<GlobPattern>& patterns, std::string_view text) {
    return std::ranges::any_of(patterns, [text](const GlobPattern& pattern) { return pattern.matches(text); });
}

}  // namespace

// The tokens serve only to validate and are dropped; the object keeps the text and the mode.
std::expected<GlobPattern, std::string> GlobPattern::parse(std::string_view text, Separators separators) {
    auto tokens = tokenize(scalars(text), separators == Separators::Path);
    if (!tokens) return std::unexpected("invalid glob pattern '" + std::string(text) + "': " + tokens.error());
    return GlobPattern(std::string(text), separators);
}

// Working on bytes is enough, since every byte of a multi-byte UTF-8 character lies outside ASCII
// and cannot equal a syntax character. "a*b" becomes "a\*b".
std::string GlobPattern::escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (is_syntax(static_cast<unsigned char>(c))) out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

bool GlobPattern::matches(std::string_view text) const {
    bool path = separators_ == Separators::Path;
    // The pattern parsed when it was made, so tokenizing again cannot fail.
    auto tokens = tokenize(scalars(text_), path);
    return tokens && match_tokens(*tokens, scalars(text), path);
}

// The pointers lead into this authority's own grant, so they must not outlive it.
std::vector<const GrantEntry*> ResolvedAuthority::matching_entries(std::string_view key, const Caller& caller) const {
    std::vector<const GrantEntry*> out;
    if (grant_.denied.contains(key)) return out;
    auto found = grant_.allowed.find(key);
    if (found == grant_.allowed.end()) return out;
    for (const GrantEntry& entry : found->second) {
        // An entry without `remote_url` fits local callers only, and one with it fits remote
        // callers only, so a local page gains nothing from a remote grant even if its address
        // matches.
        bool origin = entry.remote_url ? !caller.local && entry.remote_url->matches(caller.url) : caller.local;
        if (!origin) continue;
        if (any_matches(entry.webviews, caller.webview_label) || any_matches(entry.windows, caller.window_label)) {
            out.push_back(&entry);
        }
    }
    return out;
}

bool ResolvedAuthority::allows(const CommandKey& command, const Caller& caller) const {
    // matching_entries makes the same check, but the exemption on the next line would return
    // before reaching it.
    if (grant_.denied.contains(command.key)) return false;
    if (command.own && !grant_.own_commands_need_grant && caller.local) return true;
    return !matching_entries(command.key, caller).empty();
}

// Returns a copy of both lists as stored; denials are not taken out of `allow` here.
ScopeLists ResolvedAuthority::global_scope(std::string_view plugin) const {
    auto found = grant_.global_scopes.find(plugin);
    return found == grant_.global_scopes.end() ? ScopeLists{} : found->second;
}

}  // namespace platform
