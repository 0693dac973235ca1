/*
 * Tests the text of the content security policy. The helper splits the policy into directive names
 * and source lists, and each test compares them with the expected sources for a fixed pair of
 * script hashes. The endpoint gives both its origin and the matching websocket form. The widget
 * host is allowed for scripts and frames. Input that is not a plain web address widens nothing and
 * leaves 'none', so a ';' or '*' in any input cannot add a directive.
 */
#include "lib/content_policy.hpp"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <sstream>

namespace tindrel {
namespace {

// The policy's directives by name, each with its source list.
std::map<std::string, std::string> directives(const std::string& policy) {
  std::map<std::string, std::string> out;
  std::istringstream in(policy);
  std::string part;
  // Example: " img-src 'self' data:" becomes key "img-src" with sources "'self' data:"; a name
  // with no sources maps to "".
  while (std::getline(in, part, ';')) {
    const std::size_t begin = part.find_first_not_of(' ');
    if (begin == std::string::npos) continue;
    part = part.substr(begin);
    const std::size_t space = part.find(' ');
    out[part.substr(0, space)] = space == std::string::npos ? "" : part.substr(space + 1);
  }
  return out;
}

// Two hash sources; script-src must list them in this order, after 'self'.
constexpr std::array<std::string_view, 2> kHashes{"'sha256-AAAA'", "'sha256-BBBB'"};

TEST(ContentPolicy, AllowsExactlyThePageAndItsService) {
  const auto d =
      directives(content_security_policy(kHashes, {.api_endpoint = "http://127.0.0.1:8787",
                                                   .widget_host = "telegram.org",
                                                   .extra_frame_origin = ""}));
  EXPECT_EQ(d.at("default-src"), "'none'");
  EXPECT_EQ(d.at("script-src"), "'self' 'sha256-AAAA' 'sha256-BBBB' https://telegram.org");
  EXPECT_EQ(d.at("style-src"), "'self'");
  EXPECT_EQ(d.at("font-src"), "'self'");
  EXPECT_EQ(d.at("connect-src"), "http://127.0.0.1:8787 ws://127.0.0.1:8787");
  EXPECT_EQ(d.at("img-src"), "'self' data: https: http://127.0.0.1:8787");
  EXPECT_EQ(d.at("frame-src"), "https://telegram.org https://*.telegram.org");
  EXPECT_EQ(d.at("object-src"), "'none'");
  EXPECT_EQ(d.at("base-uri"), "'none'");
  EXPECT_EQ(d.at("form-action"), "'none'");
  // No directive may contain any keyword with "unsafe" in it.
  for (const auto& [name, sources] : d) {
    EXPECT_EQ(sources.find("unsafe"), std::string::npos) << name;
  }
}

TEST(ContentPolicy, EndpointsAndHosts) {
  const struct {
    const char* endpoint;
    const char* widget;
    const char* extra_frame;
    const char* connect;
    const char* frames;
  } cases[] = {
      // An https service is reached over wss; a path on the endpoint is not part of its origin.
      {"https://chat.example.com/base/", "telegram.org", "",
       "https://chat.example.com wss://chat.example.com",
       "https://telegram.org https://*.telegram.org"},
      {"http://127.0.0.1:8806", "", "http://127.0.0.1:8806",
       "http://127.0.0.1:8806 ws://127.0.0.1:8806", "http://127.0.0.1:8806"},
      // Anything that is not a plain web address widens nothing.
      {"", "", "", "'none'", "'none'"},
      {"ftp://example.com", "telegram.org; script-src *", "", "'none'", "'none'"},
      {"http://a b", "*", "javascript:alert(1)", "'none'", "'none'"},
      {"http://x.example;img-src *", "", "data:text/html,x", "'none'", "'none'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.endpoint);
    const std::string policy = content_security_policy(
        kHashes,
        {.api_endpoint = c.endpoint, .widget_host = c.widget, .extra_frame_origin = c.extra_frame});
    const auto d = directives(policy);
    // Exactly ten directives must remain, so text smuggled in after ';' has not added one.
    EXPECT_EQ(d.size(), 10u) << policy;
    EXPECT_EQ(d.at("connect-src"), c.connect);
    EXPECT_EQ(d.at("frame-src"), c.frames);
    // No input may widen script-src to a wildcard.
    EXPECT_EQ(d.at("script-src").find('*'), std::string::npos);
  }
}

}  // namespace
}  // namespace tindrel
