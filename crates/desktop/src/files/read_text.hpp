#pragma once
// The system's reason for a failed read, without the path: the toasts that
// report it already name the file.

#include <string>
#include <system_error>

#include <fmt/format.h>

#include "quarn_platform/files.hpp"

namespace quarn_desktop::files::detail {

inline std::string read_error_text(const quarn_platform::files::FileError& e) {
  using Kind = quarn_platform::files::FileError::Kind;
  if (e.os_error() != 0) return std::system_category().message(e.os_error());
  switch (e.kind()) {
    case Kind::NotRegular:
      return "it is not a regular file";
    case Kind::Link:
      return "it is a symbolic link";
    case Kind::TooLarge:
      return fmt::format("it is larger than the limit of {} bytes", e.limit());
    case Kind::NotFound:
      return std::system_category().message(ENOENT);
    default:
      return e.detail().empty() ? e.message() : e.detail();
  }
}

}  // namespace quarn_desktop::files::detail
