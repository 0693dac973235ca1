// The JSON API's handlers, one class per area; each lives in its own file beside the store and
// hub calls it makes.
#pragma once

#include <filesystem>

#include "api/common.hpp"

namespace tindrel::svc::api {

// Telegram login, the admin's approvals, the directory and the caller's own record.
class SessionApi : public Area {
 public:
  using Area::Area;
  HttpResponse telegram(Ctx& c);
  HttpResponse admin_pending(Ctx& c);
  HttpResponse admin_decide(Ctx& c, bool approve);
  HttpResponse users(Ctx& c);
  HttpResponse me(Ctx& c);

 private:
  json user_record(const User& u);
  json registration_record(const User& u);
};

// Channels, direct messages, members and blocking.
class ChannelsApi : public Area {
 public:
  using Area::Area;
  HttpResponse channels(Ctx& c);
  HttpResponse create_channel(Ctx& c);
  HttpResponse patch_channel(Ctx& c);
  HttpResponse dm(Ctx& c);
  HttpResponse members(Ctx& c);
  HttpResponse add_member(Ctx& c);
  HttpResponse remove_member(Ctx& c);
  HttpResponse block(Ctx& c);
  HttpResponse blocked(Ctx& c);
};

// History, threads, search, pins and scheduled messages.
class MessagesApi : public Area {
 public:
  using Area::Area;
  HttpResponse history(Ctx& c);
  HttpResponse delete_message(Ctx& c);
  HttpResponse thread(Ctx& c);
  HttpResponse search(Ctx& c);
  HttpResponse pins(Ctx& c);
  HttpResponse pin(Ctx& c, bool add);
  HttpResponse schedule(Ctx& c);
};

// Uploads and the GIF catalogue.
class MediaApi : public Area {
 public:
  MediaApi(const Config& config, Store& store, Hub& hub, Accounts& accounts,
           std::filesystem::path uploads)
      : Area(config, store, hub, accounts), uploads_(std::move(uploads)) {}
  HttpResponse upload(Ctx& c);
  HttpResponse gifs(Ctx& c);

 private:
  std::filesystem::path uploads_;
};

// A person's bots and their keys.
class BotsApi : public Area {
 public:
  using Area::Area;
  HttpResponse bots(Ctx& c);
  HttpResponse create_bot(Ctx& c);
  HttpResponse delete_bot(Ctx& c);
};

// Web push subscriptions.
class PushApi : public Area {
 public:
  using Area::Area;
  HttpResponse vapid(Ctx& c);
  HttpResponse push_subscribe(Ctx& c);
  HttpResponse push_unsubscribe(Ctx& c);
};

}  // namespace tindrel::svc::api
