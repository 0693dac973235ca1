// The JSON API against a running service: paging, threads, search, pins, scheduling, uploads,
// the Telegram check, bots, admin rights, CORS and bad bodies.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>

#include "crypto.hpp"
#include "harness.hpp"

namespace tindrel::test {
namespace {

// Sends as the client's user and waits for the MSG_RECV that comes back, returning its seq, or 0
// after a failed expectation. The harness argument is unused.
std::int64_t post(Harness& h, WsClient& c, const std::string& channel, const std::string& text,
                  std::int64_t reply_to = 0) {
  c.send(svc::MSG_SEND, {{"channel_id", channel}, {"content", text}, {"reply_to", reply_to}});
  auto f = c.wait_for(svc::MSG_RECV);
  EXPECT_TRUE(f);
  (void)h;
  return f ? f->body["seq"].get<std::int64_t>() : 0;
}

// Walks general's history with direction=older, taking a first page of 30 and then pages of 50,
// and follows next_cursor until has_more is false.
TEST(History, PagesThroughEveryMessageOnceNewestFirst) {
  Harness h;
  std::string cursor;
  std::set<std::int64_t> seen;
  std::int64_t lowest = INT64_MAX;
  int pages = 0;
  bool more = true;
  while (more) {
    std::string target =
        "/api/v1/channels/general/messages?limit=" + std::string(pages == 0 ? "30" : "50") +
        "&direction=older";
    if (!cursor.empty()) target += "&cursor=" + cursor;
    auto r = api(h.port(), "GET", target, h.key("Carol"));
    ASSERT_EQ(r.status, 200u) << r.raw;
    auto& msgs = r.body["messages"];
    ASSERT_LE(msgs.size(), pages == 0 ? 30u : 50u);
    for (std::size_t i = 0; i < msgs.size(); ++i) {
      auto seq = msgs[i]["seq"].get<std::int64_t>();
      // Each seq must lie below the lowest seq of the previous page, so the pages move strictly
      // towards older messages.
      EXPECT_LT(seq, lowest) << "pages overlap";
      if (i > 0) {
        // Within a page the order is ascending, which is why msgs[0] holds the page's lowest seq
        // below.
        EXPECT_GT(seq, msgs[i - 1]["seq"].get<std::int64_t>());
      }
      EXPECT_TRUE(seen.insert(seq).second);
      for (auto field : {"channel_id", "sender_id", "sender_name", "content", "timestamp"}) {
        EXPECT_TRUE(msgs[i].contains(field)) << field;
      }
    }
    if (!msgs.empty()) lowest = msgs[0]["seq"].get<std::int64_t>();
    more = r.body["has_more"].get<bool>();
    cursor = r.body["next_cursor"].get<std::string>();
    // has_more and a non-empty next_cursor must agree on every page, including the last.
    EXPECT_EQ(more, !cursor.empty());
    ++pages;
    // Keeps a service that never reports the end from looping the test forever.
    ASSERT_LT(pages, 20);
  }
  EXPECT_EQ(lowest, 1);
  // The lowest seq is 1 and no seq repeats, so a set as large as its highest seq has no gaps: a
  // highest seq of 95 needs all of 1 to 95.
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(*seen.rbegin()));
  // With pages of 30 and then 50, a third request happens only when the second page still reported
  // more.
  EXPECT_GE(pages, 3);
}

TEST(History, RefusesBadCursorsAndUnknownChannels) {
  Harness h;
  // A cursor of letters and one carrying a quote both get 400, an unknown channel gets 404, and a
  // negative limit is accepted.
  for (auto [target, status] : {std::pair{"/api/v1/channels/general/messages?cursor=zzz", 400u},
                                std::pair{"/api/v1/channels/general/messages?cursor=s1%27--", 400u},
                                std::pair{"/api/v1/channels/nope/messages", 404u},
                                std::pair{"/api/v1/channels/general/messages?limit=-5", 200u}}) {
    EXPECT_EQ(api(h.port(), "GET", target, h.key("Bob")).status, status) << target;
  }
}

// Replies are linked by reply_to, so the unrelated message posted between them must not appear
// among the replies.
TEST(Threads, ParentAndItsReplies) {
  Harness h;
  auto alice = h.client("Alice");
  auto parent = post(h, *alice, "random", "question?");
  auto r1 = post(h, *alice, "random", "answer one", parent);
  post(h, *alice, "random", "unrelated");
  auto r2 = post(h, *alice, "random", "answer two", parent);
  auto r = api(h.port(), "GET", "/api/v1/threads/random/" + std::to_string(parent), h.key("Bob"));
  ASSERT_EQ(r.status, 200u) << r.raw;
  EXPECT_EQ(r.body["parent"]["content"], "question?");
  ASSERT_EQ(r.body["replies"].size(), 2u);
  EXPECT_EQ(r.body["replies"][0]["seq"], r1);
  EXPECT_EQ(r.body["replies"][1]["seq"], r2);
  EXPECT_EQ(api(h.port(), "GET", "/api/v1/threads/random/999999", h.key("Bob")).status, 404u);
}

TEST(Search, FindsTextLiterallyInChannelsTheCallerMayRead) {
  Harness h;
  auto alice = h.client("Alice");
  post(h, *alice, "random", "50% done");
  post(h, *alice, "random", "500 done");
  post(h, *alice, "core-team", "secret 50% plan");
  // The query decodes to "50%", which matches "50% done" but not "500 done", so the percent sign
  // is searched as a character and not as a wildcard.
  auto r = api(h.port(), "GET", "/api/v1/search?q=50%25&channel_id=random", h.key("Carol"));
  ASSERT_EQ(r.status, 200u);
  ASSERT_EQ(r.body["messages"].size(), 1u);
  EXPECT_EQ(r.body["messages"][0]["content"], "50% done");
  // Carol cannot read core-team, so the search is refused outright instead of returning an empty
  // list.
  EXPECT_EQ(api(h.port(), "GET", "/api/v1/search?q=50&channel_id=core-team", h.key("Carol")).status,
            403u);
}

TEST(Pins, PinListUnpin) {
  Harness h;
  auto bob = h.client("Bob");
  auto seq = post(h, *bob, "core-team", "pin me");
  auto key = h.key("Bob");
  // Bob is a member of core-team and may pin his own message, and the pin list also names its
  // sender.
  EXPECT_EQ(api(h.port(), "POST", "/api/v1/pins/core-team", key, {{"seq", seq}}).status, 200u);
  auto list = api(h.port(), "GET", "/api/v1/pins/core-team", key);
  ASSERT_EQ(list.body["pins"].size(), 1u);
  EXPECT_EQ(list.body["pins"][0]["seq"], seq);
  EXPECT_EQ(list.body["pins"][0]["sender_name"], "Bob");
  // Carol is refused because she is not in core-team, as the Bearer channel list test shows.
  EXPECT_EQ(api(h.port(), "POST", "/api/v1/pins/core-team", h.key("Carol"), {{"seq", seq}}).status,
            403u);
  EXPECT_EQ(
      api(h.port(), "DELETE", "/api/v1/pins/core-team?seq=" + std::to_string(seq), key).status,
      200u);
  EXPECT_TRUE(api(h.port(), "GET", "/api/v1/pins/core-team", key).body["pins"].empty());
}

TEST(Scheduled, DeliveredWhenItsTimeComes) {
  Harness h;
  auto bob = h.client("Bob");
  // Spaces around the content are trimmed, as the delivered "later" shows, and send_at is a minute
  // past the harness's clock.
  auto r = api(h.port(), "POST", "/api/v1/scheduled", h.key("Alice"),
               {{"channel_id", "general"}, {"content", " later "}, {"send_at", h.now + 60}});
  ASSERT_EQ(r.status, 201u) << r.raw;
  bob->send(svc::CHAN_LIST);
  // Waiting for this answer drains any frames already queued for Bob, so the next check starts
  // from an empty queue.
  ASSERT_TRUE(bob->wait_for(svc::CHAN_LIST_RES));
  // Not yet: the next frame after a fresh request is that request's answer.
  bob->send(svc::CHAN_LIST);
  auto f = bob->next();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->op, svc::CHAN_LIST_RES);
  // Moves the harness's clock one second past send_at, after which the message must arrive without
  // any further request.
  h.now += 61;
  f = bob->wait_for(svc::MSG_RECV);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->body["content"], "later");
  // The message goes out under the id of Alice, who scheduled it.
  EXPECT_EQ(f->body["sender_id"], h.id("Alice"));
}

