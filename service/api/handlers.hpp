// The JSON API's handlers, one file per area; each file keeps its handlers to itself and offers
// the routes that reach them.
#pragma once

#include <span>
#include <string_view>

#include "api/common.hpp"

namespace tindrel::svc::api {

using Handler = HttpResponse (*)(const Services& s, Ctx& c);

// One route: the method and the path under /api/v1, where "*" stands for any one segment.
struct Route {
  std::string_view method;
  std::string_view path;
  Handler handle;
};

// Telegram login, the admin's approvals, the directory and the caller's own record.
std::span<const Route> session_routes();
// Channels, direct messages, members and blocking.
std::span<const Route> channel_routes();
// History, threads, search, pins and scheduled messages.
std::span<const Route> message_routes();
// Uploads and the GIF catalogue.
std::span<const Route> media_routes();
// A person's bots and their keys.
std::span<const Route> bot_routes();
// Web push subscriptions.
std::span<const Route> push_routes();

// The one request that needs no key: its caller has none yet.
HttpResponse telegram_login(const Services& s, Ctx& c);

// The answer of the route that the request's method and path match, else 404.
HttpResponse dispatch(const Services& s, Ctx& c);

}  // namespace tindrel::svc::api
