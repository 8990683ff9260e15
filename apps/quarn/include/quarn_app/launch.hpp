#pragma once
// The desktop program's entry: logging, the command line, --help and
// --version, the settings folder and log file, the hand-over to a running
// instance, then the window and its loop.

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
// status: 0 for --help, --version, a launch handed to a running instance and
// a window closed normally; 1 with "Error: ..." on standard error for an
// unknown option and when the window or the application could not start.
int run(const std::vector<std::string>& args);

}  // namespace quarn_app
