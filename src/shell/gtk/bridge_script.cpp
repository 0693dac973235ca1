/*
 * Produces the page-side half of the bridge: a fixed script template whose placeholders are filled
 * per run with the handler name and the token. The script runs only in the top frame of the asset
 * origin. It captures the message handler and the built-ins it needs before page code can replace
 * them. It then installs a frozen, non-writable invoke function that posts messages carrying the
 * token and turns host errors into Error rejections.
 */
#include <string>

#include "shell/gtk/bridge.hpp"

namespace tindrel::gtk {
namespace {

// Injected at document start into the top frame of pages of the asset origin only.
constexpr std::string_view kScript = R"js(
// Page-facing contract of the desktop bridge:
//
//   window.__tindrelHost.invoke(command, args) -> Promise
//
//   command  "get_secret"    args { name }         resolves with the stored text, or null
//            "set_secret"    args { name, value }  resolves with null
//            "delete_secret" args { name }         resolves with null (absent is no error)
//   name     text starting with "td_", only a-z, 0-9 and _, at most 64 bytes
//   value    text of at most 4096 bytes
//
// On any failure the promise rejects with an Error whose message is the host's error text.
//
// The token below is new on every run and lives only in this closure. The host refuses every
// message without it: frames of other origins (an embedded login widget) can see the message
// handler, but this script never runs in them.
(() => {
  'use strict';
  if (window.top !== window || location.protocol !== 'tindrel:' ||
      location.host !== 'tindrel.localhost') return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers['@HANDLER@'];
  if (!handler) return;
  // Taken now, before any page script runs, so a page script cannot swap them out.
  const post = handler.postMessage;
  const apply = Reflect.apply;
  const reject = Promise.reject.bind(Promise);
  const then = Promise.prototype.then;
  const clone = structuredClone;
  const ErrorType = Error;
  const freeze = Object.freeze;
  const define = Object.defineProperty;
  const token = '@TOKEN@';
  const asError = (e) =>
    new ErrorType(typeof e === 'string' ? e : String((e && e.message) || e || 'host call failed'));
  const invoke = (command, args) => {
    let pending;
    try {
      const message = { token, command, args: args === undefined ? {} : args };
      // A message that cannot be cloned would leave the handler's promise pending forever.
      clone(message);
      pending = apply(post, handler, [message]);
    } catch (e) {
      return reject(asError(e));
    }
    return apply(then, pending, [
      (result) => (result === undefined ? null : result),
      (e) => { throw asError(e); },
    ]);
  };
  define(window, '__tindrelHost', {
    value: freeze({ invoke }),
    enumerable: false,
    configurable: false,
    writable: false,
  });
})();
)js";

// Replaces every occurrence of `from`, resuming the search just past the inserted text so that a
// replacement containing `from` is not expanded again. For example, with from "@T@" and to "x@T@",
// the text "@T@" becomes "x@T@" and the next search starts at 4, finding nothing.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

}  // namespace

// Each call copies the template and leaves the constant untouched. The handler name is filled in
// before the token, so the token text is never searched for the handler placeholder.
std::string bridge_user_script(std::string_view token, std::string_view handler_name) {
  std::string script(kScript);
  replace_all(script, "@HANDLER@", handler_name);
  replace_all(script, "@TOKEN@", token);
  return script;
}

}  // namespace tindrel::gtk
