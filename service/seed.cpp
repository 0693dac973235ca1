/*
 * Fills an empty store with demo people, public, private and direct channels with their members,
 * and a few hundred generated messages with some threads, reactions and a pin, returning each
 * person created with a freshly issued key. reissue_demo_keys later gives new keys to the fixed
 * demo people still present. Messages come from a fixed-seed generator, so for a given now every
 * run writes the same history.
 */
#include <array>
#include <string>

#include "accounts.hpp"
#include "service.hpp"
#include "store.hpp"

namespace tindrel::svc {
namespace {

struct Person {
  const char* id;
  const char* name;
  // Picks the role "admin" and owner membership of general and random.
  bool admin;
};

constexpr std::array<Person, 3> kPeople = {{
    {"user_alice", "Alice", true},
    {"user_bob", "Bob", false},
    {"user_carol", "Carol", false},
}};

constexpr std::array<const char*, 24> kLines = {
    "Morning all!",
    "Has anyone looked at the release notes yet?",
    "I pushed the fix for the login race, please review",
    "Lunch at noon?",
    "The build is green again 🎉",
    "Can someone check the staging logs?",
    "Reminder: retro on Friday",
    "I think we should cache that on the client",
    "Agreed, let's do it",
    "Here's the doc: https://example.com/design",
    "Who owns the deploy today?",
    "@Carol can you take a look?",
    "**Important**: rotate your keys this week",
    "Coffee ☕ anyone?",
    "Nice work on the search feature",
    "Found a typo in the onboarding text",
    "Thanks!",
    "That works for me",
    "Let's move this to a thread",
    "Meeting moved to 3pm",
    "I'll be offline for an hour",
    "Back now",
    "`make test` passes locally",
    "Shipping it 🚀",
};

// A fixed linear congruential sequence keeps the seed identical on every machine.
struct Lcg {
  std::uint64_t state = 20240611;
  std::uint32_t next() {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    // Keeps the high bits of the state, since the low bits of a power-of-two-modulus congruential
    // generator repeat with short periods.
    return static_cast<std::uint32_t>(state >> 33);
  }
};

}  // namespace

std::vector<DemoAccount> seed_demo(Store& store, Accounts& accounts, std::int64_t now,
                                   bool with_pending) {
  std::vector<DemoAccount> out;
  // Any existing user means the store was seeded before: the empty result lets the caller fall
  // back to reissue_demo_keys.
  if (store.any_user()) return out;
  // History starts 14 days back; 86400 is seconds per day.
  auto start = now - 14 * 86400;
  for (const auto& p : kPeople) {
    User u;
    u.id = p.id;
    u.name = p.name;
    u.role = p.admin ? "admin" : "user";
    u = accounts.create_person(u);
    out.push_back({u.id, u.name, accounts.issue_key(u.id), p.admin});
  }
  if (with_pending) {
    // Created before the channels, so an unapproved person is in none of them.
    User u;
    u.id = "user_dave";
    u.name = "Dave";
    u.status = "pending";
    u = accounts.create_person(u);
    out.push_back({u.id, u.name, accounts.issue_key(u.id), false, true});
  }
  store.insert_channel(
      {"general", "general", "public", "Company-wide announcements and chat", "user_alice", start});
  store.insert_channel({"random", "random", "public", "Anything goes", "user_alice", start});
  store.insert_channel(
      {"core-team", "core-team", "private", "Planning for the core team", "user_alice", start});
  store.insert_channel({"dm_demo", "dm", "dm", "", "user_alice", start});
  for (const auto& p : kPeople) {
    store.add_member("general", p.id, p.admin ? "owner" : "member", start);
    store.add_member("random", p.id, p.admin ? "owner" : "member", start);
  }
  store.add_member("core-team", "user_alice", "owner", start);
  store.add_member("core-team", "user_bob", "member", start);
  store.add_member("dm_demo", "user_alice", "member", start);
  store.add_member("dm_demo", "user_bob", "member", start);

  Lcg rng;
  struct Plan {
    const char* channel;
    int count;
    int people;  // how many of kPeople talk there
  };
  const std::array<Plan, 4> plans = {{
      {"general", 300, 3},
      {"random", 40, 3},
      {"core-team", 30, 2},
      {"dm_demo", 12, 2},
  }};
  // All messages, reactions and the pin go in as one transaction.
  store.transaction([&] {
    for (const auto& plan : plans) {
      // Each message gets its own slot, ending an hour before now: for general, (14·86400 − 3600)
      // / 300 = 4020 s, so message i falls at start + i·4020 plus a jitter under 4020, keeping the
      // times in order.
      auto step = (now - 3600 - start) / plan.count;
      for (int i = 0; i < plan.count; ++i) {
        auto t = start + i * step +
                 static_cast<std::int64_t>(rng.next() % static_cast<std::uint32_t>(step));
        // Only the first people entries speak, so core-team and the direct channel get messages
        // from Alice and Bob only, matching their members.
        const auto& who = kPeople[rng.next() % static_cast<std::uint32_t>(plan.people)];
        std::string text = kLines[rng.next() % kLines.size()];
        std::int64_t reply_to = 0;
        // From the seventh message on, about one in twelve replies to an earlier message of the
        // same channel.
        if (i > 5 && rng.next() % 12 == 0) reply_to = i - 2;  // a few threads
        // Clamped to a minute before now so nothing lands in the future.
        store.append_message(plan.channel, who.id, text, reply_to, std::min(t, now - 60));
      }
    }
    store.append_message("general", "user_alice", "Welcome to tindrel! Say hi 👋", 0, now - 30);
    // The welcome message's number is taken as the channel's message count, so last − 1 is the
    // generated message before it.
    auto last = store.message_count("general");
    store.add_reaction("general", last, "user_bob", "👋", now - 20);
    store.add_reaction("general", last, "user_carol", "👋", now - 15);
    store.add_reaction("general", last, "user_carol", "🎉", now - 10);
    store.add_reaction("general", last - 1, "user_alice", "👍", now - 10);
    store.pin("general", last, "user_alice", now - 5);
  });
  return out;
}

std::vector<DemoAccount> reissue_demo_keys(Store& store, Accounts& accounts) {
  std::vector<DemoAccount> out;
  // Only the fixed people are covered; the pending Dave gets no new key here.
  for (const auto& p : kPeople) {
    auto u = store.user(p.id);
    // A demo person who no longer exists is skipped, not recreated.
    if (!u) continue;
    store.remove_keys_of(u->id);
    out.push_back({u->id, u->name, accounts.issue_key(u->id), u->role == "admin"});
  }
  return out;
}

}  // namespace tindrel::svc
