#include "private_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tindrel::svc {
namespace {

constexpr mode_t kFileMode = S_IRUSR | S_IWUSR;

// Closes the descriptor however the function leaves.
struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

bool make_private_dir(const std::filesystem::path& dir, std::error_code& ec) {
  std::filesystem::create_directories(dir, ec);
  if (ec) return false;
  std::filesystem::permissions(dir, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace, ec);
  return !ec;
}

bool make_private_file(const std::filesystem::path& file) {
  Fd f{::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, kFileMode)};
  // The mode given to open() passes through the umask and leaves an existing file alone.
  return f.fd >= 0 && ::fchmod(f.fd, kFileMode) == 0;
}

bool write_private_file(const std::filesystem::path& file, std::string_view data) {
  Fd f{::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kFileMode)};
  if (f.fd < 0 || ::fchmod(f.fd, kFileMode) != 0) return false;
  while (!data.empty()) {
    auto n = ::write(f.fd, data.data(), data.size());
    if (n < 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace tindrel::svc
