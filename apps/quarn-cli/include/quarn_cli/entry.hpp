#pragma once
// The program's entry: arguments to text, one command by its first word,
// the error line and the exit status.

#include <string>
#include <string_view>
#include <vector>

namespace quarn_cli {

std::string_view usage_text();
// Runs one command and returns the exit status.
int run(const std::vector<std::string>& args);
int main(int argc, char** argv);

// The argument as UTF-8 when it is valid; otherwise none, with `lossy`
// holding it with U+FFFD in place of each invalid sequence.
bool valid_utf8(std::string_view text);
std::string lossy_utf8(std::string_view text);

}  // namespace quarn_cli
