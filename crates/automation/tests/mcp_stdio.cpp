// A bare MCP server over stdio for the SDK check, until quarn-cli serves it.
#include <iostream>
#include <string>
#include <vector>

#include "quarn_automation/cli.hpp"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  std::vector<std::string> args(argv + 1, argv + argc);
  auto served = quarn_automation::cli::mcp(args, std::cin, std::cout, std::cerr);
  if (!served) {
    std::cerr << "quarn-automation-mcp: " << served.error().message << "\n";
    return 1;
  }
  return 0;
}