TEST(Scheduled, SurvivesARestart) {
  Harness h;
  auto r = api(h.port(), "POST", "/api/v1/scheduled", h.key("Carol"),
               {{"channel_id", "random"}, {"content", "after restart"}, {"send_at", h.now + 3600}});
  ASSERT_EQ(r.status, 201u);
  // The restart comes before send_at, so delivery depends on the schedule surviving the restart.
  h.restart();
  h.now += 7200;
  auto bob = h.client("Bob");
  // Bob joins random with since_seq 40 and must then receive the scheduled message as a MSG_RECV.
  bob->send(svc::CHAN_JOIN, {{"channel_id", "random"}, {"since_seq", 40}});
  auto f = bob->wait_for(svc::MSG_RECV);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->body["content"], "after restart");
}

TEST(Scheduled, RefusesBadRequests) {
  Harness h;
  auto key = h.key("Carol");
  // Each body is wrong in one way: a send_at in the past, content of spaces only, no send_at, or a
  // channel Carol may not post to.
  for (const auto& body :
       {json{{"channel_id", "random"}, {"content", "x"}, {"send_at", h.now - 3600}},
        json{{"channel_id", "random"}, {"content", "  "}, {"send_at", h.now + 5}},
        json{{"channel_id", "random"}, {"content", "x"}},
        json{{"channel_id", "core-team"}, {"content", "x"}, {"send_at", h.now + 5}}}) {
    auto r = api(h.port(), "POST", "/api/v1/scheduled", key, body);
    EXPECT_GE(r.status, 400u) << body.dump();
    EXPECT_TRUE(r.body["error"].is_string());
  }
}

