/*
 * Resizes a byte buffer, reporting a size past the limit or a failed allocation as false instead
 * of letting an exception out.
 */
#include "quarn_filters/codec/image.hpp"

#include <new>
#include <stdexcept>

namespace quarn_filters::codec {

bool reserve(Bytes& out, std::uint64_t size, std::uint64_t limit) {
  if (size > limit || size > out.max_size()) return false;
  try {
    out.resize(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  return true;
}

}  // namespace quarn_filters::codec
