// Writes bytes as C++ string literals: compact, and quick for the compiler even at megabytes.
#pragma once

#include <cstdint>
#include <ostream>
#include <span>

namespace tindrel::tools {

inline void write_byte_literal(std::ostream& out, std::span<const std::uint8_t> bytes) {
  constexpr std::size_t kLine = 120;
  std::size_t column = 0;
  out << "\n    \"";
  for (const std::uint8_t b : bytes) {
    if (column >= kLine) {
      out << "\"\n    \"";
      column = 0;
    }
    // Always three octal digits, so a following digit is never taken into the escape.
    if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\' && b != '?') {
      out << static_cast<char>(b);
      column += 1;
    } else {
      const char esc[5] = {'\\', static_cast<char>('0' + (b >> 6)),
                           static_cast<char>('0' + ((b >> 3) & 7)),
                           static_cast<char>('0' + (b & 7)), 0};
      out << esc;
      column += 4;
    }
  }
  out << "\"";
}

}  // namespace tindrel::tools
