// The realtime protocol against a running service: authentication, message order and echo,
// replay, permissions, typing, presence, liveness and bad frames.
#include <gtest/gtest.h>

#include "crypto.hpp"
#include "harness.hpp"

namespace tindrel::test {
namespace {

using svc::Frame;

// Each case pairs its label with a function that builds the key from a running Harness, so cases
// can derive it from a seeded account's real key. It also gives whether AUTH_OK is expected and a
// fragment the AUTH_ERR message must contain; the valid case's empty fragment is never read,
// because only the failure branch checks it.
struct AuthCase {
  const char* label;
  std::function<std::string(Harness&)> key;
  bool ok;
  const char* reason;  // part of AUTH_ERR's message
};

class AuthTest : public ::testing::TestWithParam<AuthCase> {};

// The AUTH frame is sent by hand instead of through WsClient::auth so the failing cases can
// inspect the raw reply. The very first frame back must be the verdict, since next() is read once
// with nothing skipped.
TEST_P(AuthTest, AnswersEveryKind) {
  Harness h;
  auto c = WsClient::connect(h.port());
  c->send(svc::AUTH, {{"method", "apikey"}, {"key", GetParam().key(h)}});
  auto f = c->next();
  ASSERT_TRUE(f);
  if (GetParam().ok) {
    ASSERT_EQ(f->op, svc::AUTH_OK);
    // A successful answer must carry every session and channel field the client relies on, and
    // must name the seeded Bob account.
    for (auto field :
         {"session_id", "user_id", "user_name", "id", "name", "channels", "last_channel"}) {
      EXPECT_TRUE(f->body.contains(field)) << field;
    }
    EXPECT_EQ(f->body["user_id"], h.id("Bob"));
    EXPECT_EQ(f->body["user_name"], "Bob");
    EXPECT_FALSE(f->body["channels"].empty());
  } else {
    ASSERT_EQ(f->op, svc::AUTH_ERR);
    // The reason only has to appear somewhere in the message text, so any wording that contains it
    // passes.
    EXPECT_NE(f->body["message"].get<std::string>().find(GetParam().reason), std::string::npos)
        << f->body.dump();
  }
}

// The last argument names each instance after its label, e.g.
// Keys/AuthTest.AnswersEveryKind/oversized. The wrong case changes a real key by one extra
// character, and the oversized case sends 10000 bytes.
INSTANTIATE_TEST_SUITE_P(
    Keys, AuthTest,
    ::testing::Values(
        AuthCase{"valid", [](Harness& h) { return h.key("Bob"); }, true, ""},
        AuthCase{"wrong", [](Harness& h) { return h.key("Bob") + "x"; }, false, "Invalid"},
        AuthCase{"empty", [](Harness&) { return std::string(); }, false, "Invalid"},
        AuthCase{"oversized", [](Harness&) { return std::string(10000, 'k'); }, false, "Invalid"}),
    [](const auto& info) { return std::string(info.param.label); });

// A server address typed with a trailing "/" makes the page ask for "//ws" and "//api/v1/...".
TEST(Auth, AddressWithATrailingSlashReachesTheSameEndpoints) {
  Harness h;
  // The WebSocket upgrade is requested on "//ws" itself, and authentication must then work as on
  // the usual path.
  auto c = WsClient::connect(h.port(), 0, "//ws");
  EXPECT_TRUE(c->auth(h.key("Bob")));
  auto list = http(h.port(), "GET", "//api/v1/channels", {{"X-API-Key", h.key("Bob")}});
  EXPECT_EQ(list.status, 200u);
  EXPECT_TRUE(list.body.is_array());
  // Refused there too without a key, as at "/api/v1/".
  EXPECT_EQ(http(h.port(), "POST", "//api/v1/channels", {}, R"({"name":"x"})").status, 401u);
}

// The check string lists the signed fields in alphabetical order, one key=value pair per line. It
// is signed with HMAC-SHA256 under the SHA-256 of the bot token, so the service can verify it with
// the same configured token.
TEST(Auth, TelegramSignUpAwaitsApprovalThenGetsAWorkingKey) {
  const std::string token = "123:test-token";
  Harness h([&](svc::Config& c) {
    c.require_approval = true;
    c.telegram_bot_token = token;
  });
  auto login = [&] {
    // auth_date is read from h.now, the same atomic the service uses as its clock, so the login
    // looks fresh to the service.
    json user = {{"id", 4242}, {"first_name", "Dana"}, {"auth_date", h.now.load()}};
    std::string check = "auth_date=" + std::to_string(h.now.load()) + "\nfirst_name=Dana\nid=4242";
    user["hash"] = svc::to_hex(svc::hmac_sha256(svc::sha256(token), check));
    return api(h.port(), "POST", "/api/v1/auth/telegram", "", user);
  };
  // With require_approval set, the first login creates the account but withholds the key, and the
  // reply carries the new user id that the approval needs.
  auto first = login();
  ASSERT_EQ(first.status, 200u) << first.raw;
  EXPECT_EQ(first.body["pending"], true);
  EXPECT_FALSE(first.body.contains("api_key"));
  // Approved by the admin, the same login now yields a key that authenticates.
  auto approve = api(h.port(), "POST", "/api/v1/admin/approve", h.key("Alice"),
                     {{"user_id", first.body["id"]}});
  ASSERT_EQ(approve.status, 200u) << approve.raw;
  // The same signed payload sent again is the same account, which is now approved and is given its
  // key.
  auto second = login();
  ASSERT_EQ(second.status, 200u);
  ASSERT_TRUE(second.body.contains("api_key"));
  auto c = WsClient::connect(h.port());
  EXPECT_TRUE(c->auth(second.body["api_key"]));
}

// The refusal must not close the socket: the auth afterwards on the same connection still
// succeeds.
TEST(Auth, FramesBeforeAuthAreRefused) {
  Harness h;
  auto c = WsClient::connect(h.port());
  c->send(svc::CHAN_LIST);
  auto f = c->next();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->op, svc::ERROR);
  EXPECT_TRUE(c->auth(h.key("Alice")));
}

// Alice sends three messages, and each must reach all three connections, including her own second
// one. Trace: i=0 records seq s0 in last, i=1 records s1, and i=2 sends reply_to=s1 and keeps last
// at s1. So the third message must echo reply_to equal to the second message's seq.
TEST(Messages, SeqRisesAndEveryMemberConnectionGetsTheEcho) {
  Harness h;
  auto alice = h.client("Alice");
  auto alice2 = h.client("Alice");
  auto bob = h.client("Bob");
  std::int64_t last = 0;
  for (int i = 0; i < 3; ++i) {
    alice->send(svc::MSG_SEND, {{"request_id", "web_1"},
                                {"channel_id", "general"},
                                {"content", "hello " + std::to_string(i)},
                                {"reply_to", i == 2 ? last : 0}});
    for (auto* c : {alice.get(), alice2.get(), bob.get()}) {
      auto f = c->wait_for(svc::MSG_RECV);
      ASSERT_TRUE(f);
      EXPECT_EQ(f->body["content"], "hello " + std::to_string(i));
      EXPECT_EQ(f->body["sender_id"], h.id("Alice"));
      EXPECT_EQ(f->body["channel_id"], "general");
      auto seq = f->body["seq"].get<std::int64_t>();
      // Only the sender's copy updates last, and alice is first in the inner list. So EXPECT_GT
      // always compares against the previous message's seq, which makes seq strictly rising.
      if (c == alice.get()) {
        EXPECT_GT(seq, last);
        if (i == 2) {
          EXPECT_EQ(f->body["reply_to"], last);
        }
        last = i == 2 ? last : seq;
      }
    }
  }
}

// alice2 belongs to the same account as the sender but is another connection, so it must get the
// message without the request_id.
TEST(Messages, OnlyTheSendingConnectionGetsItsRequestIdBack) {
  Harness h;
  auto alice = h.client("Alice");
  auto alice2 = h.client("Alice");
  auto bob = h.client("Bob");
  alice->send(svc::MSG_SEND, {{"request_id", "web_42"},
                              {"channel_id", "general"},
                              {"content", "matched"},
                              {"reply_to", 0}});
  auto own = alice->wait_for(svc::MSG_RECV);
  ASSERT_TRUE(own);
  EXPECT_EQ(own->body["request_id"], "web_42");
  for (auto* c : {alice2.get(), bob.get()}) {
    auto f = c->wait_for(svc::MSG_RECV);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->body["content"], "matched");
    EXPECT_FALSE(f->body.contains("request_id"));
  }
}

