/*
 * Turns an XfaError into a readable sentence by its kind; a Cos error speaks through its cause, or
 * its own text without one.
 */
#include "quarn_xfa/error.hpp"

#include <fmt/format.h>

namespace quarn_xfa {

std::string XfaError::message() const {
  switch (kind()) {
    case Kind::NotXfa:
      return "the document is not an XFA form";
    case Kind::TemplateUnreadable:
      return fmt::format("the XFA template could not be read: {}", text());
    case Kind::Message:
      return text();
    case Kind::Cos:
      return cause() ? cause()->message() : text();
  }
  return text();
}

}  // namespace quarn_xfa