std::string multipart(const std::string& filename, const std::string& type,
                      const std::string& data) {
  // One part named file under the fixed boundary XyZ, which the Content-Type header in upload must
  // name.
  return "--XyZ\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + filename +
         "\"\r\nContent-Type: " + type + "\r\n\r\n" + data + "\r\n--XyZ--\r\n";
}

HttpResult upload(Harness& h, const std::string& filename, const std::string& data) {
  return http(h.port(), "POST", "/api/v1/upload",
              {{"X-API-Key", h.key("Bob")}, {"Content-Type", "multipart/form-data; boundary=XyZ"}},
              multipart(filename, "image/png", data));
}

TEST(Uploads, StoredUnderARandomNameAndServedBack) {
  // The limit is 1000 bytes, and the 108-byte body fits under it.
  Harness h([](svc::Config& c) { c.upload_limit = 1000; });
  std::string bytes = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(100, '\0');
  auto r = upload(h, "cat.png", bytes);
  ASSERT_EQ(r.status, 201u) << r.raw;
  std::string path = r.body["path"];
  EXPECT_EQ(path.rfind("/uploads/", 0), 0u);
  EXPECT_EQ(path.find("cat"), std::string::npos);
  EXPECT_EQ(r.body["url"], "http://127.0.0.1:" + std::to_string(h.port()) + path);
  auto back = http(h.port(), "GET", path);
  EXPECT_EQ(back.status, 200u);
  // The path returns the exact bytes, typed as the part declared them, with nosniff so a browser
  // keeps that type.
  EXPECT_EQ(back.raw, bytes);
  EXPECT_EQ(back.headers["content-type"], "image/png");
  EXPECT_EQ(back.headers["x-content-type-options"], "nosniff");
}

TEST(Uploads, ClientNamesNeverBecomePaths) {
  Harness h([](svc::Config& c) { c.upload_limit = 1000; });
  // Names with parent steps, absolute paths, backslashes or subfolders are still accepted, since
  // none of them becomes the stored name.
  for (auto name : {"../../tindrel.db", "/etc/passwd", "..\\..\\x.png", "a/b/c.sh"}) {
    auto r = upload(h, name, "data");
    ASSERT_EQ(r.status, 201u) << name;
    std::string stored = r.body["path"];
    EXPECT_EQ(stored.find(".."), std::string::npos) << stored;
    // "/uploads/" is 9 characters, so no slash from position 9 on means a single file name
    // directly inside data/uploads, which substr(9) checks on disk.
    EXPECT_EQ(stored.find('/', 9), std::string::npos) << stored;
    EXPECT_TRUE(std::filesystem::exists(h.data() / "uploads" / stored.substr(9))) << stored;
  }
  // Traversal, plain or percent-encoded, and the bare folder all give 404 and never return the
  // database file's text.
  for (auto target : {"/uploads/..%2Ftindrel.db", "/uploads/../tindrel.db",
                      "/uploads/%2e%2e/service.secret", "/uploads/"}) {
    auto r = http(h.port(), "GET", target);
    EXPECT_EQ(r.status, 404u) << target;
    EXPECT_EQ(r.raw.find("SQLite"), std::string::npos) << target;
  }
}

