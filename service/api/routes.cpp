/*
 * Sends each API request to the first handler whose method and path pattern match, searching the
 * route tables of each area in a fixed order.
 */
#include <initializer_list>

#include "api/handlers.hpp"

namespace tindrel::svc::api {
namespace {

bool matches(std::string_view pattern, const std::vector<std::string>& seg) {
  std::size_t i = 0;
  while (!pattern.empty()) {
    auto slash = pattern.find('/');
    auto part = pattern.substr(0, slash);
    if (i == seg.size() || (part != "*" && seg[i] != part)) return false;
    ++i;
    pattern = slash == std::string_view::npos ? std::string_view() : pattern.substr(slash + 1);
  }
  return i == seg.size();
}

}  // namespace

HttpResponse dispatch(const Services& s, Ctx& c) {
  for (auto routes : {session_routes(), channel_routes(), message_routes(), media_routes(),
                      bot_routes(), push_routes()}) {
    for (const auto& r : routes) {
      if (r.method == c.req.method && matches(r.path, c.seg)) return r.handle(s, c);
    }
  }
  return fail(404, "Not found");
}

}  // namespace tindrel::svc::api
