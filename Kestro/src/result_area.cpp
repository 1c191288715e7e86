/*
 * Hands a call's outcome over in three static words, giving up ownership of the index, so each
 * answer overwrites the one before.
 */
#include "result_area.hpp"

namespace kestro {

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

}  // namespace kestro
