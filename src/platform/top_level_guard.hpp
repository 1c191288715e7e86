#pragma once

// The guard of the window's top level, which shows only the program's own pages
// (`app_scheme`://`app_host`/...), and of its frames, which may show any address but
// those: a program page in a frame would share the top's origin and reach its script
// interface. No page opens a new window. WebKit's navigation decisions do not say which
// frame they navigate (a frame asks with the same request as the top level would), so
// the guard acts at three later points:
// - a top-level load that brings a response from anywhere else is refused before it
//   replaces the page, and so is a frame's load of a program page;
// - one that brings none (about:blank, about:srcdoc) is undone as it commits: the
//   previous program page comes back (as it was when WebKit still keeps it in its
//   back-forward cache, else loaded anew at its address), and without one the window's
//   start page loads;
// - a document of a program page that began without a load is what a javascript:
//   address left in the page's place (WebKit runs those without asking the program): the
//   page loads anew at its address.
// A frame's about:srcdoc and javascript: documents, which take the origin of the
// frame's parent, reach the program as no response (about:srcdoc) or not at all
// (javascript:), and nothing tells the program which frame they are for: the guard
// leaves them, and the program's pages make neither.
#include <string>

#include <webkit2/webkit2.h>

namespace platform {

struct WindowImpl;

// What the guard keeps of a window's top level.
struct TopLevelPage {
    std::string start_uri;        // the page the window opened with
    // A load of a program page committed in the top frame and its document has not begun
    // yet.
    bool page_committed = false;
};

// The bridge's word that a document of a program page began in the top frame, which the
// command channel hears too.
inline constexpr const char* document_channel_name = "kestro-document";

// Whether `uri` is one of the program's own pages: under its scheme and host.
bool is_app_page(const char* uri);

// Guards the top level and the frames of `window`'s web view and refuses its new windows.
void guard_top_level(WindowImpl& window);

// Hears on `content` the bridge's word, sent from the script world `bridge_world` as a
// document of a program page begins in the top frame, for `window`.
void hear_document_starts(WebKitUserContentManager* content, const char* bridge_world, WindowImpl& window);

}  // namespace platform
