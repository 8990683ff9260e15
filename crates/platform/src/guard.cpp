#include "quarn_platform/guard.hpp"

#include <fmt/format.h>

#include <system_error>

namespace quarn_platform {

std::string GuardError::message() const {
  return fmt::format("{} failed unexpectedly: {}", operation_, detail_);
}

std::string exception_text(std::exception_ptr error, std::string_view fallback) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::bad_alloc&) {
    return "out of memory";
  } catch (const std::exception& e) {
    if (*e.what()) return e.what();
  } catch (const std::string& s) {
    if (!s.empty()) return s;
  } catch (const char* s) {
    if (s && *s) return s;
  } catch (...) {
  }
  return std::string(fallback);
}

}  // namespace quarn_platform