TEST(Uploads, RefusesWhatIsTooLargeOrMalformed) {
  Harness h([](svc::Config& c) { c.upload_limit = 1000; });
  // 1001 bytes is one over the limit and 200 KiB is far over it, so both get 413.
  EXPECT_EQ(upload(h, "big.png", std::string(1001, 'x')).status, 413u);
  auto r = upload(h, "huge.png", std::string(200 * 1024, 'x'));
  EXPECT_EQ(r.status, 413u);
  auto bad =
      http(h.port(), "POST", "/api/v1/upload",
           {{"X-API-Key", h.key("Bob")}, {"Content-Type", "multipart/form-data; boundary=Q"}},
           "--Q\r\nno end");
  EXPECT_EQ(bad.status, 400u);
  EXPECT_EQ(upload(h, "ok.png", "fine").status, 201u);
}

// One login attempt: how old its auth_date is, whether a field is changed after signing, and the
// status expected.
struct TelegramCase {
  const char* label;
  std::int64_t age;  // seconds before now
  bool tamper;
  unsigned status;
};

class TelegramTest : public ::testing::TestWithParam<TelegramCase> {};

TEST_P(TelegramTest, ChecksTheWidgetSignature) {
  const std::string token = "777:bot-token";
  Harness h([&](svc::Config& c) { c.telegram_bot_token = token; });
  auto date = h.now - GetParam().age;
  json user = {{"id", 99},
               {"first_name", "Eve"},
               {"username", "eve"},
               {"photo_url", "https://t.example/p.jpg"},
               {"auth_date", date}};
  // Every field except hash, as key=value, sorted by key and joined by newlines; its HMAC-SHA256
  // under the SHA-256 of the bot token becomes hash.
  std::string check = "auth_date=" + std::to_string(date) +
                      "\nfirst_name=Eve\nid=99\nphoto_url=https://t.example/p.jpg\nusername=eve";
  user["hash"] = svc::to_hex(svc::hmac_sha256(svc::sha256(token), check));
  // Changing first_name after signing means the hash no longer matches.
  if (GetParam().tamper) user["first_name"] = "Mallory";
  auto r = api(h.port(), "POST", "/api/v1/auth/telegram", "", user);
  EXPECT_EQ(r.status, GetParam().status) << r.raw;
  if (r.status == 200u) {
    EXPECT_EQ(r.body["pending"], false);
    EXPECT_EQ(r.body["name"], "Eve");
    // The returned api_key must open a websocket session as Eve.
    auto c = WsClient::connect(h.port());
    auto ok = c->auth(r.body["api_key"]);
    ASSERT_TRUE(ok);
    EXPECT_EQ((*ok)["user_name"], "Eve");
  } else {
    EXPECT_TRUE(r.body["error"].is_string());
  }
}

