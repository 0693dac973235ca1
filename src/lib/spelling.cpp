#include "lib/spelling.hpp"

#include <algorithm>

namespace tindrel {
namespace {

// "ll" or "ll_CC" (also three-letter languages): what a dictionary is named after.
bool language_code(std::string_view name) {
  const std::size_t underscore = name.find('_');
  const std::string_view language = name.substr(0, underscore);
  if (language.size() < 2 || language.size() > 3) return false;
  if (!std::all_of(language.begin(), language.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
    return false;
  if (underscore == std::string_view::npos) return true;
  const std::string_view country = name.substr(underscore + 1);
  return country.size() == 2 &&
         std::all_of(country.begin(), country.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

}  // namespace

std::vector<std::string> spelling_languages(std::span<const std::string_view> locale_names) {
  std::vector<std::string> out;
  for (std::string_view name : locale_names) {
    // Encodings (".UTF-8") and modifiers ("@euro") are not part of a dictionary's name.
    name = name.substr(0, name.find_first_of(".@"));
    if (!language_code(name)) continue;
    if (std::find(out.begin(), out.end(), name) == out.end()) out.emplace_back(name);
  }
  if (out.empty()) out.emplace_back("en_US");
  return out;
}

}  // namespace tindrel
