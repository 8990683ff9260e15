/*
 * Turns references and errors into text: message() picks the wording by the error's kind and fills
 * in the fields that kind uses, such as a byte position or an object reference.
 */
#include "quarn_cos/error.hpp"

#include <fmt/format.h>

namespace quarn_cos {

namespace object {
std::string ObjRef::display() const { return fmt::format("{} {} R", num, generation); }
std::string ObjRef::debug() const {
  return fmt::format("ObjRef {{ num: {}, generation: {} }}", num, generation);
}
}  // namespace object

// A syntax error at 120 with "no trailer" reads "syntax error at byte 120: no trailer".
std::string CosError::message() const {
  switch (kind_) {
    case Kind::NotPdf: return "not a PDF file (no %PDF- header)";
    case Kind::Syntax: return fmt::format("syntax error at byte {}: {}", at_, msg_);
    case Kind::Missing: return fmt::format("object {} is missing", ref_.num);
    case Kind::NotDictionary: return fmt::format("object {} is not a dictionary", ref_.display());
    case Kind::Decode: return fmt::format("stream data could not be decoded: {}", msg_);
    case Kind::Encrypted:
      return "encrypted documents are not supported in this fork (remove protection in a full PDF "
             "editor)";
    case Kind::LockPoisoned: return "internal lock poisoned";
    case Kind::ReadOnly:
      return "this document was opened read-only with a decode limit and cannot be saved";
  }
  // Reached only if kind_ holds none of the values listed above.
  return {};
}

}  // namespace quarn_cos