// Ten seconds old passes, while two days old and an hour in the future are refused, like the
// changed field.
INSTANTIATE_TEST_SUITE_P(Logins, TelegramTest,
                         ::testing::Values(TelegramCase{"good", 10, false, 200u},
                                           TelegramCase{"bad_hash", 10, true, 401u},
                                           TelegramCase{"stale", 2 * 86400, false, 401u},
                                           TelegramCase{"future", -3600, false, 401u}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(Bots, AtMostFivePerOwnerAndKeysOnlyForTheOwner) {
  Harness h;
  auto key = h.key("Bob");
  for (int i = 0; i < 5; ++i) {
    // The surrounding spaces in each name are trimmed, as "bot 0" in the list shows.
    auto r = api(h.port(), "POST", "/api/v1/bots", key, {{"name", " bot " + std::to_string(i)}});
    ASSERT_EQ(r.status, 201u) << r.raw;
  }
  auto sixth = api(h.port(), "POST", "/api/v1/bots", key, {{"name", "one too many"}});
  // A sixth bot for the same owner is a conflict, 409.
  EXPECT_EQ(sixth.status, 409u);
  EXPECT_TRUE(sixth.body["error"].is_string());
  auto list = api(h.port(), "GET", "/api/v1/bots", key);
  ASSERT_EQ(list.body["count"], 5);
  EXPECT_EQ(list.body["bots"][0]["name"], "bot 0");
  // The listed key is the bot's own: it authenticates as the bot.
  auto c = WsClient::connect(h.port());
  auto ok = c->auth(list.body["bots"][0]["api_key"]);
  ASSERT_TRUE(ok);
  EXPECT_EQ((*ok)["id"], list.body["bots"][0]["id"]);
  // Another user sees none of them and cannot delete them.
  EXPECT_EQ(api(h.port(), "GET", "/api/v1/bots", h.key("Carol")).body["count"], 0);
  std::string bot_id = list.body["bots"][0]["id"];
  // Carol's delete gets 404, as if the bot did not exist, while the owner's delete succeeds and
  // the count drops to 4.
  EXPECT_EQ(api(h.port(), "DELETE", "/api/v1/bots/" + bot_id, h.key("Carol")).status, 404u);
  EXPECT_EQ(api(h.port(), "DELETE", "/api/v1/bots/" + bot_id, key).status, 200u);
  EXPECT_EQ(api(h.port(), "GET", "/api/v1/bots", key).body["count"], 4);
}

struct AdminCase {
  const char* method;
  const char* target;
};

class AdminTest : public ::testing::TestWithParam<AdminCase> {};

TEST_P(AdminTest, OnlyAdminsMayUseIt) {
  Harness h;
  // POST bodies name a user who does not exist, so an admin may get some error other than 403,
  // which is all this test requires.
  auto body = std::string(GetParam().method) == "POST" ? json{{"user_id", "nobody"}} : json();
  auto as_bob = api(h.port(), GetParam().method, GetParam().target, h.key("Bob"), body);
  EXPECT_EQ(as_bob.status, 403u);
  auto as_alice = api(h.port(), GetParam().method, GetParam().target, h.key("Alice"), body);
  EXPECT_NE(as_alice.status, 403u) << as_alice.raw;
  EXPECT_EQ(api(h.port(), GetParam().method, GetParam().target, "", body).status, 401u);
}

INSTANTIATE_TEST_SUITE_P(Endpoints, AdminTest,
                         ::testing::Values(AdminCase{"GET", "/api/v1/admin/pending"},
                                           AdminCase{"POST", "/api/v1/admin/approve"},
                                           AdminCase{"POST", "/api/v1/admin/reject"},
                                           AdminCase{"GET", "/api/v1/users"}));

TEST(Users, SearchIsOpenToMembersAndFindsByName) {
  Harness h;
  // Without q this endpoint is admin-only, as AdminTest shows, but with q Bob gets 200, and "car"
  // matches only Carol.
  auto r = api(h.port(), "GET", "/api/v1/users?q=car", h.key("Bob"));
  ASSERT_EQ(r.status, 200u);
  ASSERT_EQ(r.body["users"].size(), 1u);
  EXPECT_EQ(r.body["users"][0]["name"], "Carol");
  auto all = api(h.port(), "GET", "/api/v1/users", h.key("Alice"));
  EXPECT_EQ(all.body["users"].size(), 3u);
}

// The admin view shows presence from `online`; `status` stays the account's state.
TEST(Users, DirectoryTellsPresenceApartFromAccountState) {
  Harness h;
  // Bob's open websocket is what makes him online, and Carol has none.
  auto bob = h.client("Bob");
  auto all = api(h.port(), "GET", "/api/v1/users", h.key("Alice"));
  ASSERT_EQ(all.status, 200u);
  std::map<std::string, json> by_name;
  for (const auto& u : all.body["users"]) by_name[u["name"].get<std::string>()] = u;
  EXPECT_EQ(by_name["Bob"]["online"], true);
  EXPECT_EQ(by_name["Carol"]["online"], false);
  EXPECT_EQ(by_name["Bob"]["status"], "active");
  EXPECT_EQ(by_name["Carol"]["status"], "active");
}

TEST(Channels, BearerKeyListsChannelsOnlyThere) {
  Harness h;
  // A Bearer key is accepted here and gets a bare array, while the same key on /api/v1/blocked
  // gets 401.
  auto list =
      http(h.port(), "GET", "/api/v1/channels", {{"Authorization", "Bearer " + h.key("Carol")}});
  ASSERT_EQ(list.status, 200u);
  ASSERT_TRUE(list.body.is_array());
  std::set<std::string> names;
  for (const auto& c : list.body) names.insert(c["name"]);
  EXPECT_TRUE(names.count("general"));
  // Carol's list has general but not core-team, which she is not a member of.
  EXPECT_FALSE(names.count("core-team"));
  EXPECT_EQ(
      http(h.port(), "GET", "/api/v1/blocked", {{"Authorization", "Bearer " + h.key("Carol")}})
          .status,
      401u);
}

TEST(Channels, CreateRenameMembersAndDirectMessages) {
  Harness h;
  auto alice = h.key("Alice");
  auto bob_ws = h.client("Bob");
  // Alice creates a private channel and owns it, and until she adds Bob his request for its
  // members is refused.
  auto created =
      api(h.port(), "POST", "/api/v1/channels", alice, {{"name", "plans"}, {"type", "private"}});
  ASSERT_EQ(created.status, 201u) << created.raw;
  std::string id = created.body["channel"]["id"];
  EXPECT_EQ(api(h.port(), "GET", "/api/v1/members/" + id, h.key("Bob")).status, 403u);
  EXPECT_EQ(
      api(h.port(), "POST", "/api/v1/members/" + id, alice, {{"user_id", h.id("Bob")}}).status,
      200u);
  // Adding Bob pushes a CHAN_INFO to his open socket with the new member count.
  auto info = bob_ws->wait_for(svc::CHAN_INFO);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->body["id"], id);
  EXPECT_EQ(info->body["member_count"], 2);
  // Bob, a member but not the owner, may rename the channel, and the name is trimmed to "roadmap".
  EXPECT_EQ(api(h.port(), "PATCH", "/api/v1/channels/" + id, h.key("Bob"), {{"name", " roadmap "}})
                .status,
            200u);
  info = bob_ws->wait_for(svc::CHAN_INFO);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->body["name"], "roadmap");
  auto members = api(h.port(), "GET", "/api/v1/members/" + id, h.key("Bob"));
  ASSERT_EQ(members.body["members"].size(), 2u);
  EXPECT_EQ(members.body["members"][0]["status"], "owner");
  // Bob may not remove Alice, the owner, but may leave.
  EXPECT_EQ(
      api(h.port(), "DELETE", "/api/v1/members/" + id, h.key("Bob"), {{"user_id", h.id("Alice")}})
          .status,
      403u);
  EXPECT_EQ(
      api(h.port(), "DELETE", "/api/v1/members/" + id, h.key("Bob"), {{"user_id", h.id("Bob")}})
          .status,
      200u);

  // The user id is trimmed before lookup, and opening the DM from the other side returns the same
  // id, so a pair has one DM.
  auto dm =
      api(h.port(), "POST", "/api/v1/dm", h.key("Carol"), {{"user_id", " " + h.id("Bob") + " "}});
  ASSERT_EQ(dm.status, 200u) << dm.raw;
  EXPECT_EQ(dm.body["other_user"], "Bob");
  auto again = api(h.port(), "POST", "/api/v1/dm", h.key("Bob"), {{"user_id", h.id("Carol")}});
  EXPECT_EQ(again.body["id"], dm.body["id"]);
  EXPECT_EQ(api(h.port(), "POST", "/api/v1/dm", h.key("Bob"), {{"user_id", "user_nobody"}}).status,
            404u);
}

