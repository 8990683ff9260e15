/*
 * Puts failures into words for whoever called a tool. A ToolError supplies its own text, with the
 * name quoted for an unknown tool. A caught exception is rethrown to sort it by type, and except
 * for exhausted memory its detail goes to the log while a short sentence is returned.
 */
#include "quarn_automation/error.hpp"

#include <cstdint>
#include <filesystem>
#include <ios>
#include <new>
#include <system_error>

#include "quarn_platform/guard.hpp"
#include "quarn_platform/log.hpp"
#include "quarn_platform/quote.hpp"

namespace quarn_automation {

std::string quote_name(std::string_view text) {
  return quarn_platform::quote::quoted(text);
}

namespace error {

std::string ToolError::message() const {
  if (kind() == Kind::UnknownTool) return "unknown tool " + quote_name(text());
  return text();
}

// `fault` must not be null, since rethrowing a null pointer is undefined. Handlers run from
// derived to base: filesystem_error and ios_base::failure are both system_errors, so they must
// stay ahead of it to keep their own wording.
std::string fault_sentence(std::exception_ptr fault, std::string_view target) {
  try {
    std::rethrow_exception(fault);
  } catch (const std::bad_alloc&) {
    // The same words as every other report of exhausted memory.
    return quarn_platform::exception_text(fault);
  } catch (const std::filesystem::filesystem_error& e) {
    quarn_platform::log::error(target, "{}", e.what());
    if (e.path1().empty()) return e.code().message();
    return fmt::format("{}: {}", e.path1().string(), e.code().message());
  } catch (const std::ios_base::failure& e) {
    // Stream errors carry only a generic code; the log keeps the detail.
    quarn_platform::log::error(target, "{}", e.what());
    return "a file could not be read or written";
  } catch (const std::system_error& e) {
    quarn_platform::log::error(target, "{}", e.what());
    return e.code().message();
  } catch (const std::exception& e) {
    quarn_platform::log::error(target, "unexpected fault: {}", e.what());
  } catch (...) {
    quarn_platform::log::error(target, "unexpected fault of an unknown kind");
  }
  return "an unexpected fault stopped it (the log has the details)";
}

}  // namespace error
}  // namespace quarn_automation
