// Entry of the local messaging service: read options, start, serve until killed.
#include <malloc.h>
#include <sys/resource.h>

#include <cstdlib>
#include <iostream>
#include <nlohmann/json.hpp>

#include "options.hpp"
#include "service.hpp"

int main(int argc, char** argv) {
  // Every message allocates and frees a little; without a pad glibc returns the top of the heap
  // to the kernel after each burst and takes it back, a system call pair each time.
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  mallopt(M_TOP_PAD, 16 << 20);
  // Every connection is a descriptor; take all the system allows us rather than the small
  // default soft limit.
  if (rlimit lim{}; getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur < lim.rlim_max) {
    lim.rlim_cur = lim.rlim_max;
    setrlimit(RLIMIT_NOFILE, &lim);
  }
  tindrel::svc::Config config;
  std::string error;
  auto parsed = tindrel::svc::parse_options(argc, argv, config, error);
  if (parsed == tindrel::svc::ParseResult::help) {
    std::cout << tindrel::svc::usage();
    return 0;
  }
  if (parsed == tindrel::svc::ParseResult::error) {
    std::cerr << "tindrel-service: " << error << "\n" << tindrel::svc::usage();
    return 2;
  }
  config.stop_on_signals = true;
  auto service = tindrel::svc::Service::create(config, error);
  if (!service) {
    std::cerr << "tindrel-service: " << error << "\n";
    return 1;
  }
  auto url = "http://" + config.host + ":" + std::to_string(service->port());
  // One machine-readable line per account, then the address; tools wait for the address.
  for (const auto& a : service->demo_accounts()) {
    nlohmann::json j = {
        {"id", a.id}, {"name", a.name}, {"key", a.key}, {"admin", a.admin}, {"pending", a.pending}};
    std::cout << "TINDREL_ACCOUNT " << j.dump() << "\n";
  }
  std::cout << "TINDREL_LISTENING " << url << std::endl;
  std::cerr << "tindrel-service: serving " << url << " (page at " << url << "/)\n";
  service->run();
  return 0;
}
