#pragma once

// Files dragged onto the window from other programs. While such a drag is over the web
// view the window reports DragEnter, then DragOver as it moves, and either DragLeave or,
// once the files are dropped, DragDrop with their local paths (see window_event.hpp);
// the listeners and the pages hear them. Drags that start inside the page, and drags
// that carry no file list, stay WebKit's own business.
#include <glib.h>

namespace platform {

struct WindowImpl;

// Where the window is in a drag from outside.
struct OutsideFileDrag {
    bool active = false;        // entered and not yet left or dropped
    bool drop_pending = false;  // dropped, the file list not received yet
    guint leave_timer = 0;      // a leave held back until it proves real

    OutsideFileDrag() = default;
    OutsideFileDrag(const OutsideFileDrag&) = delete;
    OutsideFileDrag& operator=(const OutsideFileDrag&) = delete;
    ~OutsideFileDrag();
};

// Takes the file drags from outside that reach `window`'s web view.
void accept_file_drops(WindowImpl& window);

}  // namespace platform
