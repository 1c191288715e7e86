#pragma once

#include <string_view>

// The global script interface that the platform adds to application pages, in three
// parts that must run in this order: the core defines `window.__KESTRO__`, the other
// two add its `dialog` and `fs` members when it exists.
//
// What a page gets:
//   __KESTRO__.invoke(command, args = {})  -> Promise of the JSON result; rejects with the
//       failure text as a plain string. "<plugin>|<command>" addresses a platform part or
//       plugin ("window|minimize"), a bare name the program's own command handler.
//   __KESTRO__.event.listen(name, handler) -> Promise of an unlisten function; the handler
//       gets {event, payload} on every emit of that name, from the program or a page.
//   __KESTRO__.event.emit(name, payload)   -> Promise; reaches every page and listener.
//   __KESTRO__.window.getCurrent()         -> {label, minimize(), toggleMaximize(),
//       close(), startDragging(), isMaximized()}, each a Promise.
//   __KESTRO__.dialog.open({multiple, directory, filters: [{name, extensions}]})
//       -> Promise of the chosen path (text), an array with `multiple`, or null.
//   __KESTRO__.fs.*                        -> the file-system plugin's commands.
// An element with the attribute `data-kestro-drag-region` is the window's drag region:
// a primary-button press on that element itself (not its children) starts moving the
// window, a double press toggles maximize. Files dragged from outside arrive as the
// events named in window_event.hpp.
namespace platform {

std::string_view core_script();
std::string_view dialog_script();
std::string_view fs_script();

}  // namespace platform