// 17 KiB of content is over the service's content limit. The ERROR must name both the refused
// opcode and the request, so a client can match the failure to its pending send.
TEST(Messages, RefusedSendNamesItsRequest) {
  Harness h;
  auto alice = h.client("Alice");
  alice->send(svc::MSG_SEND, {{"request_id", "web_7"},
                              {"channel_id", "general"},
                              {"content", std::string(17 * 1024, 'x')},
                              {"reply_to", 0}});
  auto f = alice->wait_for(svc::ERROR);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->body["op"], svc::MSG_SEND);
  EXPECT_EQ(f->body["request_id"], "web_7");
  EXPECT_EQ(f->body["message"], "content is too long");
  // A request id that is not short text is not repeated.
  alice->send(svc::MSG_SEND, {{"request_id", std::string(100, 'r')},
                              {"channel_id", "general"},
                              {"content", "ok"},
                              {"reply_to", 0}});
  auto echo = alice->wait_for(svc::MSG_RECV);
  ASSERT_TRUE(echo);
  EXPECT_FALSE(echo->body.contains("request_id"));
}

// Alice posts four messages, s0 to s3, to random. Bob then joins with since_seq=s1 and must get
// exactly s2 and s3 in that order. next() is used rather than wait_for, so any other frame
// arriving first fails the test.
TEST(Messages, JoinReplaysWhatCameAfterSinceSeq) {
  Harness h;
  auto alice = h.client("Alice");
  std::vector<std::int64_t> seqs;
  for (int i = 0; i < 4; ++i) {
    alice->send(svc::MSG_SEND,
                {{"channel_id", "random"}, {"content", "m" + std::to_string(i)}, {"reply_to", 0}});
    // wait_for's result is dereferenced without a check, so a missing echo here ends the test
    // badly instead of through an assertion.
    seqs.push_back(alice->wait_for(svc::MSG_RECV)->body["seq"].get<std::int64_t>());
  }
  auto bob = h.client("Bob");
  bob->send(svc::CHAN_JOIN, {{"channel_id", "random"}, {"since_seq", seqs[1]}});
  for (std::size_t i = 2; i < seqs.size(); ++i) {
    auto f = bob->next();
    ASSERT_TRUE(f);
    ASSERT_EQ(f->op, svc::MSG_RECV);
    EXPECT_EQ(f->body["seq"], seqs[i]);
  }
  // Nothing more than those two: the next answer is the channel list asked for now.
  bob->send(svc::CHAN_LIST);
  auto f = bob->next();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->op, svc::CHAN_LIST_RES);
}

