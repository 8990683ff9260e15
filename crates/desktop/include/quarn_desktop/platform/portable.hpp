#pragma once
// Portable mode: a marker file beside the program makes it keep everything it
// writes in a data folder beside itself, so the installation can travel on a
// removable drive. Decided once per process; creating or deleting a marker
// takes effect at the next start.

#include <filesystem>
#include <optional>
#include <string>

namespace quarn_desktop::platform::portable {

// Why a marker was found but portable mode stayed off.
struct Unwritable {
  std::filesystem::path marker;
  std::filesystem::path data_dir;
  std::string reason;  // the system's error text

  // "portable mode is off: {marker} was found, but {data_dir} can't be
  // written ({reason}); settings are kept in the user folder instead"
  std::string message() const;
  bool operator==(const Unwritable&) const = default;
};

struct Portable {
  std::optional<std::filesystem::path> data_dir;  // present exactly when portable mode is on
  std::optional<Unwritable> refusal;
  bool operator==(const Portable&) const = default;
};

// The first of "portable.txt", "QUARN.portable", "Tessary.portable" beside
// the program that exists and is not a folder.
std::optional<std::filesystem::path> find_marker(const std::filesystem::path& program_dir);

// Decides portable mode for a program folder: with a marker, the data folder
// "QUARNData" (taking over an older "TessaryData") is created and proven
// writable, or the refusal says why not.
Portable resolve(const std::optional<std::filesystem::path>& program_dir);

// The process-wide outcome for the running program's folder, resolved on
// first use (concurrent first callers wait for that one resolution).
const Portable& current();
std::optional<std::filesystem::path> data_dir();

}  // namespace quarn_desktop::platform::portable
