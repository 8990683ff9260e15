#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "quarn_platform/process.hpp"
#include "quarn_testkit/render.hpp"

namespace QUARN_TEST_FILE {

namespace process = quarn_platform::process;

TEST(Process, ArgumentsReachTheProgramUnchanged) {
  quarn_testkit::render::TempDir dir("process_args");
  // Shell syntax in an argument stays part of the name: no shell reads it.
  std::string name = "a b;touch pwned $(id) 'q'.txt";
  auto child = process::spawn({"touch", (dir / name).string()});
  ASSERT_TRUE(child) << child.error();
  auto status = child->wait();
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(*status, 0);
  EXPECT_TRUE(std::filesystem::exists(dir / name));
  EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
  EXPECT_FALSE(std::filesystem::exists("pwned"));
}

TEST(Process, ReportsExitStatusAndMissingPrograms) {
  auto child = process::spawn({"false"});
  ASSERT_TRUE(child) << child.error();
  EXPECT_EQ(child->wait().value_or(-1), 1);

  auto missing = process::spawn({"quarn-no-such-program-xyz"});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "couldn't start quarn-no-such-program-xyz: No such file or directory");
  EXPECT_FALSE(process::start_detached({"/nonexistent/prog"}));
  EXPECT_FALSE(process::spawn({}));
  EXPECT_FALSE(process::spawn({"echo", std::string("a\0b", 3)}));
}

// A program left waiting for an answer (a file dialog) ends with the
// program that started it; one not marked so outlives it, as a helper
// started to serve on (a clipboard owner) must.
TEST(Process, AMarkedProgramEndsWithTheProgramThatStartedIt) {
  quarn_testkit::render::TempDir dir("process_end_with");
  struct Case {
    bool marked;
    bool ends;
  };
  for (const Case c : {Case{true, true}, Case{false, false}}) {
    const auto pid_file = dir / (c.marked ? "marked" : "unmarked");
    const pid_t starter = ::fork();
    ASSERT_GE(starter, 0);
    if (starter == 0) {
      std::thread([&] {
        process::ToolRun run;
        run.argv = {"sh", "-c", "echo $$ > '" + pid_file.string() + "'; exec sleep 30"};
        run.capture = true;
        run.max_output = 64;
        run.end_with_program = c.marked;
        (void)process::system_runner()->run(run);
      }).detach();
      // Exits once the program runs (its shell wrote its pid).
      for (pid_t written = 0; !(std::ifstream(pid_file) >> written) || written <= 0;)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      std::exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(starter, &status, 0), starter);
    ASSERT_TRUE(WIFEXITED(status));
    pid_t child = 0;
    std::ifstream(pid_file) >> child;
    ASSERT_GT(child, 0);
    // Ended means gone or a zombie waiting for its new parent to collect it.
    auto ended = [&] {
      std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
      std::string pid, name, state;
      return !(stat >> pid >> name >> state) || state == "Z";
    };
    bool gone = ended();
    for (int i = 0; i < 500 && !gone && c.ends; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      gone = ended();
    }
    EXPECT_EQ(gone, c.ends) << (c.marked ? "marked" : "unmarked");
    if (!gone) ::kill(child, SIGKILL);
  }
}

}  // namespace QUARN_TEST_FILE
