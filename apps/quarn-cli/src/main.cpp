// quarn-cli: one-shot commands on PDF files, batch work and the automation
// server. Commands arrive with their issues; until then this entry point
// answers --version and --help and names what is not in this build.

#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view kUsage =
    "usage: quarn-cli <command> [options]\n"
    "       quarn-cli --version\n"
    "       quarn-cli --help\n";

bool out(std::string_view text) {
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A closed output pipe must end a command with an error, not kill it.
  std::signal(SIGPIPE, SIG_IGN);
  if (argc < 2) {
    std::fputs(kUsage.data(), stderr);
    return 1;
  }
  std::string_view first = argv[1];
  if (first == "--version") return out("quarn-cli " QUARN_VERSION "\n") ? 0 : 1;
  if (first == "--help" || first == "-h" || first == "help") return out(kUsage) ? 0 : 1;
  std::fprintf(stderr, "quarn-cli: the command \"%s\" is not available in this build\n", argv[1]);
  return 1;
}
