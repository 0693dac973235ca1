// Files of the data folder hold messages, key hashes and secrets: only their owner may read
// them, whatever the umask of whoever started the service.
#pragma once

#include <filesystem>
#include <string_view>

namespace tindrel::svc {

// Creates the folder (and its parents) when missing; the folder itself is made 0700.
bool make_private_dir(const std::filesystem::path& dir, std::error_code& ec);
// Creates the file empty when missing and makes it 0600.
bool make_private_file(const std::filesystem::path& file);
// Writes the whole file, created 0600 from the start (replacing what was there).
bool write_private_file(const std::filesystem::path& file, std::string_view data);

}  // namespace tindrel::svc
