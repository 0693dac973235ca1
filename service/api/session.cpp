/*
 * Handles Telegram sign-in, the admin's review of pending registrations, the user directory and
 * the caller's own record. telegram_login checks the widget's HMAC and the login's age, then
 * creates or refreshes the account, and it issues an API key only to active accounts. admin_decide
 * moves a pending account to active or rejected. user_record gives the full account view used by
 * the admin answers and by me.
 */
#include <algorithm>

#include "api/handlers.hpp"
#include "crypto.hpp"
#include "fields.hpp"

namespace tindrel::svc::api {
namespace {

json user_record(const Services& s, const User& u) {
  json r = {{"id", u.id},
            {"name", u.name},
            {"type", u.type},
            {"role", u.role},
            {"status", u.status},
            {"created_at", u.created_at},
            {"last_seen", u.last_seen},
            {"online", s.hub.online(u.id)}};
  if (!u.avatar.empty()) r["avatar"] = u.avatar;
  if (!u.telegram_username.empty()) r["telegram_username"] = u.telegram_username;
  return r;
}

// A smaller view for the approval queue, without role, status or online flag.
json registration_record(const User& u) {
  json r = {{"id", u.id}, {"name", u.name}, {"created_at", u.created_at}};
  if (!u.photo_url.empty()) r["photo_url"] = u.photo_url;
  if (!u.telegram_username.empty()) r["telegram_username"] = u.telegram_username;
  return r;
}

}  // namespace

HttpResponse telegram_login(const Services& s, Ctx& c) {
  if (s.config.telegram_bot_token.empty()) {
    return fail(503, "Telegram login is not configured on this service");
  }
  const json& b = c.body;
  if (!b.is_object()) return fail(400, "Body must be a JSON object");
  auto hash = text_field(b, "hash");
  auto tg_id = int_field(b, "id");
  auto auth_date = int_field(b, "auth_date");
  if (hash.empty() || !tg_id || *tg_id <= 0 || !auth_date) {
    return fail(400, "Missing Telegram login fields");
  }
  // The widget signs "key=value" lines of every other field, sorted by key.
  std::vector<std::string> lines;
  for (const auto& [key, value] : b.items()) {
    // Every field except hash and null ones is signed, including fields this code never reads. A
    // float, array or object rejects the whole login.
    if (key == "hash" || value.is_null()) continue;
    std::string text;
    if (value.is_string()) {
      text = value.get<std::string>();
    } else if (value.is_number_integer() || value.is_number_unsigned() || value.is_boolean()) {
      text = value.dump();
    } else {
      return fail(400, "Unexpected Telegram login field");
    }
    lines.push_back(key + "=" + text);
  }
  std::sort(lines.begin(), lines.end());
  std::string check;
  // Lines are joined by newlines with none at the end: fields {id:5, auth_date:9} give
  // "auth_date=9\nid=5".
  for (const auto& l : lines) check += (check.empty() ? "" : "\n") + l;
  // The HMAC key is the SHA-256 of the bot token. The given hash is lower-cased first, so
  // upper-case hex compares equal.
  auto expected = to_hex(hmac_sha256(sha256(s.config.telegram_bot_token), check));
  std::string given = hash;
  std::transform(given.begin(), given.end(), given.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  if (!equal_secret(expected, given)) return fail(401, "Telegram data is not authentic");
  auto now = s.config.clock();
  // Logins older than telegram_max_age are refused. A login dated up to 300 ahead of the clock is
  // tolerated, and anything later is refused.
  if (now - *auth_date > s.config.telegram_max_age) return fail(401, "Telegram login has expired");
  if (*auth_date - now > 300) return fail(401, "Telegram login is dated in the future");

  auto first = text_field(b, "first_name");
  auto last = text_field(b, "last_name");
  auto username = text_field(b, "username");
  // Example: first name "Ann" and no last name gives "Ann". Empty first and last names fall back
  // to the username, then to "Telegram user".
  auto name = trim(first + (last.empty() ? "" : " " + last));
  if (name.empty()) name = username.empty() ? "Telegram user" : username;
  if (!valid_text(name) || name.size() > 128) return fail(400, "Invalid name");
  auto photo = text_field(b, "photo_url");
  // A photo URL that is not https or is too long is dropped, and on an existing account this also
  // clears the stored photo and avatar.
  if (photo.rfind("https://", 0) != 0 || photo.size() > 512) photo.clear();

  auto u = s.store.user_by_telegram(*tg_id);
  if (!u) {
    // The very first account of a service has nobody to approve it: it becomes the admin.
    bool first_account = !s.store.any_user();
    User nu;
    nu.name = name;
    nu.role = first_account ? "admin" : "user";
    // The first account is admin and active even when require_approval is set. Later accounts are
    // pending only when it is set.
    nu.status = s.config.require_approval && !first_account ? "pending" : "active";
    nu.telegram_id = *tg_id;
    nu.telegram_username = username;
    nu.photo_url = photo;
    nu.avatar = photo;
    nu = s.accounts.create_person(nu);
    u = nu;
  } else {
    // Returning users have name, username and photo overwritten on each login, while role and
    // status stay as they were.
    u->name = name;
    u->telegram_username = username;
    u->photo_url = photo;
    u->avatar = photo;
    s.store.update_user_profile(*u);
  }
  json answer = {{"id", u->id},
                 {"user_id", u->id},
                 {"name", u->name},
                 {"role", u->role},
                 {"status", u->status}};
  if (!u->telegram_username.empty()) answer["telegram_username"] = u->telegram_username;
  if (!u->photo_url.empty()) answer["photo_url"] = u->photo_url;
  // Pending accounts get their record but no key. Any status other than pending or active, such as
  // rejected, gets 403.
  if (u->status == "pending") {
    answer["pending"] = true;
    return reply(200, answer);
  }
  if (u->status != "active") return fail(403, "Registration was rejected");
  answer["pending"] = false;
  answer["api_key"] = s.accounts.issue_key(u->id);
  return reply(200, answer);
}

namespace {

HttpResponse admin_pending(const Services& s, Ctx& c) {
  if (c.user.role != "admin") return fail(403, "Admins only");
  json list = json::array();
  for (const auto& u : s.store.pending_users()) list.push_back(registration_record(u));
  return reply(200, {{"pending", list}});
}

HttpResponse admin_decide(const Services& s, Ctx& c, bool approve) {
  if (c.user.role != "admin") return fail(403, "Admins only");
  auto id = id_field(c.body, "user_id");
  auto u = s.store.user(id);
  // Only pending registrations can be decided, so an account that is already active or rejected
  // answers 404.
  if (!u || u->status != "pending") return fail(404, "No such pending registration");
  s.store.set_user_status(id, approve ? "active" : "rejected");
  if (!approve) {
    s.store.remove_keys_of(id);
    s.hub.disconnect_user(id);
  }
  // The user is read again after the status change, so the answer shows the new status.
  return reply(200, {{"ok", true}, {"user", user_record(s, *s.store.user(id))}});
}

HttpResponse users(const Services& s, Ctx& c) {
  auto it = c.query.find("q");
  json list = json::array();
  // Without q, only an admin gets the directory, capped at 1000. With q, anyone gets up to 20
  // matches showing only id, name, type and avatar.
  if (it == c.query.end()) {
    // The full directory belongs to the admin view.
    if (c.user.role != "admin") return fail(403, "Admins only");
    for (const auto& u : s.store.users("", 1000)) list.push_back(user_record(s, u));
    return reply(200, {{"users", list}});
  }
  auto q = trim(it->second);
  // An empty query or one over 100 bytes answers an empty list, not an error.
  if (q.empty() || q.size() > 100) return reply(200, {{"users", list}});
  for (const auto& u : s.store.users(q, 20)) {
    json r = {{"id", u.id}, {"name", u.name}, {"type", u.type}};
    if (!u.avatar.empty()) r["avatar"] = u.avatar;
    list.push_back(r);
  }
  return reply(200, {{"users", list}});
}

HttpResponse me(const Services& s, Ctx& c) {
  return reply(200, user_record(s, c.user));
}

}  // namespace

std::span<const Route> session_routes() {
  static constexpr Route routes[] = {
      {"GET", "admin/pending", admin_pending},
      {"POST", "admin/approve", [](const Services& s, Ctx& c) { return admin_decide(s, c, true); }},
      {"POST", "admin/reject", [](const Services& s, Ctx& c) { return admin_decide(s, c, false); }},
      {"GET", "users", users},
      {"GET", "me", me},
  };
  return routes;
}

}  // namespace tindrel::svc::api
