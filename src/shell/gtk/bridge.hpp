// The page-to-host call bridge of the main window: a script message handler with reply, fed
// by a top-frame user script that holds a per-run token.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <string_view>

#include "lib/settings.hpp"
#include "shell/gtk/gobject.hpp"
#include "shell/shell.hpp"

namespace tindrel::gtk {

inline constexpr std::string_view kBridgeHandlerName = "tindrelBridge";

// The injected script, with the token and handler name filled in.
std::string bridge_user_script(std::string_view token, std::string_view handler_name);

class Bridge {
 public:
  // Registers the handler and the user script on `manager`, which must belong to the
  // window's web view alone.
  Bridge(WebKitUserContentManager* manager, std::string window_label,
         const PermissionTable& permissions, shell::CommandHandler handler);
  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  void attach_view(WebKitWebView* view) { view_ = view; }

 private:
  static gboolean on_message(WebKitUserContentManager* manager, JSCValue* message,
                             WebKitScriptMessageReply* reply, gpointer self);
  gboolean handle(JSCValue* message, WebKitScriptMessageReply* reply);

  GObjectPtr<WebKitUserContentManager> manager_;
  WebKitWebView* view_ = nullptr;
  std::string window_label_;
  const PermissionTable& permissions_;
  std::shared_ptr<const shell::CommandHandler> handler_;
  std::string token_;
  gulong signal_ = 0;
};

}  // namespace tindrel::gtk
