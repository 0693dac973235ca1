#include "shell/gtk/bridge.hpp"

#include <sys/random.h>

#include <array>
#include <cstdio>
#include <cstring>

#include "lib/asset_store.hpp"
#include "shell/gtk/gobject.hpp"

namespace tindrel::gtk {
namespace {

constexpr std::size_t kMaxCommandBytes = 64;
constexpr std::size_t kMaxArguments = 8;
constexpr std::size_t kMaxArgumentNameBytes = 64;

// The texts say what was refused, never what was sent.
constexpr const char* kRefusedCaller = "refused: the call did not come from the application page";
constexpr const char* kRefusedOrigin = "refused: the window does not show the application page";
constexpr const char* kRefusedCommand = "refused: the command is not permitted";
constexpr const char* kMalformed = "refused: malformed call";

std::string random_token() {
  std::array<unsigned char, 16> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t n = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (n > 0) filled += static_cast<std::size_t>(n);
  }
  std::string hex;
  for (unsigned char b : bytes) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", b);
    hex += two;
  }
  return hex;
}

bool same_text(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return diff == 0;
}

// All of the text, NUL characters included, so that the checks see what was sent.
std::string text_of(JSCValue* value) {
  GBytes* bytes = jsc_value_to_string_as_bytes(value);
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::string text(data != nullptr ? data : "", size);
  g_bytes_unref(bytes);
  return text;
}

// Page text may hold a lone surrogate, which has no UTF-8 form: the engine's conversion
// leaves it out without a word, so "td_key\udc00" would arrive as "td_key". The test runs in
// the message's own context on the host's side, out of the page's reach.
bool well_formed(JSCValue* text) {
  GObjectPtr<JSCValue> check(
      jsc_context_evaluate(jsc_value_get_context(text), "(s) => !/\\p{Cs}/u.test(s)", -1));
  if (!check || !jsc_value_is_function(check.get())) return false;
  GObjectPtr<JSCValue> answer(
      jsc_value_function_call(check.get(), JSC_TYPE_VALUE, text, G_TYPE_NONE));
  return answer && jsc_value_is_boolean(answer.get()) && jsc_value_to_boolean(answer.get());
}

std::optional<std::string> string_property(JSCValue* object, const char* name) {
  GObjectPtr<JSCValue> value(jsc_value_object_get_property(object, name));
  if (!value || !jsc_value_is_string(value.get()) || !well_formed(value.get())) {
    return std::nullopt;
  }
  return text_of(value.get());
}

// What is handed to the worker thread and back. Holds its own references, so the answer
// can arrive whatever happened to the window meanwhile.
struct PendingCall {
  std::shared_ptr<const shell::CommandHandler> handler;
  shell::Invocation invocation;
  WebKitScriptMessageReply* reply;
  JSCContext* context;
  std::optional<Result<std::optional<std::string>>> outcome;

  // The task that carries this may be finalized on its worker thread, while the web view's
  // objects belong to the main thread: they are let go of there, as soon as the answer is
  // out, and so are the arguments and the result with any secret in them.
  void release() {
    if (reply != nullptr) webkit_script_message_reply_unref(reply);
    if (context != nullptr) g_object_unref(context);
    reply = nullptr;
    context = nullptr;
    invocation.args.clear();
    outcome.reset();
  }
  ~PendingCall() { release(); }
};

void run_call(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* call = static_cast<PendingCall*>(data);
  call->outcome.emplace((*call->handler)(call->invocation));
  g_task_return_boolean(task, TRUE);
}

void answer(PendingCall& call) {
  const Result<std::optional<std::string>>& outcome = *call.outcome;
  if (!outcome) {
    webkit_script_message_reply_return_error_message(call.reply, outcome.error().message.c_str());
    return;
  }
  GObjectPtr<JSCValue> value(outcome.value()
                                 ? jsc_value_new_string(call.context, outcome.value()->c_str())
                                 : jsc_value_new_null(call.context));
  webkit_script_message_reply_return_value(call.reply, value.get());
}

void answer_call(GObject*, GAsyncResult* result, gpointer) {
  auto* call = static_cast<PendingCall*>(g_task_get_task_data(G_TASK(result)));
  answer(*call);
  call->release();
}

}  // namespace

