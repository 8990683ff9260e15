/*
 * Follows a value through indirect references to the object behind it, and passes read errors on,
 * as text in `reach`.
 */
#include "quarn_model/read.hpp"
#include "quarn_model/source.hpp"

#include <memory>

namespace quarn_model {

std::expected<quarn_cos::object::ObjectPtr, quarn_cos::CosError> read(
    const quarn_cos::document::Document& document, const quarn_cos::object::Object& value) {
  auto ref = value.as_ref();
  if (!ref) return std::make_shared<const quarn_cos::object::Object>(value);
  // As many steps as the object layer's resolve takes.
  quarn_cos::object::ObjectPtr current = quarn_cos::object::null_ptr();
  // Up to 33 lookups, steps 0 to 32; a direct object ends the loop early, and a missing one
  // becomes null.
  for (int step = 0; step <= 32 && ref; ++step) {
    auto got = document.try_get_reference(ref->num, ref->generation);
    if (!got) return std::unexpected(got.error());
    current = *got ? *got : quarn_cos::object::null_ptr();
    ref = current->as_ref();
  }
  return current;
}

std::expected<Reached, std::string> DocumentSource::reach(const quarn_cos::object::Object& value) const {
  auto got = read(*document_, value);
  if (!got) return std::unexpected(got.error().message());
  Reached reached;
  // Taken before the move below empties `got`; `holder` then keeps the object alive.
  reached.object = got->get();
  reached.holder = std::move(*got);
  // The reference first given, not the last in a chain; empty for a direct value.
  reached.id = value.as_ref();
  return reached;
}

}  // namespace quarn_model