// since_seq is 1<<20 (1048576), so whatever arrives here is not a replay of messages after that
// seq.
TEST(Messages, JoinSendsTheReactionsOfRecentMessages) {
  Harness h;
  auto carol = h.client("Carol");
  // The seed's welcome message, the newest of general, carries three reactions.
  carol->send(svc::CHAN_JOIN, {{"channel_id", "general"}, {"since_seq", 1 << 20}});
  std::optional<Frame> f;
  do {
    f = carol->wait_for(svc::MSG_REACT_RECV);
  } while (f && f->body["reactions"].size() != 3);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->body["channel_id"], "general");
  EXPECT_EQ(f->body["reactions"][0]["emoji"], "👋");
  EXPECT_EQ(f->body["reactions"][0]["user_name"], "Bob");
}

// An outsider is refused on all three paths: sending, joining with replay, and reading history
// over REST (403).
TEST(Messages, PrivateChannelIsClosedToOutsiders) {
  Harness h;
  auto carol = h.client("Carol");
  carol->send(svc::MSG_SEND,
              {{"channel_id", "core-team"}, {"content", "let me in"}, {"reply_to", 0}});
  auto f = carol->next();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->op, svc::ERROR);
  carol->send(svc::CHAN_JOIN, {{"channel_id", "core-team"}, {"since_seq", 0}});
  f = carol->next();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->op, svc::ERROR);
  auto history =
      api(h.port(), "GET", "/api/v1/channels/core-team/messages?limit=5", h.key("Carol"));
  EXPECT_EQ(history.status, 403u);
}