Bridge::Bridge(WebKitUserContentManager* manager, std::string window_label,
               const PermissionTable& permissions, shell::CommandHandler handler)
    : manager_(WEBKIT_USER_CONTENT_MANAGER(g_object_ref(manager))),
      window_label_(std::move(window_label)),
      permissions_(permissions),
      handler_(std::make_shared<const shell::CommandHandler>(std::move(handler))),
      token_(random_token()) {
  const std::string detailed =
      "script-message-with-reply-received::" + std::string(kBridgeHandlerName);
  signal_ = g_signal_connect(manager_.get(), detailed.c_str(), G_CALLBACK(on_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(
      manager_.get(), std::string(kBridgeHandlerName).c_str(), nullptr);

  const std::string source = bridge_user_script(token_, kBridgeHandlerName);
  const std::string pattern = std::string(kAssetOrigin) + "/*";
  const gchar* allow[] = {pattern.c_str(), nullptr};
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(manager_.get(), script);
  webkit_user_script_unref(script);
}

Bridge::~Bridge() {
  g_signal_handler_disconnect(manager_.get(), signal_);
  webkit_user_content_manager_unregister_script_message_handler(
      manager_.get(), std::string(kBridgeHandlerName).c_str());
}

gboolean Bridge::on_message(WebKitUserContentManager*, JSCValue* message,
                            WebKitScriptMessageReply* reply, gpointer self) {
  return static_cast<Bridge*>(self)->handle(message, reply);
}

gboolean Bridge::handle(JSCValue* message, WebKitScriptMessageReply* reply) {
  const auto refuse = [reply](const char* text) {
    webkit_script_message_reply_return_error_message(reply, text);
    return TRUE;
  };
  // The token first: a caller without it learns nothing and nothing else is looked at.
  // Frames of other origins can reach this handler but never the script that holds it.
  if (!jsc_value_is_object(message)) return refuse(kRefusedCaller);
  const std::optional<std::string> token = string_property(message, "token");
  if (!token || !same_text(*token, token_)) return refuse(kRefusedCaller);

  const char* uri = view_ != nullptr ? webkit_web_view_get_uri(view_) : nullptr;
  const std::string origin = origin_of(uri != nullptr ? uri : "");
  if (origin != kAssetOrigin) return refuse(kRefusedOrigin);

  const std::optional<std::string> command = string_property(message, "command");
  if (!command || command->size() > kMaxCommandBytes) return refuse(kMalformed);
  if (!permissions_.allows(window_label_, origin, *command)) return refuse(kRefusedCommand);

  shell::Invocation invocation{window_label_, origin, *command, {}};
  GObjectPtr<JSCValue> args(jsc_value_object_get_property(message, "args"));
  if (args && !jsc_value_is_undefined(args.get())) {
    if (!jsc_value_is_object(args.get()) || jsc_value_is_array(args.get()) ||
        jsc_value_is_function(args.get())) {
      return refuse("arguments must be an object");
    }
    GStrvPtr names(jsc_value_object_enumerate_properties(args.get()));
    for (gchar** name = names.get(); name != nullptr && *name != nullptr; ++name) {
      if (invocation.args.size() >= kMaxArguments || std::strlen(*name) > kMaxArgumentNameBytes) {
        return refuse("too many or too long arguments");
      }
      GObjectPtr<JSCValue> value(jsc_value_object_get_property(args.get(), *name));
      if (value && jsc_value_is_string(value.get())) {
        invocation.args.emplace_back(*name, well_formed(value.get())
                                                ? ArgValue::Text(text_of(value.get()))
                                                : ArgValue::BrokenText());
      } else {
        invocation.args.emplace_back(*name, ArgValue::Other());
      }
    }
  }

  // The credential store may block on its service: the page's thread never waits for it.
  auto* call =
      new PendingCall{handler_, std::move(invocation), webkit_script_message_reply_ref(reply),
                      JSC_CONTEXT(g_object_ref(jsc_value_get_context(message))), std::nullopt};
  GTask* task = g_task_new(nullptr, nullptr, answer_call, nullptr);
  g_task_set_task_data(task, call, [](gpointer p) { delete static_cast<PendingCall*>(p); });
  g_task_run_in_thread(task, run_call);
  g_object_unref(task);
  return TRUE;
}

}  // namespace tindrel::gtk
