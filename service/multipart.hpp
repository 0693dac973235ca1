// multipart/form-data bodies, as browsers send file uploads.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tindrel::svc {

struct Part {
  std::string name;
  std::string filename;
  std::string type;
  std::string_view data;  // points into the parsed body
};

// Splits `body` at the boundary named in `content_type`. False when the body is malformed.
bool parse_multipart(const std::string& content_type, std::string_view body,
                     std::vector<Part>& parts);

}  // namespace tindrel::svc
