/*
 * Stores uploaded files under the data directory with random names, and serves search and trending
 * lists from the built-in GIF catalogue. upload_extension takes the stored extension from the
 * client's filename, then from the declared type, and otherwise uses "bin". upload answers with
 * both a path and an absolute URL built from base_url. gifs walks the catalogue in order and stops
 * once the clamped limit is reached.
 */
#include <algorithm>

#include "api/handlers.hpp"
#include "crypto.hpp"
#include "fields.hpp"
#include "gifs.hpp"
#include "multipart.hpp"
#include "private_files.hpp"
#include "static_files.hpp"

namespace tindrel::svc::api {

namespace fs = std::filesystem;

namespace {

// Uploads keep one of these extensions (lower-cased) so they are served with a sensible type;
// anything else is stored as opaque bytes.
std::string upload_extension(const std::string& filename, const std::string& type) {
  static const std::vector<std::string> allowed = {
      "png", "jpg", "jpeg", "gif", "webp", "mp3", "ogg", "wav", "mp4", "webm", "pdf", "txt", "zip"};
  auto dot = filename.rfind('.');
  // Example: "Holiday.JPG" gives "jpg", while "notes.exe" falls through to the type check.
  if (dot != std::string::npos) {
    auto ext = filename.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (std::find(allowed.begin(), allowed.end(), ext) != allowed.end()) return ext;
  }
  // The first allowed extension whose content_type_for value begins with the declared type wins.
  // An empty type matches nothing and gives "bin".
  for (const auto& ext : allowed) {
    if (!type.empty() && content_type_for(ext).rfind(type, 0) == 0) return ext;
  }
  return "bin";
}

HttpResponse upload(const Services& s, Ctx& c) {
  auto type = c.req.header("content-type");
  if (type.rfind("multipart/form-data", 0) != 0) return fail(400, "Expected a multipart form");
  std::vector<Part> parts;
  if (!parse_multipart(type, c.req.body, parts)) return fail(400, "Malformed multipart body");
  // Only the first part named "file" is stored. Other parts are ignored, and later file parts are
  // never reached.
  for (const auto& p : parts) {
    if (p.name != "file") continue;
    if (p.data.empty()) return fail(400, "The file is empty");
    // Empty and oversized files are refused before anything is written.
    if (p.data.size() > s.config.upload_limit) return fail(413, "File too large");
    // The stored name is ours alone; the client's name only hints at the extension.
    auto name = random_hex(16) + "." + upload_extension(p.filename, p.type);
    std::error_code ec;
    auto uploads = s.config.data / "uploads";
    make_private_dir(uploads, ec);
    if (!write_private_file(uploads / name, p.data)) return fail(500, "Could not store the file");
    auto path = "/uploads/" + name;
    json r = {{"url", s.base_url(c.req) + path},
              {"path", path},
              {"size", p.data.size()},
              {"type", content_type_for(name.substr(name.rfind('.') + 1))}};
    // The client's filename is echoed only when it is valid text of at most 255 bytes; otherwise
    // the answer has no name.
    if (valid_text(p.filename) && p.filename.size() <= 255) r["name"] = p.filename;
    return reply(201, r);
  }
  return fail(400, "No part named file");
}

HttpResponse gifs(const Services& s, Ctx& c) {
  const auto& kind = c.seg[1];
  if (kind != "search" && kind != "trending") return fail(404, "Not found");
  auto limit = clamp_limit(c.query, 20, 50);
  std::string q = c.query.count("q") ? trim(c.query["q"]) : "";
  std::transform(q.begin(), q.end(), q.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  json list = json::array();
  for (const auto& g : gif_catalogue()) {
    // The limit is checked before each entry, so the list never exceeds it, and trending simply
    // takes the first limit entries in catalogue order.
    if (static_cast<int>(list.size()) >= limit) break;
    if (kind == "search") {
      auto title = g.title;
      std::transform(title.begin(), title.end(), title.begin(),
                     [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
      // A search with an empty q returns nothing. The lower-cased query is compared with
      // lower-cased titles, but ids are matched as stored.
      if (q.empty() || (title.find(q) == std::string::npos && g.id.find(q) == std::string::npos)) {
        continue;
      }
    }
    auto url = s.base_url(c.req) + "/gifs/" + g.id + ".gif";
    list.push_back({{"id", g.id}, {"url", url}, {"preview", url}, {"title", g.title}});
  }
  return reply(200, {{"results", list}});
}

}  // namespace

std::span<const Route> media_routes() {
  static constexpr Route routes[] = {
      {"POST", "upload", upload},
      {"GET", "gifs/*", gifs},
  };
  return routes;
}

}  // namespace tindrel::svc::api
