/*
 * Builds the filter errors through one factory per kind and turns them into text. Each factory
 * fills in just the fields its kind's message reads, so the kind decides which fields mean
 * anything.
 */
#include "quarn_filters/error.hpp"

namespace quarn_filters {

FilterError FilterError::Corrupt(std::string msg, std::string filter) {
  FilterError e;
  e.kind_ = Kind::Corrupt;
  e.msg_ = std::move(msg);
  e.filter_ = std::move(filter);
  return e;
}

FilterError FilterError::TooLarge(std::uint64_t limit) {
  FilterError e;
  e.kind_ = Kind::TooLarge;
  e.limit_ = limit;
  return e;
}

FilterError FilterError::Unsupported(std::string text) {
  FilterError e;
  e.kind_ = Kind::Unsupported;
  e.msg_ = std::move(text);
  return e;
}

FilterError FilterError::Budget() {
  // Sets no fields, so this depends on Budget being the kind a default-constructed error has.
  return FilterError{};
}

std::string FilterError::message() const {
  switch (kind_) {
    case Kind::Corrupt:
      return fmt::format("{}: corrupt data: {}", filter_, msg_);
    case Kind::TooLarge:
      return fmt::format("decoded output exceeds the limit of {} bytes", limit_);
    case Kind::Unsupported:
      return fmt::format("unsupported filter: {}", msg_);
    case Kind::Budget:
      break;
  }
  return "more image decoding than one operation may do";
}

}  // namespace quarn_filters
