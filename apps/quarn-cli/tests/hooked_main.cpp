// The program with a check-one hook for tests: a file whose name holds
// "hang" never finishes its check, one whose name holds "slow" starts its
// check a second late (finishing after files given later), one whose name
// holds "crash" dies of a segmentation fault, one whose name holds "hog"
// allocates until memory runs out, so the parent's handling of each can be
// seen.

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "quarn_cli/check.hpp"
#include "quarn_cli/entry.hpp"

int main(int argc, char** argv) {
  quarn_cli::check::set_check_one_hook([](std::string_view file) {
    if (file.find("hang") != std::string_view::npos)
      for (;;) ::pause();
    if (file.find("slow") != std::string_view::npos) std::this_thread::sleep_for(std::chrono::seconds(1));
    if (file.find("crash") != std::string_view::npos) {
      ::signal(SIGSEGV, SIG_DFL);
      ::raise(SIGSEGV);
    }
    if (file.find("hog") != std::string_view::npos) {
      // Address space, never touched: the limit stops it long before the
      // bound, which only keeps a run without a limit finite.
      std::vector<std::unique_ptr<char[]>> held;
      for (int i = 0; i < 256; ++i) {
        held.emplace_back(new char[64 << 20]);
        held.back()[0] = 1;
      }
    }
  });
  return quarn_cli::main(argc, argv);
}
