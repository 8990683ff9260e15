#pragma once
// The desktop program's entry: logging, the command line, --help and
// --version, the settings folder and log file; the window itself is not
// built yet.

#include <string>
#include <string_view>
#include <vector>

namespace quarn_app {

std::string_view usage_text();
std::string version_line();

// What the command line asks for.
enum class Launch { Window, Help, Version };
// Reads every argument: --version wins over -h and --help; an argument that
// a view-setting option or --control takes as its value asks for nothing.
Launch read_arguments(const std::vector<std::string>& args);

// Runs the program with the arguments after its name and returns the exit
// status: 0 for --help and --version; 1 with "Error: ..." on standard error
// for an unknown option and, for now, for every launch that needs the window.
int run(const std::vector<std::string>& args);

}  // namespace quarn_app
