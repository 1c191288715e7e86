// The module's memory: one allocator for the module's own objects and for the texts
// that the front writes into it, and library failures that trap.
#include <cstddef>
#include <cstdlib>
#include <new>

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
