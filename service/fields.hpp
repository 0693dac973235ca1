// Lenient readers of request fields: identifiers may arrive as text or numbers, numbers may
// arrive as integers or integral floats; anything else reads as absent.
#pragma once

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

namespace tindrel::svc {

// Numbers become decimal text, so 42 and "42" read the same; floats, booleans, null and nested
// values read as an empty string, which callers treat as absent.
inline std::string id_field(const nlohmann::json& body, const char* key) {
  if (!body.is_object()) return {};
  auto it = body.find(key);
  if (it == body.end()) return {};
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number_unsigned()) return std::to_string(it->get<std::uint64_t>());
  if (it->is_number_integer()) return std::to_string(it->get<std::int64_t>());
  return {};
}

inline std::string text_field(const nlohmann::json& body, const char* key) {
  if (!body.is_object()) return {};
  auto it = body.find(key);
  // Only a JSON string counts; a number here reads as empty.
  return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

inline std::optional<std::int64_t> int_field(const nlohmann::json& body, const char* key) {
  if (!body.is_object()) return std::nullopt;
  auto it = body.find(key);
  if (it == body.end()) return std::nullopt;
  if (it->is_number_unsigned()) {
    auto v = it->get<std::uint64_t>();
    // Unsigned values above INT64_MAX cannot be represented and read as absent rather than
    // wrapping negative.
    if (v > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(v);
  }
  if (it->is_number_integer()) return it->get<std::int64_t>();
  if (it->is_number_float()) {
    double d = it->get<double>();
    // Accepts only whole values below 2^53 in magnitude, the range within which a double holds
    // every integer exactly: 7.0 reads as 7, while 7.5 reads as absent.
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.007199254740992e15) {
      return static_cast<std::int64_t>(d);
    }
  }
  if (it->is_string()) {
    const auto& s = it->get_ref<const std::string&>();
    // Up to 18 digits always fits an int64_t, so the loop cannot overflow; signs, spaces and the
    // empty string read as absent, so "-5" yields nothing.
    if (s.empty() || s.size() > 18) return std::nullopt;
    std::int64_t v = 0;
    for (char c : s) {
      if (c < '0' || c > '9') return std::nullopt;
      v = v * 10 + (c - '0');
    }
    return v;
  }
  return std::nullopt;
}

inline bool bool_field(const nlohmann::json& body, const char* key) {
  if (!body.is_object()) return false;
  auto it = body.find(key);
  // Only a true JSON boolean counts: the string "true" and the number 1 both read as false.
  return it != body.end() && it->is_boolean() && it->get<bool>();
}

// Trims ASCII white space at both ends.
inline std::string trim(const std::string& s) {
  auto b = s.find_first_not_of(" \t\r\n");
  // A string of only white space, or an empty one, yields an empty string.
  if (b == std::string::npos) return {};
  auto e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// Valid UTF-8 without NUL: text we store and send on must be.
inline bool valid_text(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    // n is the count of continuation bytes the lead byte announces (0 for ASCII, up to 3); a stray
    // continuation byte or a lead of 0xF8 and above gives -1 and is refused.
    int n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    // Leads 0xC0 and 0xC1 could only start overlong two-byte forms, and leads above 0xF4 would
    // encode code points past U+10FFFF.
    if (n < 0 || c == 0 || (n == 1 && c < 0xC2) || (n == 3 && c > 0xF4)) return false;
    // The sequence must end inside the string: for "\xC3\xA9", i = 0 and n = 1, and 1 < 2 passes,
    // while a lone "\xC3" fails.
    if (n > 0 && i + static_cast<std::size_t>(n) >= s.size()) return false;
    for (int k = 1; k <= n; ++k) {
      // Each continuation byte must have the bit pattern 10xxxxxx.
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
    }
    i += static_cast<std::size_t>(n) + 1;
  }
  return true;
}

}  // namespace tindrel::svc
