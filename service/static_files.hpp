// Everything served outside the API: the built page, uploads, GIF images and the worker script.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "http.hpp"

namespace tindrel::svc {

// Content type for a file extension without its dot; opaque bytes when unknown.
std::string content_type_for(const std::string& ext);

class StaticFiles {
 public:
  StaticFiles(std::filesystem::path dist, std::filesystem::path uploads)
      : dist_(std::move(dist)), uploads_(std::move(uploads)) {}
  // GET and HEAD of a path outside /api/v1/.
  HttpResponse serve(const HttpRequest& req, std::string_view path) const;

 private:
  // A regular file below `root`, or 404; never anything outside it.
  HttpResponse file(const std::filesystem::path& root, const std::string& rel) const;

  std::filesystem::path dist_;
  std::filesystem::path uploads_;
};

}  // namespace tindrel::svc