TEST(Blocking, BlockUnblockAndList) {
  Harness h;
  auto key = h.key("Carol");
  // Blocking Bob puts his id, and only his, in Carol's blocked list, and unblocking empties it
  // again.
  EXPECT_EQ(
      api(h.port(), "POST", "/api/v1/block", key, {{"target_id", h.id("Bob")}, {"action", "block"}})
          .status,
      200u);
  EXPECT_EQ(api(h.port(), "GET", "/api/v1/blocked", key).body["blocked"],
            json::array({h.id("Bob")}));
  api(h.port(), "POST", "/api/v1/block", key, {{"target_id", h.id("Bob")}, {"action", "unblock"}});
  EXPECT_TRUE(api(h.port(), "GET", "/api/v1/blocked", key).body["blocked"].empty());
  // An action other than block or unblock is refused with 400.
  EXPECT_EQ(
      api(h.port(), "POST", "/api/v1/block", key, {{"target_id", h.id("Bob")}, {"action", "x"}})
          .status,
      400u);
}

TEST(Messages, RestDeleteOnlyForTheAuthor) {
  Harness h;
  auto alice = h.client("Alice");
  auto seq = std::to_string(post(h, *alice, "general", "mine"));
  // Only the author may delete over REST, and the deletion then reaches the author's socket as
  // MSG_DELETE_RECV with the same seq.
  EXPECT_EQ(
      api(h.port(), "DELETE", "/api/v1/channels/general/messages/" + seq, h.key("Bob")).status,
      403u);
  EXPECT_EQ(
      api(h.port(), "DELETE", "/api/v1/channels/general/messages/" + seq, h.key("Alice")).status,
      200u);
  auto f = alice->wait_for(svc::MSG_DELETE_RECV);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->body["seq"].get<std::int64_t>(), std::stoll(seq));
}

