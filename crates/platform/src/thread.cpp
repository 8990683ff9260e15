#include "quarn_platform/thread.hpp"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <optional>

namespace quarn_platform::thread {
namespace {
thread_local std::optional<std::string> t_name;
}

void set_current_name(std::string_view name) {
  t_name = std::string(name);
  // The kernel keeps 15 bytes and a terminator; cut at a UTF-8 boundary.
  std::string kernel(name.substr(0, 15));
  while (!kernel.empty() && (static_cast<unsigned char>(kernel.back()) & 0xC0) == 0x80) kernel.pop_back();
  if (!kernel.empty() && static_cast<unsigned char>(kernel.back()) >= 0xC0) kernel.pop_back();
  pthread_setname_np(pthread_self(), kernel.c_str());
}

std::string current_name() {
  if (t_name) return *t_name;
  if (getpid() == static_cast<pid_t>(syscall(SYS_gettid))) return "main";
  return "thread-" + std::to_string(static_cast<long>(syscall(SYS_gettid)));
}

}  // namespace quarn_platform::thread
