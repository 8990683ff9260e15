#pragma once
// Shared by the XFA session tests: scripts and the workers' threads.

#include <dirent.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "quarn_js/xfa_session.hpp"

namespace xfa_session_test {

using namespace std::chrono_literals;
using quarn_js::xfa::model::XfaNode;
using quarn_js::xfa_session::Script;

// A JavaScript job on a one-field form.
inline Script js(std::string source, std::chrono::nanoseconds limit = 10s) {
  Script script;
  XfaNode field{.name = "total", .som = "form1.total", .kind = quarn_js::xfa::model::NodeKind::Field};
  script.tree = XfaNode{.name = "form1",
                        .som = "form1",
                        .children = {std::move(field)},
                        .kind = quarn_js::xfa::model::NodeKind::Subform};
  script.source = std::move(source);
  script.event = {.activity = "click", .target = "form1.total", .new_text = "", .prev_text = ""};
  script.limit = limit;
  script.loops = 100'000;
  script.depth = 64;
  return script;
}

inline Script formcalc(std::string source) {
  Script script = js(std::move(source));
  script.formcalc = true;
  return script;
}

// Threads of this process, all of them or those with the given kernel name.
inline int threads(const std::string& name = {}) {
  int count = 0;
  DIR* dir = opendir("/proc/self/task");
  if (dir == nullptr) return -1;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    if (name.empty()) {
      ++count;
      continue;
    }
    std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
    std::string line;
    std::getline(comm, line);
    if (line == name) ++count;
  }
  closedir(dir);
  return count;
}

// The session workers' kernel name (the full name cut to 15 bytes).
inline const std::string kWorkerComm = "quarn-xfa-sessi";

// Polls until `done` holds or `within` has passed; whether it held.
template <typename F>
bool eventually(F done, std::chrono::milliseconds within) {
  const auto end = std::chrono::steady_clock::now() + within;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(10ms);
  }
}

}  // namespace xfa_session_test
