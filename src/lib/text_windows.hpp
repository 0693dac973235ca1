// Text at the Win32 boundary: UTF-8 inside the program, UTF-16 in every wide call.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace tindrel::win {

// Nothing when `text` is not valid UTF-8.
std::optional<std::wstring> to_utf16(std::string_view text);

// Unpaired surrogates become U+FFFD.
std::string to_utf8(std::wstring_view text);

// The system's description of an error number, then "(os error N)".
std::string system_error_text(DWORD code);

}  // namespace tindrel::win
