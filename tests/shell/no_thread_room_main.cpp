// A test variant of the shell: the shipping `run`, started with so little address space left
// that the context's 8 MiB stack cannot be mapped. Never installed.
#include <sys/resource.h>

#include <cstdio>

#include "lib/run.hpp"

int main() {
  // What the process has mapped so far, in pages, plus a little room for the failure report.
  unsigned long pages = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%lu", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  if (pages == 0) return 2;
  const rlim_t room = pages * 4096 + 4 * 1024 * 1024;
  const rlimit limit{room, room};
  if (setrlimit(RLIMIT_AS, &limit) != 0) return 2;
  tindrel::run();
  return 0;
}
