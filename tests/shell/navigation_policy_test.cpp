/*
 * Table-driven checks of the navigation policy. They cover which URIs a frame of the window may
 * load, and which the main frame may show. They also cover how a request for a new window is
 * sorted into a popup, the system browser or a refusal for a given login host, and what a login
 * popup may load. Each loop wraps its check in SCOPED_TRACE, so a failing case reports its URI.
 */
#include "lib/navigation_policy.hpp"

#include <gtest/gtest.h>

namespace tindrel {
namespace {

TEST(Navigation, FramesOfTheWindow) {
  const struct {
    const char* uri;
    FrameNavigation expected;
  } cases[] = {
      {"tindrel://tindrel.localhost/index.html", FrameNavigation::kAllow},
      {"https://oauth.telegram.org/embed/bot", FrameNavigation::kAllow},
      {"http://127.0.0.1:8787/", FrameNavigation::kAllow},
      {"about:blank", FrameNavigation::kAllow},
      {"data:text/html,<p>", FrameNavigation::kAllow},
      {"tindrel://other.localhost/", FrameNavigation::kRefuse},
      {"file:///etc/passwd", FrameNavigation::kRefuse},
      {"mailto:a@example.com", FrameNavigation::kRefuse},
      {"ftp://example.com/", FrameNavigation::kRefuse},
      {"javascript:alert(1)", FrameNavigation::kRefuse},
      {"", FrameNavigation::kRefuse},
  };
  // http, https, the tindrel scheme only with the tindrel.localhost host, about: and data: pass.
  // Other schemes, another tindrel host and the empty string are refused.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri);
    EXPECT_EQ(classify_navigation(c.uri), c.expected);
  }
}

TEST(Navigation, MainFrameStaysOnTheAssetOrigin) {
  EXPECT_TRUE(main_frame_may_show("tindrel://tindrel.localhost/index.html"));
  EXPECT_TRUE(main_frame_may_show("tindrel://tindrel.localhost/"));
  // The main frame needs both the tindrel scheme and exactly the host tindrel.localhost. A host
  // that only begins with it, or user info placed before another host, is refused.
  for (const char* uri :
       {"https://example.com/", "http://tindrel.localhost/", "about:blank", "data:text/html,x",
        "tindrel://tindrel.localhost.evil.example/", "tindrel://x@evil.example/", "file:///", ""}) {
    SCOPED_TRACE(uri);
    EXPECT_FALSE(main_frame_may_show(uri));
  }
}

TEST(Navigation, NewWindows) {
  const struct {
    const char* uri;
    NewWindow expected;
  } cases[] = {
      {"https://oauth.telegram.org/auth?bot_id=1", NewWindow::kPopup},
      {"https://telegram.org/", NewWindow::kPopup},
      {"https://example.com/page", NewWindow::kSystemBrowser},
      {"http://example.com/", NewWindow::kSystemBrowser},
      {"https://nottelegram.org/", NewWindow::kSystemBrowser},
      {"https://telegram.org.evil.example/", NewWindow::kSystemBrowser},
      {"https://evil.example/?telegram.org", NewWindow::kSystemBrowser},
      {"file:///etc/passwd", NewWindow::kRefuse},
      {"tindrel://tindrel.localhost/", NewWindow::kRefuse},
      {"mailto:a@example.com", NewWindow::kRefuse},
      {"javascript:alert(1)", NewWindow::kRefuse},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri);
    // The second argument is the login host. Pages on it or on a subdomain open as a popup, other
    // http and https pages go to the system browser, and anything else is refused. Lookalike hosts
    // and the host hidden in a query string do not count.
    EXPECT_EQ(classify_new_window(c.uri, "telegram.org"), c.expected);
  }
  // With an empty login host nothing is a popup, not even a page on the host that was a popup
  // above.
  EXPECT_EQ(classify_new_window("https://telegram.org/", ""), NewWindow::kSystemBrowser);
}

TEST(Navigation, InsideALoginPopup) {
  // A login popup may load the login pages but not the asset origin or local files.
  EXPECT_EQ(classify_popup_navigation("https://oauth.telegram.org/auth"), FrameNavigation::kAllow);
  EXPECT_EQ(classify_popup_navigation("tindrel://tindrel.localhost/"), FrameNavigation::kRefuse);
  EXPECT_EQ(classify_popup_navigation("file:///etc/passwd"), FrameNavigation::kRefuse);
}

}  // namespace
}  // namespace tindrel
