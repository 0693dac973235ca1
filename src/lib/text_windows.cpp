/*
 * Converts text between UTF-8 and UTF-16 for Win32 calls, and turns Windows error codes into
 * readable text. Each conversion calls the API twice: once to measure the result and once to fill
 * a buffer of that size.
 */
#include "lib/text_windows.hpp"

#include <memory>

namespace tindrel::win {
namespace {

struct LocalFreeDeleter {
  void operator()(wchar_t* p) const { LocalFree(p); }
};

}  // namespace

std::optional<std::wstring> to_utf16(std::string_view text) {
  // An empty input returns early, because a length of 0 would come back as 0, which reads as
  // failure.
  if (text.empty()) return std::wstring();
  const int size = static_cast<int>(text.size());
  // MB_ERR_INVALID_CHARS makes invalid UTF-8 return 0 instead of being replaced, so the caller
  // gets nothing. The length must fit in an int.
  const int wide =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (wide <= 0) return std::nullopt;
  std::wstring out(static_cast<std::size_t>(wide), L'\0');
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, out.data(), wide) !=
      wide) {
    return std::nullopt;
  }
  return out;
}

std::string to_utf8(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int bytes =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  // If measuring fails, the result is an empty string.
  if (bytes <= 0) return {};
  std::string out(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(), bytes, nullptr, nullptr);
  return out;
}

std::string system_error_text(DWORD code) {
  wchar_t* raw = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&raw), 0, nullptr);
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text, which LocalFree must
  // release; raw stays null if formatting fails.
  const std::unique_ptr<wchar_t, LocalFreeDeleter> buffer(raw);
  std::wstring_view text(buffer ? buffer.get() : L"", buffer ? length : 0);
  // Trims trailing CR, LF, spaces and periods: "Access is denied.\r\n" with code 5 becomes "Access
  // is denied (os error 5)".
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' ||
                           text.back() == L'.')) {
    text.remove_suffix(1);
  }
  std::string out = text.empty() ? "unknown error" : to_utf8(text);
  return out + " (os error " + std::to_string(code) + ")";
}

}  // namespace tindrel::win
