// Start-up failures of the real executables: status 101 and the texts on stderr.
#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Outcome {
  int status = -1;
  std::string out, err;
};

// Runs `program` with the environment minus any display, so a window could never appear.
Outcome run_without_display(const char* program, std::vector<std::string> args = {}) {
  gchar** env = g_get_environ();
  env = g_environ_unsetenv(env, "DISPLAY");
  env = g_environ_unsetenv(env, "WAYLAND_DISPLAY");
  std::vector<gchar*> argv{const_cast<gchar*>(program)};
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  gchar* out = nullptr;
  gchar* err = nullptr;
  gint wait = 0;
  GError* error = nullptr;
  Outcome o;
  if (g_spawn_sync(nullptr, argv.data(), env, G_SPAWN_DEFAULT, nullptr, nullptr, &out, &err, &wait,
                   &error)) {
    o.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
    o.out = out;
    o.err = err;
  } else {
    ADD_FAILURE() << error->message;
    g_error_free(error);
  }
  g_free(out);
  g_free(err);
  g_strfreev(env);
  return o;
}

TEST(RunFailures, NoCreationThreadEndsWith101WithTheSystemsReason) {
  const Outcome o = run_without_display(TINDREL_NO_THREAD_ROOM_BIN);
  EXPECT_EQ(o.status, 101);
  EXPECT_NE(o.err.find("thread 'main' failed at src/lib/run.cpp:"), std::string::npos) << o.err;
  // The system's reason follows the text, with its error number.
  EXPECT_NE(o.err.find("\nunable to create thread with 8MiB stack: "), std::string::npos) << o.err;
  EXPECT_NE(o.err.find(" (os error "), std::string::npos) << o.err;
  EXPECT_EQ(o.err.find("the generated application context failed"), std::string::npos);
  EXPECT_EQ(o.err.find("error while running application"), std::string::npos);
}

TEST(RunFailures, ContextCreationFailureEndsWith101AndNoShell) {
  const Outcome o = run_without_display(TINDREL_BAD_VERSION_BIN);
  EXPECT_EQ(o.status, 101);
  EXPECT_EQ(o.out, "");
  // The creation thread's own report, then the single line of the main thread.
  EXPECT_NE(o.err.find("thread 'generated application context creation' failed at "
                       "src/lib/app_context.cpp:"),
            std::string::npos)
      << o.err;
  EXPECT_NE(o.err.find("invalid version text \"0.2.x\"\n"), std::string::npos) << o.err;
  EXPECT_TRUE(o.err.ends_with("\nthe generated application context failed during its creation\n"))
      << o.err;
  // Had the shell started, it would have failed on the missing display instead.
  EXPECT_EQ(o.err.find("error while running application"), std::string::npos);
}

TEST(RunFailures, ShellErrorEndsWith101WithItsDescription) {
  // Arguments are not read: these change nothing.
  const Outcome o = run_without_display(TINDREL_SHELL_BIN, {"--version", "--help"});
  EXPECT_EQ(o.status, 101);
  EXPECT_NE(o.err.find("thread 'main' failed at src/lib/run.cpp:"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("error while running application: cannot open the display"),
            std::string::npos)
      << o.err;
}

}  // namespace
