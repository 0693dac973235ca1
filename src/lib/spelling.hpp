// Which dictionaries the web view's spell checker uses: the user's languages, as the locale
// names them.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tindrel {

// From the locale's language names, most preferred first ("de_AT.UTF-8", "de_AT", "de",
// "C"...), the plain language codes the checker takes ("de_AT", "de"), each once. With no
// language of the user's (the C locale), English.
std::vector<std::string> spelling_languages(std::span<const std::string_view> locale_names);

}  // namespace tindrel
