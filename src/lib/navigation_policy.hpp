// Where the web view may go. Pure functions of the address, so the rules are tested by tables.
#pragma once

#include <string_view>

namespace tindrel {

enum class FrameNavigation { kAllow, kRefuse };
enum class NewWindow { kPopup, kSystemBrowser, kRefuse };

// Any frame of the main window. Frames of other http(s) origins are allowed (an embedded
// login widget is one); whether the main frame may show a page is decided by
// `main_frame_may_show` once the address is known to be the main frame's.
FrameNavigation classify_navigation(std::string_view uri);

// The main frame never leaves the asset origin.
bool main_frame_may_show(std::string_view uri);

// A request for a new window: the login widget's own sign-in pages get a real popup (its
// sign-in completes through the opener), other http(s) addresses go to the system browser,
// any other scheme is refused.
NewWindow classify_new_window(std::string_view uri, std::string_view widget_host);

// Inside a login popup: http(s) only.
FrameNavigation classify_popup_navigation(std::string_view uri);

}  // namespace tindrel