// The name " launch " must come back trimmed, and the creator is the single member. After the
// first leave the channel reports 0 members. The second leave fails because Alice is no longer a
// member.
TEST(Channels, CreateOverTheSocketThenLeave) {
  Harness h;
  auto alice = h.client("Alice");
  auto bob = h.client("Bob");
  alice->send(svc::CHAN_CREATE, {{"name", " launch "}, {"type", "private"}, {"description", ""}});
  auto info = alice->wait_for(svc::CHAN_INFO);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->body["name"], "launch");
  EXPECT_EQ(info->body["type"], "private");
  EXPECT_EQ(info->body["member_count"], 1);
  std::string id = info->body["id"];
  // Bob is no member: the private channel is neither announced to him nor listed for him.
  bob->send(svc::CHAN_LIST);
  auto list = bob->wait_for(svc::CHAN_LIST_RES);
  ASSERT_TRUE(list);
  for (const auto& c : list->body["channels"]) EXPECT_NE(c["id"], id);
  alice->send(svc::CHAN_LEAVE, {{"channel_id", id}});
  info = alice->wait_for(svc::CHAN_INFO);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->body["member_count"], 0);
  alice->send(svc::CHAN_LEAVE, {{"channel_id", id}});
  EXPECT_TRUE(alice->wait_for(svc::ERROR));
}

// Each side opens its own connection. The DM is looked up in the channel list that comes with
// AUTH_OK, and its name must be "dm_" followed by the other person's name, so the two sides see
// different names for one channel.
TEST(Channels, DirectMessageIsNamedAfterTheOtherPerson) {
  Harness h;
  for (auto [viewer, other] : {std::pair{"Alice", "Bob"}, std::pair{"Bob", "Alice"}}) {
    auto c = WsClient::connect(h.port());
    auto ok = c->auth(h.key(viewer));
    ASSERT_TRUE(ok);
    bool found = false;
    for (const auto& ch : (*ok)["channels"]) {
      if (ch["type"] == "dm") {
        EXPECT_EQ(ch["name"], std::string("dm_") + other) << viewer;
        found = true;
      }
    }
    EXPECT_TRUE(found) << viewer;
  }
}

// One permission case: the change opcode, who tries it on Alice's message, and the frame that must
// come back to that actor.
struct ChangeCase {
  const char* label;
  std::uint8_t op;
  const char* actor;  // who tries it on Alice's message
  std::uint8_t expected;
};

class ChangeTest : public ::testing::TestWithParam<ChangeCase> {};

