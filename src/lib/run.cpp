/*
 * Sets up the shell and builds the application context, then hands both to the shell. run_with
 * registers a credential command handler on a default shell builder and builds the context on a
 * separate thread with an 8 MiB stack. A CreationJob carries the inputs into that thread and
 * brings the context back in an optional, which run_with reads as soon as run_on_new_thread
 * returns. Every failure prints the failing thread's name, a source position and a message, then
 * ends the process with status 101.
 */
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <source_location>
#include <string_view>

#include "lib/creation_thread.hpp"
#include "lib/credential_commands.hpp"
#include "lib/run_with.hpp"
#include "lib/secret_store.hpp"
#include "shell/shell.hpp"

namespace tindrel::detail {
namespace {

// 8 * 1024 * 1024 = 8,388,608 bytes, the "8MiB" named in the failure message below.
constexpr std::size_t kCreationStackBytes = 8 * 1024 * 1024;
// Shows only in failure reports; the kernel's thread name is limited to 15 bytes.
constexpr const char* kCreationThreadName = "generated application context creation";
// Exactly 15 bytes, so it fits the kernel's limit.
constexpr const char* kCreationThreadShortName = "tindrel-context";
constexpr int kFailureStatus = 101;

// Keeps the path from the last "/src/" on, without its leading slash:
// "/build/tree/src/lib/run.cpp" gives "src/lib/run.cpp". A path with no "/src/" comes back
// unchanged.
std::string_view project_relative(std::string_view file) {
  if (const std::size_t at = file.rfind("/src/"); at != std::string_view::npos) {
    return file.substr(at + 1);
  }
  return file;
}

// The failing thread's name, the source position, then the text.
void report_failure(const char* thread, const std::source_location& where, std::string_view text) {
  const std::string_view file = project_relative(where.file_name());
  // The string views are not NUL-terminated, so they are printed with "%.*s" and an explicit int
  // length.
  std::fprintf(stderr, "thread '%s' failed at %.*s:%u:%u:\n%.*s\n", thread,
               static_cast<int>(file.size()), file.data(), where.line(), where.column(),
               static_cast<int>(text.size()), text.data());
}

// The default argument is evaluated at the call site, so the report names the line that called
// fail rather than a line inside it.
[[noreturn]] void fail(std::string_view text,
                       std::source_location where = std::source_location::current()) {
  report_failure("main", where, text);
  std::exit(kFailureStatus);
}

// Reaches the creation thread only as a void pointer; context stays empty unless building
// succeeds.
struct CreationJob {
  AssetStore assets;
  EmbeddedIcons icons;
  SettingsTexts texts;
  std::optional<AppContext> context;
};

// Exceptions are caught here so none leaves the thread's entry function; either catch leaves
// job->context empty. A CreationError carries its own source position; any other exception is
// reported at this function.
void create_context(void* arg) {
  auto* job = static_cast<CreationJob*>(arg);
  try {
    job->context.emplace(build_app_context(job->assets, job->icons, job->texts));
  } catch (const CreationError& e) {
    report_failure(kCreationThreadName, e.where(), e.what());
  } catch (const std::exception& e) {
    report_failure(kCreationThreadName, std::source_location::current(), e.what());
  }
}

shell::CommandHandler credential_handler() {
  // Created once per credential_handler call; every copy of the returned handler shares this one
  // store.
  std::shared_ptr<SecretStore> store = make_platform_secret_store(kIdentifier);
  return [store](const shell::Invocation& call) -> Result<std::optional<std::string>> {
    Result<CredentialCall> parsed = parse_credential_call(call.command, call.args);
    // A call that does not parse returns its error without touching the store.
    if (!parsed) return parsed.error();
    return execute_credential_call(parsed.value(), *store);
  };
}

}  // namespace

void run_with(AssetStore assets, EmbeddedIcons icons, SettingsTexts texts) {
  shell::Builder builder = shell::Builder::with_defaults();
  builder.invoke_handler(credential_handler());

  // The context is a large record built by long straight-line code: it gets a stack of its
  // own rather than the main thread's.
  CreationJob job{assets, icons, texts, std::nullopt};
  const Status started =
      run_on_new_thread(kCreationThreadShortName, kCreationStackBytes, create_context, &job);
  if (!started) fail("unable to create thread with 8MiB stack: " + started.error().message);
  // An empty context means the creation thread has already printed its own report.
  if (!job.context) {
    std::fputs("the generated application context failed during its creation\n", stderr);
    std::fflush(stderr);
    // _Exit skips atexit handlers and static destructors, so stderr is flushed by hand just before
    // it.
    std::_Exit(kFailureStatus);
  }

  Status ran = shell::run(std::move(builder), std::move(*job.context));
  if (!ran) fail("error while running application: " + ran.error().message);
}

}  // namespace tindrel::detail
