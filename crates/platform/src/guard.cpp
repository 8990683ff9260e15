#include "quarn_platform/guard.hpp"

#include <fmt/format.h>

#include <system_error>

namespace quarn_platform {

std::string GuardError::message() const {
  return fmt::format("{} failed unexpectedly: {}", operation_, detail_);
}

namespace detail {
std::string describe_current_exception() {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return "out of memory";
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}
}  // namespace detail

}  // namespace quarn_platform
