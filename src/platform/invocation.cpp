/*
 * Delivers a call's answer through a sink that is emptied on first use, so resolving, rejecting,
 * overwriting and dropping together answer once.
 */
#include "platform/invocation.hpp"

namespace platform {

Reply::Reply(Sink sink) : sink_(std::move(sink)) {}
// A moved-from std::function may still hold its target, so the source is emptied explicitly.
Reply::Reply(Reply&& other) noexcept : sink_(std::exchange(other.sink_, nullptr)) {}
Reply& Reply::operator=(Reply&& other) noexcept {
    if (this != &other) {
        if (sink_) sink_(false, "the command was dropped without an answer");
        sink_ = std::exchange(other.sink_, nullptr);
    }
    return *this;
}
Reply::~Reply() {
    if (sink_) sink_(false, "the command was dropped without an answer");
}

void Reply::resolve(std::string json) {
    if (auto sink = std::exchange(sink_, nullptr)) sink(true, std::move(json));
}
void Reply::reject(std::string message) {
    if (auto sink = std::exchange(sink_, nullptr)) sink(false, std::move(message));
}

}  // namespace platform
