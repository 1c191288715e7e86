#pragma once

#include <expected>
#include <optional>
#include <string>

#include "platform/invocation.hpp"

namespace platform {

// A command's outcome: its answer or its failure text; nothing when the handler does not
// have the command at all.
using CommandOutcome = std::optional<std::expected<Answer, std::string>>;

// Answers `reply` with `outcome` and returns true, or returns false without answering
// when there is no outcome, so the caller's "not found" applies.
inline bool answer(Reply& reply, CommandOutcome outcome) {
    if (!outcome) return false;
    if (*outcome) {
        reply.resolve(std::move(**outcome));
    } else {
        reply.reject(std::move(outcome->error()));
    }
    return true;
}

}  // namespace platform