TEST(Gifs, TrendingAndSearchRespectTheLimit) {
  Harness h;
  auto key = h.key("Bob");
  auto trending = api(h.port(), "GET", "/api/v1/gifs/trending?limit=7", key);
  ASSERT_EQ(trending.body["results"].size(), 7u);
  // The query is uppercase and each title only needs to contain "at", so titles match whatever
  // case their first letter has.
  auto search = api(h.port(), "GET", "/api/v1/gifs/search?q=CAT&limit=20", key);
  ASSERT_FALSE(search.body["results"].empty());
  for (const auto& g : search.body["results"]) {
    std::string title = g["title"];
    EXPECT_NE(title.find("at"), std::string::npos) << title;
  }
  std::string url = trending.body["results"][0]["url"];
  // Only the part from /gifs/ on is requested, so the image comes from this service whatever host
  // the url names.
  auto image = http(h.port(), "GET", url.substr(url.find("/gifs/")));
  EXPECT_EQ(image.status, 200u);
  // The body must be a GIF89a image, judged by its header and its final byte.
  EXPECT_EQ(image.raw.substr(0, 6), "GIF89a");
  EXPECT_EQ(image.raw.back(), '\x3B');
}

TEST(Push, KeyIsStableAndSubscriptionsComeAndGo) {
  Harness h;
  auto key = h.key("Bob");
  // The public key must be the same after a restart, so the service keeps it instead of making a
  // new one at each start.
  auto first = api(h.port(), "GET", "/api/v1/push/vapid-key", key).body["public_key"];
  ASSERT_TRUE(first.is_string());
  EXPECT_EQ(first.get<std::string>().size(), 87u);  // 65 bytes in base64url
  h.restart();
  EXPECT_EQ(api(h.port(), "GET", "/api/v1/push/vapid-key", key).body["public_key"], first);
  json sub = {{"endpoint", "https://push.example/abc"},
              {"keys", {{"p256dh", "BPk"}, {"auth", "xyz"}}}};
  EXPECT_EQ(api(h.port(), "POST", "/api/v1/push/subscribe", key, sub).status, 201u);
  EXPECT_EQ(api(h.port(), "POST", "/api/v1/push/subscribe", key, {{"endpoint", "http://x"}}).status,
            400u);
  EXPECT_EQ(api(h.port(), "POST", "/api/v1/push/unsubscribe", key,
                {{"endpoint", "https://push.example/abc"}})
                .status,
            200u);
}

TEST(Cors, DesktopOriginIsAllowedOthersAreNot) {
  Harness h([](svc::Config& c) { c.allow_origins = {"http://localhost:5173"}; });
  for (auto [origin, allowed] :
       {std::pair{"tindrel://tindrel.localhost", true}, std::pair{"http://localhost:5173", true},
        std::pair{"https://evil.example", false}}) {
    auto pre = http(h.port(), "OPTIONS", "/api/v1/channels",
                    {{"Origin", origin},
                     {"Access-Control-Request-Method", "POST"},
                     {"Access-Control-Request-Headers", "x-api-key,content-type"}});
    // An allowed origin gets 204, its own origin echoed back and all three headers allowed, while
    // any other origin gets 403 and no allow-origin header.
    EXPECT_EQ(pre.status, allowed ? 204u : 403u) << origin;
    EXPECT_EQ(pre.headers.count("access-control-allow-origin"), allowed ? 1u : 0u) << origin;
    if (allowed) {
      EXPECT_EQ(pre.headers["access-control-allow-origin"], origin);
      auto h2 = pre.headers["access-control-allow-headers"];
      for (auto name : {"X-API-Key", "Authorization", "Content-Type"}) {
        EXPECT_NE(h2.find(name), std::string::npos) << name;
      }
    }
    // Ordinary requests follow the same rule: the allow-origin header appears only for an allowed
    // origin.
    auto get =
        http(h.port(), "GET", "/api/v1/blocked", {{"Origin", origin}, {"X-API-Key", h.key("Bob")}});
    EXPECT_EQ(get.headers.count("access-control-allow-origin"), allowed ? 1u : 0u) << origin;
  }
}

