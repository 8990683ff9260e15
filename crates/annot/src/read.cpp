/*
 * Decodes text and looks up dictionary values by handing the work to the platform and document
 * layers; a missing key is answered before anything is resolved.
 */
#include "read.hpp"

#include <cstdint>

#include "quarn_platform/utf8.hpp"

namespace quarn_annot::read {

std::string lossy_utf8(std::string_view bytes) { return quarn_platform::utf8::lossy(bytes); }

quarn_cos::object::ObjectPtr value(const quarn_cos::document::Document& document,
                                   const quarn_cos::object::Dict& dict, std::string_view key) {
  const auto* v = dict.get(key);
  if (!v) return quarn_cos::object::null_ptr();
  return document.resolve(*v);
}

}  // namespace quarn_annot::read
