/*
 * Serves every non-API GET and HEAD request from one of four sources: the worker script held in
 * memory, uploaded files with strict names and sandbox headers, GIFs rendered from the name in the
 * path, or the built page folder, where extensionless routes fall back to index.html. Every disk
 * read goes through file(), which keeps results inside the given root by rejecting dot segments
 * and comparing canonical paths.
 */
#include "static_files.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <sstream>

#include "gifs.hpp"
#include "worker_script.hpp"

namespace tindrel::svc {
namespace {

namespace fs = std::filesystem;

// Error responses carry a JSON body such as {"error":"Not found"} with the given status; the
// content type is left at HttpResponse's default.
HttpResponse fail(unsigned status, const std::string& message) {
  HttpResponse r;
  r.status = status;
  r.body = nlohmann::json{{"error", message}}.dump();
  return r;
}

// Returns the whole file as raw bytes; binary mode keeps images and fonts byte-exact.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

// Lookup is exact and case-sensitive, so "png" gives image/png while "PNG" falls through to
// application/octet-stream.
std::string content_type_for(const std::string& ext) {
  static const std::map<std::string, std::string> types = {
      {"html", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"json", "application/json"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"ico", "image/x-icon"},
      {"woff2", "font/woff2"},
      {"woff", "font/woff"},
      {"txt", "text/plain; charset=utf-8"},
      {"mp3", "audio/mpeg"},
      {"ogg", "audio/ogg"},
      {"wav", "audio/wav"},
      {"mp4", "video/mp4"},
      {"webm", "video/webm"},
      {"pdf", "application/pdf"},
      {"zip", "application/zip"},
      {"wasm", "application/wasm"},
  };
  auto it = types.find(ext);
  return it == types.end() ? "application/octet-stream" : it->second;
}

HttpResponse StaticFiles::file(const fs::path& root, const std::string& rel) const {
  // NUL and backslash are refused before any path handling, so neither can split or re-separate a
  // name.
  if (rel.find('\0') != std::string::npos || rel.find('\\') != std::string::npos) {
    return fail(404, "Not found");
  }
  for (const auto& seg : split_path(rel)) {
    if (seg == ".." || seg == "." || seg.find('/') != std::string::npos)
      return fail(404, "Not found");
  }
  std::error_code ec;
  // relative_path drops a leading '/', so "/app.js" joins below root; joining an absolute path
  // would replace root instead.
  auto p = fs::weakly_canonical(root / fs::path(rel).relative_path(), ec);
  auto base = fs::weakly_canonical(root, ec);
  // Component-wise prefix test: with root /srv/dist and p /srv/dist/app.js, every root component
  // matches and a reaches base.end(); a path that resolves elsewhere stops early and gets a 404.
  auto [a, b] = std::mismatch(base.begin(), base.end(), p.begin(), p.end());
  if (ec || a != base.end() || !fs::is_regular_file(p, ec)) return fail(404, "Not found");
  HttpResponse r;
  r.body = read_file(p);
  auto ext = p.extension().string();
  // extension() keeps the dot (".js"), so it is stripped before the lookup.
  r.content_type = content_type_for(ext.empty() ? "" : ext.substr(1));
  return r;
}

HttpResponse StaticFiles::serve(const HttpRequest& req, std::string_view path) const {
  if (req.method != "GET" && req.method != "HEAD") return fail(405, "Method not allowed");
  // Matched on the raw path before decoding and sent with no-cache.
  if (path == "/sw.js") {
    HttpResponse r;
    r.content_type = "text/javascript; charset=utf-8";
    r.body = kServiceWorker;
    r.headers.push_back({"Cache-Control", "no-cache"});
    return r;
  }
  auto decoded = percent_decode(path, false);
  // "/uploads/" is 9 characters; the name after it must be 1 to 64 letters, digits or dots with no
  // "..", so it can hold no slash.
  if (decoded.rfind("/uploads/", 0) == 0) {
    auto name = decoded.substr(9);
    bool plain = !name.empty() && name.size() <= 64 &&
                 std::all_of(name.begin(), name.end(),
                             [](unsigned char ch) { return std::isalnum(ch) || ch == '.'; }) &&
                 name.find("..") == std::string::npos;
    if (!plain) return fail(404, "Not found");
    auto r = file(uploads_, name);
    r.headers.push_back({"X-Content-Type-Options", "nosniff"});
    r.headers.push_back({"Content-Security-Policy", "sandbox"});
    r.headers.push_back({"Cache-Control", "public, max-age=31536000, immutable"});
    return r;
  }
  // "/gifs/" plus ".gif" is 10 characters, so size > 10 guarantees a non-empty name:
  // "/gifs/wave.gif" renders "wave".
  if (decoded.rfind("/gifs/", 0) == 0 && decoded.size() > 10 &&
      decoded.substr(decoded.size() - 4) == ".gif") {
    auto body = render_gif(decoded.substr(6, decoded.size() - 10));
    if (body.empty()) return fail(404, "Not found");
    HttpResponse r;
    r.content_type = "image/gif";
    r.body = std::move(body);
    r.headers.push_back({"Cache-Control", "public, max-age=86400"});
    return r;
  }
  auto r = file(dist_, decoded == "/" ? "index.html" : decoded);
  // Only paths with no dot anywhere fall back, so a missing "/app.js" stays a 404 while
  // "/settings" gets the page.
  if (r.status == 404 && decoded.find('.') == std::string::npos) {
    r = file(dist_, "index.html");  // page routes fall back to the document
  }
  // HTML is revalidated on every load, unlike uploads and GIFs, which are cached.
  if (r.status == 200 && r.content_type.rfind("text/html", 0) == 0) {
    r.headers.push_back({"Cache-Control", "no-cache"});
  }
  return r;
}

}  // namespace tindrel::svc
