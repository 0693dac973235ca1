// Command-line options of the service.
#pragma once

#include <string>

#include "config.hpp"

namespace tindrel::svc {

enum class ParseResult { ok, help, error };

ParseResult parse_options(int argc, char** argv, Config& config, std::string& error);
std::string usage();

}  // namespace tindrel::svc
