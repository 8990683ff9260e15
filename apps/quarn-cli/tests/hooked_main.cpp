// The program with a check-one hook for tests: a file whose name holds
// "hang" never finishes its check, one whose name holds "crash" dies of a
// segmentation fault, so the parent's handling of both can be seen.

#include <signal.h>
#include <unistd.h>

#include <string>

#include "quarn_cli/check.hpp"
#include "quarn_cli/entry.hpp"

int main(int argc, char** argv) {
  quarn_cli::check::set_check_one_hook([](std::string_view file) {
    if (file.find("hang") != std::string_view::npos)
      for (;;) ::pause();
    if (file.find("crash") != std::string_view::npos) {
      ::signal(SIGSEGV, SIG_DFL);
      ::raise(SIGSEGV);
    }
  });
  return quarn_cli::main(argc, argv);
}