// Bob's copy of the new message is consumed first so that his next frame can be the change result.
// The actor's reply is read with next(), so it must be the result itself or the ERROR.
TEST_P(ChangeTest, OnlyAllowedChangesAreBroadcast) {
  const auto& p = GetParam();
  Harness h;
  auto alice = h.client("Alice");
  auto bob = h.client("Bob");
  alice->send(svc::MSG_SEND, {{"channel_id", "general"}, {"content", "original"}, {"reply_to", 0}});
  auto seq = alice->wait_for(svc::MSG_RECV)->body["seq"];
  ASSERT_TRUE(bob->wait_for(svc::MSG_RECV));
  // A reference to the chosen client's pointer, so the address comparison below can tell which one
  // acted.
  auto& actor = std::string(p.actor) == "Alice" ? alice : bob;
  json body = {{"channel_id", "general"}, {"seq", seq}};
  if (p.op == svc::MSG_EDIT) body["content"] = "changed";
  if (p.op == svc::MSG_REACT) {
    body["emoji"] = "👍";
    body["remove"] = false;
  }
  actor->send(p.op, body);
  auto f = actor->next();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->op, p.expected) << f->body.dump();
  if (p.expected == svc::ERROR) return;
  // The other side hears it too.
  auto& other = &actor == &alice ? bob : alice;
  auto g = other->wait_for(p.expected);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->body["seq"], seq);
  if (p.op == svc::MSG_EDIT) {
    EXPECT_EQ(g->body["content"], "changed");
    EXPECT_TRUE(g->body.contains("edited_at"));
  }
  if (p.op == svc::MSG_REACT) {
    ASSERT_EQ(g->body["reactions"].size(), 1u);
    EXPECT_EQ(g->body["reactions"][0]["emoji"], "👍");
    EXPECT_EQ(g->body["reactions"][0]["user_id"], h.id(p.actor));
    EXPECT_EQ(g->body["reactions"][0]["user_name"], p.actor);
  }
}

// Only the author may edit or delete, but any member may react; a refusal comes back as ERROR with
// nothing broadcast.
INSTANTIATE_TEST_SUITE_P(
    Permissions, ChangeTest,
    ::testing::Values(ChangeCase{"author_edits", svc::MSG_EDIT, "Alice", svc::MSG_EDIT_RECV},
                      ChangeCase{"other_edits", svc::MSG_EDIT, "Bob", svc::ERROR},
                      ChangeCase{"author_deletes", svc::MSG_DELETE, "Alice", svc::MSG_DELETE_RECV},
                      ChangeCase{"other_deletes", svc::MSG_DELETE, "Bob", svc::ERROR},
                      ChangeCase{"author_reacts", svc::MSG_REACT, "Alice", svc::MSG_REACT_RECV},
                      ChangeCase{"member_reacts", svc::MSG_REACT, "Bob", svc::MSG_REACT_RECV}),
    [](const auto& info) { return std::string(info.param.label); });

// The three changes are, in order: Alice adds 👍, Bob adds 👍, Alice removes hers. Each
// MSG_REACT_RECV carries the whole current list, not a change. So the third frame Alice reads must
// hold only Bob's reaction.
TEST(Messages, ReactionRemovalSendsTheRemainingList) {
  Harness h;
  auto alice = h.client("Alice");
  auto bob = h.client("Bob");
  alice->send(svc::MSG_SEND, {{"channel_id", "general"}, {"content", "vote"}, {"reply_to", 0}});
  auto seq = alice->wait_for(svc::MSG_RECV)->body["seq"];
  for (auto [who, emoji, remove] : {std::tuple{&alice, "👍", false}, std::tuple{&bob, "👍", false},
                                    std::tuple{&alice, "👍", true}}) {
    (*who)->send(svc::MSG_REACT,
                 {{"channel_id", "general"}, {"seq", seq}, {"emoji", emoji}, {"remove", remove}});
  }
  json last;
  for (int i = 0; i < 3; ++i) last = alice->wait_for(svc::MSG_REACT_RECV)->body;
  ASSERT_EQ(last["reactions"].size(), 1u);
  EXPECT_EQ(last["reactions"][0]["user_id"], h.id("Bob"));
}

