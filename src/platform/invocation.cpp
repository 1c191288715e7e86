/*
 * Carries a command's outcome to a one-shot sink, which a Reply owns and gives up on the first
 * answer.
 */
#include "platform/invocation.hpp"

namespace platform {

namespace {

constexpr const char* dropped_text = "the command was dropped without an answer";

}  // namespace

Answer Answer::byte_list(std::string bytes) {
    Answer answer(std::move(bytes));
    answer.form = Form::byte_list;
    return answer;
}

std::string Answer::json() const {
    if (form == Form::json) return text;
    std::string out;
    append_byte_array(out, text);
    return out;
}

Reply::Reply(Sink sink) : sink_(std::move(sink)) {}
// A moved-from std::function may still hold its target, so it is emptied explicitly to keep the
// old reply's destructor silent.
Reply::Reply(Reply&& other) noexcept : sink_(std::exchange(other.sink_, nullptr)) {}
Reply& Reply::operator=(Reply&& other) noexcept {
    if (this != &other) {
        if (sink_) sink_(std::unexpected(dropped_text));
        sink_ = std::exchange(other.sink_, nullptr);
    }
    return *this;
}
Reply::~Reply() {
    if (sink_) sink_(std::unexpected(dropped_text));
}

void Reply::resolve(Answer answer) {
    // The sink is taken out before it runs, so nothing can answer twice.
    if (auto sink = std::exchange(sink_, nullptr)) sink(std::move(answer));
}
void Reply::reject(std::string message) {
    if (auto sink = std::exchange(sink_, nullptr)) sink(std::unexpected(std::move(message)));
}

}  // namespace platform
