// A test variant of the shell: the shipping `run` with a version text that does not parse,
// injected through `run_with`. Never installed.
#include "lib/embedded.hpp"
#include "lib/run_with.hpp"

int main() {
  tindrel::detail::run_with(tindrel::generated::embedded_asset_store(),
                            tindrel::generated::embedded_icons(), {.version = "0.2.x"});
  return 0;
}
