/*
 * When TINDREL_LOAD_LOG names a file, attaches a line-buffered append log to a web view, owned by
 * the view's object data under the world name. Each resource load the view starts writes its time
 * and URI. A document-start script in a private world records when the login card appears. A 50 ms
 * timer evaluates a second script in that world until it returns a nonzero paint time, writes that
 * time once and stops. The asking flag keeps at most one evaluation under way.
 */
#include "shell/gtk/load_log.hpp"

#include <cstdio>

namespace tindrel::gtk {
namespace {

// The log's own script world, so nothing of it is visible to the page's scripts.
constexpr const char* kWorld = "tindrel-load-log";

// Notes when the login card first appears in the document.
constexpr const char* kWatchScript = R"((() => {
  const seen = () => {
    if (window.cardSeen === undefined && document.querySelector('.login-card') !== null) {
      window.cardSeen = performance.now();
    }
  };
  new MutationObserver(seen).observe(document, { childList: true, subtree: true });
})();)";

// When the login view was painted (the later of the first contentful paint and the card's
// arrival), in epoch milliseconds; 0 while it has not been.
constexpr const char* kPaintedScript = R"((() => {
  const paint = performance.getEntriesByType('paint')
    .find((e) => e.name === 'first-contentful-paint');
  if (paint === undefined || window.cardSeen === undefined) return 0;
  return performance.timeOrigin + Math.max(paint.startTime, window.cardSeen);
})())";

constexpr guint kPollMs = 50;

// Freed by the view's object data, when the view is finalized or the data is replaced; it removes
// a still-running poll before closing the file.
struct LoadLog {
  FILE* file;
  WebKitWebView* view;
  guint poll = 0;
  bool asking = false;
  ~LoadLog() {
    if (poll != 0) g_source_remove(poll);
    std::fclose(file);
  }
};

// Epoch milliseconds, on the same scale as the page's timeOrigin plus offsets; g_get_real_time is
// in microseconds, so 2500000 becomes 2500.000.
double now_ms() {
  return static_cast<double>(g_get_real_time()) / 1000.0;
}

void load_started(WebKitWebView*, WebKitWebResource*, WebKitURIRequest* request, gpointer data) {
  auto* log = static_cast<LoadLog*>(data);
  std::fprintf(log->file, "%.3f %s\n", now_ms(), webkit_uri_request_get_uri(request));
}

// The log is looked up on the view rather than passed as user data, so an answer that comes after
// the log is gone finds null and only drops the value. A failed evaluation clears asking so the
// next tick tries again; a non-number counts as 0.
void painted_answer(GObject* view, GAsyncResult* result, gpointer) {
  auto* log = static_cast<LoadLog*>(g_object_get_data(view, kWorld));
  JSCValue* value =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
  if (log == nullptr) {
    if (value != nullptr) g_object_unref(value);
    return;
  }
  log->asking = false;
  if (value == nullptr) return;
  const double painted = jsc_value_is_number(value) ? jsc_value_to_double(value) : 0;
  g_object_unref(value);
  // Checking poll keeps the painted line to one write.
  if (painted > 0 && log->poll != 0) {
    std::fprintf(log->file, "painted %.3f\n", painted);
    g_source_remove(log->poll);
    log->poll = 0;
  }
}

// Skipping while an answer is pending keeps evaluations from piling up on a slow page.
gboolean ask_painted(gpointer data) {
  auto* log = static_cast<LoadLog*>(data);
  if (!log->asking) {
    log->asking = true;
    webkit_web_view_evaluate_javascript(log->view, kPaintedScript, -1, kWorld, nullptr, nullptr,
                                        painted_answer, nullptr);
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace

void log_loads_if_asked(WebKitWebView* view) {
  const char* path = g_getenv("TINDREL_LOAD_LOG");
  if (path == nullptr || *path == '\0') return;
  FILE* file = std::fopen(path, "a");
  if (file == nullptr) {
    g_warning("the load log %s cannot be opened", path);
    return;
  }
  // Line buffering puts each record in the file as it is written, so a reader sees whole lines
  // while the shell runs.
  std::setvbuf(file, nullptr, _IOLBF, 0);
  auto* log = new LoadLog{file, view};
  g_object_set_data_full(G_OBJECT(view), kWorld, log,
                         [](gpointer p) { delete static_cast<LoadLog*>(p); });
  g_signal_connect(view, "resource-load-started", G_CALLBACK(load_started), log);
  // Injected at document start so the observer is in place before the card can be inserted.
  WebKitUserScript* watch = webkit_user_script_new_for_world(
      kWatchScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kWorld, nullptr, nullptr);
  webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view), watch);
  webkit_user_script_unref(watch);
  log->poll = g_timeout_add(kPollMs, ask_painted, log);
}

}  // namespace tindrel::gtk