// Bob belongs to core-team and must hear Alice typing, tagged with her user id.
TEST(Typing, ReachesOtherMembersButNotTheTypist) {
  Harness h;
  auto alice = h.client("Alice");
  auto bob = h.client("Bob");
  auto carol = h.client("Carol");
  alice->send(svc::TYPING, {{"channel_id", "core-team"}});
  auto f = bob->wait_for(svc::TYPING);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->body["channel_id"], "core-team");
  EXPECT_EQ(f->body["user_id"], h.id("Alice"));
  // Carol is no member of core-team and Alice is the typist: neither hears it. Their next
  // frame is the answer to a request sent afterwards.
  for (auto* c : {alice.get(), carol.get()}) {
    c->send(svc::CHAN_LIST);
    auto g = c->next();
    while (g && g->op == svc::PRESENCE) g = c->next();
    ASSERT_TRUE(g);
    EXPECT_EQ(g->op, svc::CHAN_LIST_RES);
  }
}

// Carol connects after Bob, so the first presence event Bob sees is Carol coming online.
TEST(Presence, OnlineOnFirstConnectionOfflineAfterTheLast) {
  Harness h;
  auto bob = h.client("Bob");
  auto carol = h.client("Carol");
  auto f = bob->wait_for(svc::PRESENCE);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->body["user_id"], h.id("Carol"));
  EXPECT_EQ(f->body["status"], "online");
  auto carol2 = h.client("Carol");
  // The clock moves from 1800000000 to 1800000100 before both connections close, so last_seen must
  // be the moved value. That shows the service stamps it from the harness clock.
  h.now += 100;
  carol.reset();
  carol2.reset();
  f = bob->wait_for(svc::PRESENCE);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->body["user_id"], h.id("Carol"));
  EXPECT_EQ(f->body["status"], "offline");
  EXPECT_EQ(f->body["last_seen"], h.now.load());
  // Carol's second connection brought no second "online", and her first close no "offline":
  // the offline above was the very next presence event.
}

// Pings go out every 50 ms, and a connection that has not answered within 100 ms is closed.
TEST(Liveness, SilentConnectionIsClosedAnAnsweringOneStays) {
  Harness h([](svc::Config& c) {
    c.ping_interval = std::chrono::milliseconds(50);
    c.pong_timeout = std::chrono::milliseconds(100);
  });
  auto silent = h.client("Alice");
  auto lively = h.client("Bob");
  silent->answer_pings = false;
  EXPECT_TRUE(silent->wait_for(svc::PING));
  // Read both until the service gives up on the silent one; the lively one answers its pings
  // meanwhile.
  for (int i = 0; i < 200 && !silent->closed(); ++i) {
    silent->next(10ms);
    lively->next(10ms);
  }
  EXPECT_TRUE(silent->closed());
  // The lively one has answered every ping meanwhile and still gets answers.
  lively->send(svc::CHAN_LIST);
  EXPECT_TRUE(lively->wait_for(svc::CHAN_LIST_RES));
  EXPECT_FALSE(lively->closed());
}

// A frame given as raw bytes, sent unchanged past the client's encoder.
struct BadFrame {
  const char* label;
  std::string bytes;
};

class BadFrameTest : public ::testing::TestWithParam<BadFrame> {};

// After each bad frame the service must answer ERROR and keep the connection open, so a later
// CHAN_LIST still gets its answer.
TEST_P(BadFrameTest, IsAnsweredWithErrorAndTheConnectionStays) {
  Harness h;
  auto c = h.client("Alice");
  c->send_raw(GetParam().bytes);
  auto f = c->next();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->op, svc::ERROR);
  c->send(svc::CHAN_LIST);
  EXPECT_TRUE(c->wait_for(svc::CHAN_LIST_RES));
}

