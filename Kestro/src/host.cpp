#include "host.hpp"

#include <cstdlib>
#include <new>

namespace kestro {

DropList drop_list;

namespace {
Index result_words[3];
}  // namespace

Index* result_area() { return result_words; }

void answer(Result<Value> r) {
    if (r) {
        result_words[0] = r->release();
        result_words[1] = kUndefined;
        result_words[2] = 0;
    } else {
        result_words[0] = kUndefined;
        result_words[1] = r.error().release();
        result_words[2] = 1;
    }
}

Value text(std::string_view s) { return Value(host::string_new(s.data(), s.size())); }

Index interned(std::string_view s) { return host::string_new(s.data(), s.size()); }

Result<Value> call(Index fn) { return checked(host::call(fn, 0, kUndefined, kUndefined)); }
Result<Value> call(Index fn, Index arg) { return checked(host::call(fn, 1, arg, kUndefined)); }
Result<Value> call(Index fn, Index arg0, Index arg1) { return checked(host::call(fn, 2, arg0, arg1)); }

void console_error(std::string_view message) {
    Value m = text(message);
    host::console(ConsoleLevel::Error, 1, m.get(), kUndefined);
}

void console_error(std::string_view message, Index thrown) {
    Value m = text(message);
    host::console(ConsoleLevel::Error, 2, m.get(), thrown);
}

Utf8::Utf8(Index string) {
    std::uint32_t out[2] = {0, 0};
    host::string_utf8(string, inline_, sizeof inline_, out);
    data_ = reinterpret_cast<char*>(static_cast<std::uintptr_t>(out[0]));
    size_ = out[1];
}

Utf8::~Utf8() {
    if (data_ != inline_) std::free(data_);
}

}  // namespace kestro

extern "C" __attribute__((export_name("kestro_drops"))) kestro::DropList* kestro_drops() { return &kestro::drop_list; }

// The script front writes strings into memory that it reserves through these two.
extern "C" __attribute__((export_name("kestro_alloc"))) void* kestro_alloc(std::size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p) __builtin_trap();
    return p;
}

extern "C" __attribute__((export_name("kestro_free"))) void kestro_free(void* p) { std::free(p); }

// The module has no output of its own: library failures (allocation, a broken
// container precondition) trap, which the page sees as the engine's runtime error.
// Replacing these keeps the C library's stdio, and with it any import outside the
// front's table, out of the module.
namespace std {
inline namespace __2 {
[[noreturn]] void __libcpp_verbose_abort(const char*, ...) { __builtin_trap(); }
}  // namespace __2
}  // namespace std

void* operator new(std::size_t size) { return kestro_alloc(size); }
void* operator new[](std::size_t size) { return kestro_alloc(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
