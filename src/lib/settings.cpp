/*
 * Parses semantic version texts and URLs, and decides which page-to-host calls a permission table
 * grants. parse_version first cuts off build metadata after the first '+', then a prerelease after
 * the first '-', and then needs exactly three numeric core parts. parse_url rejects spaces and
 * control characters, then splits the text into a lowercased scheme, a host, an optional port and
 * a path. Errors have the kind "version" or "url" and quote the input. PermissionTable::allows
 * grants a call when any capability lists both the window and the command and, where the
 * capability requires it, the origin is the asset origin.
 */
#include "lib/settings.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace tindrel {
namespace {

// Needs at least one character, and ASCII '0' to '9' only.
bool is_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Letters, digits or '-'; an empty part fails, so "a..b", ".a" and "a." are all rejected by
// valid_dotted.
bool is_identifier_text(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-';
  });
}

std::optional<std::uint64_t> parse_numeric(std::string_view s) {
  // "0" passes but "07" does not: a leading zero is refused for any number longer than one digit.
  if (!is_digits(s) || (s.size() > 1 && s.front() == '0')) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // from_chars reports overflow, so "18446744073709551616" (2^64) gives nothing rather than a
  // wrapped value.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// Dot-separated identifiers; numeric ones without leading zeros when `strict_numbers`.
bool valid_dotted(std::string_view s, bool strict_numbers) {
  if (s.empty()) return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = s.find('.', start);
    const std::string_view part =
        s.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (!is_identifier_text(part)) return false;
    // With strict numbers, "rc.01" fails because of "01", while "rc.1" passes.
    if (strict_numbers && is_digits(part) && part.size() > 1 && part.front() == '0') return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

Error version_error(std::string_view text) {
  return Error{"version", "invalid version text \"" + std::string(text) + "\""};
}

Error url_error(std::string_view text, std::string_view why) {
  return Error{"url", "invalid URL \"" + std::string(text) + "\": " + std::string(why)};
}

}  // namespace

// {1, 2, 3, "rc.1", "b.5"} gives "1.2.3-rc.1+b.5"; an empty prerelease or build adds no separator.
std::string SemanticVersion::text() const {
  std::string out =
      std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!prerelease.empty()) out += "-" + prerelease;
  if (!build.empty()) out += "+" + build;
  return out;
}

Result<SemanticVersion> parse_version(std::string_view text) {
  std::string_view core = text;
  SemanticVersion version;
  // The build is split off first, so a hyphen inside it is not taken as a prerelease: "1.0.0+a-b"
  // has the build "a-b".
  if (const std::size_t plus = core.find('+'); plus != std::string_view::npos) {
    const std::string_view build = core.substr(plus + 1);
    if (!valid_dotted(build, false)) return version_error(text);
    version.build = std::string(build);
    core = core.substr(0, plus);
  }
  // Only the first '-' splits, so "1.0.0-x-y" has the prerelease "x-y".
  if (const std::size_t dash = core.find('-'); dash != std::string_view::npos) {
    const std::string_view pre = core.substr(dash + 1);
    if (!valid_dotted(pre, true)) return version_error(text);
    version.prerelease = std::string(pre);
    core = core.substr(0, dash);
  }
  const std::size_t dot1 = core.find('.');
  const std::size_t dot2 = dot1 == std::string_view::npos ? dot1 : core.find('.', dot1 + 1);
  if (dot2 == std::string_view::npos) return version_error(text);
  const auto major = parse_numeric(core.substr(0, dot1));
  const auto minor = parse_numeric(core.substr(dot1 + 1, dot2 - dot1 - 1));
  const auto patch = parse_numeric(core.substr(dot2 + 1));
  if (!major || !minor || !patch) return version_error(text);
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

Result<ParsedUrl> parse_url(std::string_view text) {
  for (char c : text) {
    // Rejects space, control bytes and DEL; bytes from 0x80 up pass this check.
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) {
      return url_error(text, "contains a space or control character");
    }
  }
  const std::size_t colon = text.find("://");
  // colon == 0 means an empty scheme, as in "://host".
  if (colon == std::string_view::npos || colon == 0) return url_error(text, "no scheme");
  ParsedUrl url;
  for (char c : text.substr(0, colon)) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') {
      return url_error(text, "bad scheme");
    }
    url.scheme.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  // The scheme cannot be empty here because colon is greater than 0; it must start with a letter.
  if (!std::isalpha(static_cast<unsigned char>(url.scheme.front()))) {
    return url_error(text, "bad scheme");
  }
  std::string_view rest = text.substr(colon + 3);
  // The authority ends at the first '/', '?' or '#'; with none of these, everything after "://" is
  // the authority.
  const std::size_t path_start = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, path_start);
  std::string_view host = authority;
  // The last colon separates a port only if no ']' follows it: "[::1]" keeps all its colons in the
  // host, while "[::1]:8080" gets port 8080.
  if (const std::size_t port_colon = authority.rfind(':');
      port_colon != std::string_view::npos &&
      authority.find(']', port_colon) == std::string_view::npos) {
    const std::string_view port_text = authority.substr(port_colon + 1);
    std::uint32_t port = 0;
    const auto [end, ec] =
        std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
    // is_digits refuses an empty port or a sign, and the range check refuses 0 and anything above
    // 65535.
    if (!is_digits(port_text) || ec != std::errc() || end != port_text.data() + port_text.size() ||
        port == 0 || port > 65535) {
      return url_error(text, "bad port");
    }
    url.port = static_cast<std::uint16_t>(port);
    host = authority.substr(0, port_colon);
  }
  if (host.empty()) return url_error(text, "no host");
  // "[]" does not count as bracketed, so it fails the character check below.
  const bool bracketed = host.front() == '[' && host.back() == ']' && host.size() > 2;
  for (char c : bracketed ? host.substr(1, host.size() - 2) : host) {
    const bool ok = std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' ||
                    (bracketed && c == ':');
    if (!ok) return url_error(text, "bad host");
  }
  url.host = std::string(host);
  url.path = path_start == std::string_view::npos ? "/" : std::string(rest.substr(path_start));
  if (url.path.front() != '/') url.path.insert(url.path.begin(), '/');
  return url;
}

bool PermissionTable::allows(std::string_view window, std::string_view origin,
                             std::string_view command) const {
  // An empty table grants nothing.
  return std::any_of(capabilities_.begin(), capabilities_.end(), [&](const Capability& cap) {
    // The origin must match kAssetOrigin exactly, with no normalisation.
    if (cap.asset_origin_only && origin != kAssetOrigin) return false;
    const bool window_ok =
        std::find(cap.windows.begin(), cap.windows.end(), window) != cap.windows.end();
    const bool command_ok =
        std::find(cap.commands.begin(), cap.commands.end(), command) != cap.commands.end();
    return window_ok && command_ok;
  });
}

}  // namespace tindrel