// Builds a leading byte, then the same three-byte piece depth times, then a closing byte: 1 + 3 ×
// 200 + 1 = 602 bytes for depth 200.
std::string nested(int depth) {
  std::string s = "\x10";
  for (int i = 0; i < depth; ++i) s += "\x81\xa1k";
  return s + "\xc0";
}

// The raw cases pass their length to std::string explicitly because some contain a NUL byte, which
// would otherwise end the literal early. The last three cases are well-formed encodings whose
// content is invalid: no channel, whitespace-only text, and seq given as text.
INSTANTIATE_TEST_SUITE_P(
    Frames, BadFrameTest,
    ::testing::Values(
        BadFrame{"trailing_byte", std::string("\x23\x80\x00", 3)},
        BadFrame{"cut_short", std::string("\x10\x82\xa1k", 4)},
        BadFrame{"never_used_byte", std::string("\x10\xc1", 2)},
        BadFrame{"not_a_map", std::string("\x10\x93\x01\x02\x03", 5)},
        BadFrame{"too_deep", nested(200)}, BadFrame{"unknown_opcode", std::string("\x77\x80", 2)},
        BadFrame{"send_without_channel", svc::encode_frame(svc::MSG_SEND, {{"content", "x"}})},
        BadFrame{"send_empty_text",
                 svc::encode_frame(svc::MSG_SEND, {{"channel_id", "general"}, {"content", "   "}})},
        BadFrame{"seq_as_text",
                 svc::encode_frame(svc::MSG_EDIT,
                                   {{"channel_id", "general"}, {"seq", "abc"}, {"content", "x"}})}),
    [](const auto& info) { return std::string(info.param.label); });

// 300 frames, each a real opcode followed by random bytes, must leave both the sending connection
// and the service working.
TEST(Frames, RandomBytesNeverBreakTheService) {
  Harness h;
  auto c = h.client("Alice");
  std::uint32_t state = 12345;  // fixed seed
  auto next = [&] {
    // A linear congruential step on 32 bits, so the same byte sequence is produced on every run.
    state = state * 1664525u + 1013904223u;
    // Only the top 8 bits are returned, giving values 0 to 255.
    return state >> 24;
  };
  const std::uint8_t ops[] = {svc::AUTH,      svc::MSG_SEND,    svc::MSG_EDIT,  svc::MSG_DELETE,
                              svc::MSG_REACT, svc::CHAN_CREATE, svc::CHAN_JOIN, svc::CHAN_LEAVE,
                              svc::TYPING,    svc::PONG};
  for (int i = 0; i < 300; ++i) {
    // ops holds ten one-byte opcodes, so sizeof ops is 10 and each frame starts with one of them.
    std::string frame(1, static_cast<char>(ops[next() % sizeof ops]));
    // Each payload has 0 to 39 random bytes.
    auto len = next() % 40;
    for (std::uint32_t k = 0; k < len; ++k) frame.push_back(static_cast<char>(next()));
    c->send_raw(frame);
  }
  c->send(svc::CHAN_LIST);
  // The long wait leaves room for the service to get through the answers to all 300 frames before
  // the list answer. A fresh connection for Bob then shows that new clients are still accepted.
  EXPECT_TRUE(c->wait_for(svc::CHAN_LIST_RES, 10000ms));
  EXPECT_TRUE(h.client("Bob"));
}

// A 200 KiB frame must close only the sender. The loop reads until the socket closes or 2 s pass
// with no frame.
TEST(Frames, HugeFrameClosesOnlyThatConnection) {
  Harness h;
  auto big = h.client("Alice");
  auto other = h.client("Bob");
  big->send_raw("\x10" + std::string(200 * 1024, 'a'));
  while (!big->closed() && big->next(2000ms)) {
  }
  EXPECT_TRUE(big->closed());
  other->send(svc::CHAN_LIST);
  EXPECT_TRUE(other->wait_for(svc::CHAN_LIST_RES));
}

}  // namespace
}  // namespace tindrel::test
