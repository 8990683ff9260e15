#pragma once
// The desktop program's command line, as far as this build goes: it answers
// --help and --version; the window itself is not built yet.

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
// status.
int run(const std::vector<std::string>& args);

}  // namespace quarn_app
