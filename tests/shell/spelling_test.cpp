#include "lib/spelling.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace tindrel {
namespace {

TEST(Spelling, LanguagesFromTheLocale) {
  using Names = std::vector<std::string_view>;
  using Languages = std::vector<std::string>;
  const struct {
    Names names;
    Languages expected;
  } cases[] = {
      // What GLib reports for LANG=de_AT.UTF-8: the variants, most preferred first.
      {{"de_AT.UTF-8", "de_AT", "de.UTF-8", "de", "C"}, {"de_AT", "de"}},
      // LANGUAGE with several languages keeps their order.
      {{"fr_FR", "fr", "en_GB", "en", "C"}, {"fr_FR", "fr", "en_GB", "en"}},
      {{"sr_RS@latin", "sr_RS", "sr@latin", "sr", "C"}, {"sr_RS", "sr"}},
      {{"ast_ES.UTF-8", "ast", "C"}, {"ast_ES", "ast"}},
      // The C locale has no language of its own.
      {{"C", "POSIX"}, {"en_US"}},
      {{}, {"en_US"}},
      // Names that are not language codes are dropped, never handed on.
      {{"../../etc/passwd", "e", "english", "EN_us", "en_USA", "en_"}, {"en_US"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(spelling_languages(c.names), c.expected);
  }
}

}  // namespace
}  // namespace tindrel
