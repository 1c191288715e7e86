/*
 * Passes calls of zero to two arguments through one host operation with an explicit count, unused
 * slots holding undefined, and exports the drop list's address.
 */
#include "value.hpp"

namespace kestro {

DropList drop_list;

Result<Value> call(Index fn) { return checked(host::call(fn, 0, kUndefined, kUndefined)); }
Result<Value> call(Index fn, Index arg) { return checked(host::call(fn, 1, arg, kUndefined)); }
Result<Value> call(Index fn, Index arg0, Index arg1) { return checked(host::call(fn, 2, arg0, arg1)); }

}  // namespace kestro

extern "C" __attribute__((export_name("kestro_drops"))) kestro::DropList* kestro_drops() { return &kestro::drop_list; }
