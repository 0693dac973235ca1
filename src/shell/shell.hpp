// The web-view application shell: the one seam between the program and the platform's
// window, web view and event loop. One implementation folder per platform.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "lib/app_context.hpp"
#include "lib/credential_commands.hpp"
#include "lib/result.hpp"

namespace tindrel::shell {

// A page-to-host call that passed the bridge's own checks (token, origin, top frame,
// permission table) and is about to be handled.
struct Invocation {
  std::string window;
  std::string origin;
  std::string command;
  CommandArgs args;
};

// Runs off the main thread; returns the command's result (text or nothing) or an error text.
using CommandHandler = std::function<Result<std::optional<std::string>>(const Invocation&)>;

class Builder {
 public:
  static Builder with_defaults() { return Builder{}; }
  Builder& invoke_handler(CommandHandler handler) {
    handler_ = std::move(handler);
    return *this;
  }
  const CommandHandler& handler() const { return handler_; }

 private:
  Builder() = default;
  CommandHandler handler_;
};

// Builds the window, tray icon, asset serving and bridge from the context, runs the event
// loop until the main window is closed. An error carries a printable description.
Status run(Builder builder, AppContext context);

}  // namespace tindrel::shell