TEST(BadInput, MalformedBodiesGetAnErrorAndTheServiceStaysUp) {
  Harness h;
  auto key = h.key("Bob");
  // Broken JSON, an array, a bare string, an object where a string belongs, and bytes that are not
  // UTF-8 each get 400 and an error text.
  for (auto body : {"{", "[1,2]", "\"text\"", "{\"user_id\": {\"$gt\": 1}}", "\xff\xfe"}) {
    auto r = http(h.port(), "POST", "/api/v1/dm",
                  {{"X-API-Key", key}, {"Content-Type", "application/json"}}, body);
    EXPECT_EQ(r.status, 400u) << body;
    EXPECT_TRUE(r.body["error"].is_string()) << body;
  }
  // A 1 MiB body gets 413 even though it is only spaces.
  auto big = http(h.port(), "POST", "/api/v1/dm",
                  {{"X-API-Key", key}, {"Content-Type", "application/json"}},
                  std::string(1024 * 1024, ' '));
  EXPECT_EQ(big.status, 413u);
  EXPECT_EQ(api(h.port(), "GET", "/api/v1/no/such/thing", key).status, 404u);
  // A nonsense request line, a 40000-byte line, a 20000-byte header name, an oversized
  // Content-Length and bytes that are not HTTP must each get no 200 OK.
  for (const auto& junk :
       {std::string("GARBAGE\r\n\r\n"), std::string(40000, 'A') + "\r\n\r\n",
        std::string("GET / HTTP/1.1\r\nHost: x\r\n") + std::string(20000, 'h') + ": v\r\n\r\n",
        std::string("POST /api/v1/dm HTTP/1.1\r\nContent-Length: 99999999999\r\n\r\n"),
        std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11)}) {
    auto answer = raw_tcp(h.port(), junk);
    EXPECT_EQ(answer.find("200 OK"), std::string::npos) << junk.substr(0, 40);
  }
  // A normal request still succeeds afterwards, so none of the junk took the service down.
  EXPECT_EQ(api(h.port(), "GET", "/api/v1/blocked", key).status, 200u);
}

TEST(Static, ServesThePageTheWorkerAndNothingOutsideDist) {
  Harness h;
  // The page files are written after the service has started, and they are still served.
  std::filesystem::create_directories(h.data() / "dist" / "assets");
  std::ofstream(h.data() / "dist" / "index.html") << "<title>page</title>";
  std::ofstream(h.data() / "dist" / "assets" / "app.js") << "console.log(1)";
  auto index = http(h.port(), "GET", "/");
  EXPECT_EQ(index.status, 200u);
  EXPECT_EQ(index.raw, "<title>page</title>");
  EXPECT_EQ(http(h.port(), "GET", "/assets/app.js").headers["content-type"],
            "text/javascript; charset=utf-8");
  // sw.js is served although dist holds no such file, and its text mentions notification-click and
  // channel_id.
  auto sw = http(h.port(), "GET", "/sw.js");
  EXPECT_NE(sw.raw.find("notification-click"), std::string::npos);
  EXPECT_NE(sw.raw.find("channel_id"), std::string::npos);
  // Paths that step out of dist, plain or encoded, must neither succeed nor return the database's
  // text.
  for (auto target : {"/../tindrel.db", "/%2e%2e/tindrel.db", "/assets/../../service.secret"}) {
    auto r = http(h.port(), "GET", target);
    EXPECT_EQ(r.raw.find(std::string(64, '0').substr(0, 0) + "SQLite"), std::string::npos)
        << target;
    EXPECT_NE(r.status, 200u) << target;
  }
}

}  // namespace
}  // namespace tindrel::test
