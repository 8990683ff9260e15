// quarn: the desktop PDF workbench. The window arrives with the toolkit and
// application-shell work; this entry point answers --version and --help.

#include <csignal>
#include <cstdio>
#include <string_view>

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--version") {
      std::puts("quarn " QUARN_VERSION);
      return 0;
    }
  }
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--help") {
      std::puts("usage: quarn [--two-paged] [--new-window] [FILE...]\n"
                "       quarn --version\n"
                "       quarn --help");
      return 0;
    }
  }
  std::fputs("quarn: the desktop window is not available in this build\n", stderr);
  return 1;
}
