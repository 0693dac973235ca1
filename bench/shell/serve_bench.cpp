// Serving the page's start-up assets to a web view from the Brotli store through the shell's
// own request handler, against serving the same bytes kept uncompressed in memory the
// simplest way. One window, one custom scheme: "/br/..." is answered from the store,
// "/raw/..." from the uncompressed copy; the page in between fetches the document, its
// script, its stylesheet and its fonts through each in turn and reports its timings in its
// title. Prints the medians of the rounds and the median of the per-round ratios. A third side,
// "/same/", answers exactly as "/raw/" does: its ratio to "/raw/" is the bench's own spread, the
// size of a difference this machine cannot tell from noise.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "lib/embedded_assets.hpp"
#include "shell/gtk/asset_scheme.hpp"

namespace {

constexpr int kRounds = 31;
// Start-ups of each kind per round. The page's clock moves in whole milliseconds and one
// start-up takes about 8 ms, so a round sums 21 of each; they rotate (see `round`).
constexpr int kStartUps = 21;

struct Bench {
  tindrel::AssetStore store = tindrel::generated::embedded_asset_store();
  std::map<std::string, std::vector<std::uint8_t>, std::less<>> raw;
  std::vector<std::string> keys;  // what the page loads at start
  std::size_t bytes = 0;
  std::string page;
  int status = 1;
};

void respond(WebKitURISchemeRequest* request, GBytes* bytes, const std::string& type) {
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  auto* bench = static_cast<Bench*>(data);
  const std::string path = webkit_uri_scheme_request_get_path(request);
  if (path.starts_with("/br/")) {
    // Through the shell's own request handler, as the page's requests are answered.
    tindrel::gtk::answer_asset_request(request, bench->store, path.substr(3), std::nullopt);
  } else if (path.starts_with("/raw/") || path.starts_with("/same/")) {
    // The floor: the same lookup and content type, the bytes handed over as they are.
    const tindrel::Resolved resolved =
        tindrel::resolve_asset_path(bench->store, path.substr(path.find('/', 1)));
    const auto& body = bench->raw.find(resolved.key)->second;
    GBytes* bytes = g_bytes_new_static(body.data(), body.size());
    respond(request, bytes, tindrel::choose_content_type(resolved.key, body));
    g_bytes_unref(bytes);
  } else {
    GBytes* bytes = g_bytes_new_static(bench->page.data(), bench->page.size());
    respond(request, bytes, "text/html");
    g_bytes_unref(bytes);
  }
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The page reports "done <br ms>,... | <raw ms>,... | <same ms>,..." in its title.
void title_changed(WebKitWebView* view, GParamSpec*, gpointer data) {
  auto* bench = static_cast<Bench*>(data);
  const std::string title = webkit_web_view_get_title(view) ? webkit_web_view_get_title(view) : "";
  if (!title.starts_with("done ")) return;
  std::vector<double> br, raw, same, ratios, spread;
  std::vector<double>* into = &br;
  for (const char* p = title.c_str() + 5; *p != '\0';) {
    if (*p == '|') {
      into = into == &br ? &raw : &same;
      ++p;
      continue;
    }
    char* end = nullptr;
    const double v = std::strtod(p, &end);
    if (end == p) {
      ++p;
      continue;
    }
    into->push_back(v);
    p = end;
  }
  if (br.size() == raw.size() && same.size() == raw.size() && !br.empty()) {
    for (std::size_t i = 0; i < br.size(); ++i) {
      ratios.push_back(br[i] / raw[i]);
      spread.push_back(same[i] / raw[i]);
    }
    std::sort(spread.begin(), spread.end());
    const double r = median(ratios);
    std::printf(
        "serving the start-up assets (%zu files, %zu KB) to the web view %d times: "
        "Brotli store %.0f ms, the same bytes uncompressed %.0f ms; median of %zu rounds\n",
        bench->keys.size(), bench->bytes / 1024, kStartUps, median(br), median(raw), ratios.size());
    std::printf("  Brotli / uncompressed: %.3fx (target <= 1.02x): %s\n", r,
                r <= 1.02 ? "target met" : "target missed");
    std::printf(
        "  the same bytes uncompressed against themselves: %.3fx median, %.3f-%.3fx middle half "
        "of the rounds (the bench's own spread)\n",
        median(spread), spread[spread.size() / 4], spread[spread.size() * 3 / 4]);
    bench->status = 0;
  }
  gtk_main_quit();
}

}  // namespace

int main() {
  gtk_init(nullptr, nullptr);
  Bench bench;
  for (const auto& e : bench.store.entries()) {
    auto body = bench.store.get(e.key);
    if (!body) return 1;
    const std::string key(e.key);
    // The document, its first script and stylesheet, and the fonts they use.
    if (key == "/index.html" || key.starts_with("/assets/index-") || key.ends_with(".woff2")) {
      bench.keys.push_back(key);
      bench.bytes += body->size();
    }
    bench.raw.emplace(key, std::move(*body));
  }
  std::string list;
  for (const auto& k : bench.keys) list += (list.empty() ? "'" : ",'") + k + "'";
  bench.page = R"(<!doctype html><title>serving</title><script>
const keys = [)" +
               list + R"(];
const startUp = async (prefix) => {
  const t0 = performance.now();
  for (const k of keys) await (await fetch(prefix + k, { cache: 'no-store' })).arrayBuffer();
  return performance.now() - t0;
};
// One round: start-ups from the store, from the uncompressed copy and from that copy again
// taken in turns, the order rotating every time, so that whatever slows the web view for a
// while (a collection, a frame) falls on every side alike.
const sides = ['/br', '/raw', '/same'];
const round = async () => {
  const sums = [0, 0, 0];
  for (let n = 0; n < )" +
               std::to_string(kStartUps) + R"(; n++) {
    for (let i = 0; i < 3; i++) {
      const side = (n + i) % 3;
      sums[side] += await startUp(sides[side]);
    }
  }
  return sums;
};
(async () => {
  for (let i = 0; i < 5; i++) await round();
  const times = [[], [], []];
  for (let i = 0; i < )" +
               std::to_string(kRounds) +
               R"(; i++) (await round()).forEach((t, side) => times[side].push(t));
  document.title = 'done ' + times.map((v) => v.map((x) => x.toFixed(1)).join(',')).join('|');
})();
</script>)";

  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context, "bench", serve, &bench, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "bench");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "bench");
  GtkWidget* view = webkit_web_view_new_with_context(context);
  g_signal_connect(view, "notify::title", G_CALLBACK(title_changed), &bench);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 400, 300);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bench://page/");
  gtk_widget_show_all(window);
  gtk_main();
  g_object_unref(context);
  return bench.status;
}
