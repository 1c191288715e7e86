#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/arguments.hpp"

#include "platform/permissions.hpp"

namespace platform {

class App;

// A command's answer: one JSON text, or a list of byte values. The page receives a byte
// list as the array of numbers that its JSON text gives; the list crosses to the page in
// a compact form of its own, since a file's contents make a list of millions.
struct Answer {
    enum class Form { json, byte_list };

    Form form = Form::json;
    std::string text;  // the JSON text, or the bytes of the list

    Answer(std::string json) : text(std::move(json)) {}
    Answer(const char* json) : text(json) {}
    static Answer byte_list(std::string bytes);

    // The answer as JSON text: a byte list as the compact array of its numbers.
    std::string json() const;
};

// The one-shot answer to a call. The first answer wins; later ones are ignored. An
// unanswered reply that is dropped fails the page's call, so no promise hangs.
class Reply {
public:
    // The answer, or the failure text that the page receives as a plain string.
    using Sink = std::function<void(std::expected<Answer, std::string> outcome)>;
    explicit Reply(Sink sink);
    Reply(Reply&&) noexcept;
    Reply& operator=(Reply&&) noexcept;
    ~Reply();

    // Resolves the page's call with `answer`.
    void resolve(Answer answer);
    // Fails the page's call; the page receives `message` as a plain string.
    void reject(std::string message);
    bool answered() const { return !sink_; }

private:
    Sink sink_;
};

// One call that a page addressed to the program itself, as the command handler gets it.
struct Invocation {
    std::string command;   // the name the page invoked (a plugin's: the part after "|")
    nlohmann::json args;   // the page's argument object (an object, possibly empty)
    Caller caller;         // window, web view and the calling page's address
    App& app;
    Reply reply;

    // Argument extraction (platform/arguments.hpp): each argument is required, taken by its
    // exact key with its JSON type; null is the wrong type. The error names command and key.
    std::expected<std::string, std::string> text(std::string_view key) const {
        return text_argument(command, args, key);
    }
    std::expected<bool, std::string> flag(std::string_view key) const { return flag_argument(command, args, key); }
    // An array of integers from 0 to 255, as the bytes in array order.
    std::expected<std::string, std::string> bytes(std::string_view key) const {
        return bytes_argument(command, args, key);
    }
};

// The program's command handler. Returns false, leaving the reply untouched, for a name
// it does not know; the platform then fails the call with "Command <name> not found".
// Returning true means the handler answered (or will answer) `invocation.reply`.
using CommandHandler = std::function<bool(Invocation& invocation)>;

}  // namespace platform
