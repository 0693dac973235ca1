/*
 * Splits a multipart body into parts by finding the boundary named in the content type, reading
 * each part's header block up to the blank line and its data up to the next delimiter.
 * header_param pulls one named parameter out of a header value, quoted or bare, and serves both
 * for the boundary and for the name and filename of content-disposition. Each Part's data is a
 * view into `body`, so the body must outlive the parts.
 */
#include "multipart.hpp"

#include <algorithm>
#include <cctype>

#include "fields.hpp"

namespace tindrel::svc {
namespace {

// A match must start the header or follow a space or semicolon, so in `form-data; filename="b";
// name="a"` the search for "name=" skips the hit inside "filename=" and lands on the real one.
std::string header_param(std::string_view header, std::string_view param) {
  std::string key = std::string(param) + "=";
  auto pos = header.find(key);
  while (pos != std::string_view::npos && pos > 0 && header[pos - 1] != ' ' &&
         header[pos - 1] != ';') {
    pos = header.find(key, pos + 1);
  }
  if (pos == std::string_view::npos) return {};
  auto v = header.substr(pos + key.size());
  // A quoted value runs to the next quote, or to the end when none closes it; a bare value ends at
  // a semicolon and is trimmed.
  if (!v.empty() && v[0] == '"') {
    auto end = v.find('"', 1);
    return std::string(v.substr(1, end == std::string_view::npos ? v.size() - 1 : end - 1));
  }
  auto end = v.find(';');
  return trim(std::string(v.substr(0, end)));
}

}  // namespace

bool parse_multipart(const std::string& content_type, std::string_view body,
                     std::vector<Part>& parts) {
  auto boundary = header_param(content_type, "boundary");
  if (boundary.empty() || boundary.size() > 200) return false;
  std::string delim = "--" + boundary;
  auto pos = body.find(delim);
  if (pos == std::string_view::npos) return false;
  while (true) {
    // After a delimiter, "--" marks the closing one and ends the body; anything but CRLF means the
    // body is malformed.
    pos += delim.size();
    if (body.substr(pos, 2) == "--") return true;
    if (body.substr(pos, 2) != "\r\n") return false;
    pos += 2;
    auto head_end = body.find("\r\n\r\n", pos);
    if (head_end == std::string_view::npos) return false;
    auto head = body.substr(pos, head_end - pos);
    // The data ends at the CRLF that comes before the next delimiter, so that CRLF is not part of
    // the data.
    auto next = body.find("\r\n" + delim, head_end + 4);
    if (next == std::string_view::npos) return false;
    Part p;
    p.data = body.substr(head_end + 4, next - head_end - 4);
    std::size_t i = 0;
    while (i < head.size()) {
      auto j = head.find("\r\n", i);
      if (j == std::string_view::npos) j = head.size();
      std::string line(head.substr(i, j - i));
      auto colon = line.find(':');
      if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        auto value = trim(line.substr(colon + 1));
        if (name == "content-disposition") {
          p.name = header_param(value, "name");
          p.filename = header_param(value, "filename");
        } else if (name == "content-type") {
          p.type = value;
        }
      }
      // Skips the CRLF; on the last line j equals head.size(), so i passes the end and the loop
      // stops.
      i = j + 2;
    }
    parts.push_back(p);
    // Lands on the start of the next delimiter, whose length the loop adds back first.
    pos = next + 2;
  }
}

}  // namespace tindrel::svc
