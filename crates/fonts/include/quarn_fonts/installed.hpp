#pragma once
// The font files registered on this machine, as the system's font
// configuration lists them for the machine and the user. Only file names
// are read here; a caller that wants a face reads and checks the file.

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace quarn_fonts::installed {

// Every registered font file, each once, in the configuration's order.
// Fails with a sentence when the configuration cannot be loaded.
std::expected<std::vector<std::filesystem::path>, std::string> registered_files();

}  // namespace quarn_fonts::installed
