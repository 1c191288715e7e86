#pragma once

// Moving the window from the page's drag region. The script interface asks for a move
// ("window|start_dragging") when the primary button goes down on an element marked
// `data-kestro-drag-region` (and for maximize on the second press of a double press);
// the window moves only once the pointer goes past the drag threshold with that button
// still held. A press that ends without moving is left to the page, so a click moves
// nothing and a double press reaches the page whole.
#include <glib.h>

namespace platform {

struct WindowImpl;

// The latest button press in the web view, for starting a window move.
struct PointerPress {
    gint button = 0;
    gint x_root = 0;
    gint y_root = 0;
    bool held = false;          // not released yet
    bool moved = false;         // the pointer went past the drag threshold while held
    guint32 moved_time = 0;
    bool move_pending = false;  // the window moves once the pointer goes past it
};

// Follows the presses, releases and motion of `window`'s web view, which still gets
// every one of them.
void follow_pointer_for_moves(WindowImpl& window);

// Moves the window with the pointer, from the press that is held now, once the pointer
// goes past the drag threshold. False when the window has seen no press at all.
bool start_window_move(WindowImpl& window);

}  // namespace platform
