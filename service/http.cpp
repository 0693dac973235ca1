/*
 * Helpers that turn the raw request target into routing input: collapse_leading_slashes normalises
 * the start of the path, split_path breaks the path into decoded segments, and parse_query decodes
 * the query parameters, both through percent_decode. None of them fail; malformed escapes and
 * empty pieces are kept or dropped instead of refused.
 */
#include "http.hpp"

namespace tindrel::svc {

std::string_view collapse_leading_slashes(std::string_view target) {
  while (target.size() > 1 && target[0] == '/' && target[1] == '/') target.remove_prefix(1);
  return target;
}

std::string percent_decode(std::string_view s, bool plus_is_space) {
  std::string out;
  out.reserve(s.size());
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < s.size(); ++i) {
    // A '%' not followed by two hex digits is copied literally: "%zz" and a trailing "%4" pass
    // through unchanged.
    if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2])));
      i += 2;
    } else if (s[i] == '+' && plus_is_space) {
      out.push_back(' ');
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

std::vector<std::string> split_path(std::string_view path) {
  std::vector<std::string> out;
  std::size_t i = 0;
  // Looping to i == size lets the last segment end at the string's end; "/a//b/" yields "a" and
  // "b".
  while (i <= path.size()) {
    auto j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    if (j > i) out.push_back(percent_decode(path.substr(i, j - i), false));
    i = j + 1;
  }
  return out;
}

std::map<std::string, std::string> parse_query(std::string_view q) {
  std::map<std::string, std::string> out;
  std::size_t i = 0;
  while (i < q.size()) {
    auto j = q.find('&', i);
    if (j == std::string_view::npos) j = q.size();
    auto part = q.substr(i, j - i);
    auto eq = part.find('=');
    auto key = percent_decode(part.substr(0, eq), true);
    // A part without '=' maps to an empty value, so "flag" reads as flag = "".
    auto value =
        eq == std::string_view::npos ? std::string() : percent_decode(part.substr(eq + 1), true);
    // emplace never overwrites, which is why the first of repeated names wins: "a=1&a=2" gives a =
    // "1".
    out.emplace(std::move(key), std::move(value));
    i = j + 1;
  }
  return out;
}

}  // namespace tindrel::svc
