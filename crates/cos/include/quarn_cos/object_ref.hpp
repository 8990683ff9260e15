#pragma once
// An indirect reference: only a pair of numbers; resolving it is the
// document's job.

#include <compare>
#include <cstdint>
#include <functional>
#include <string>

#include <fmt/format.h>

namespace quarn_cos::object {

struct ObjRef {
  std::uint32_t num = 0;
  std::uint16_t generation = 0;

  auto operator<=>(const ObjRef&) const = default;
  // "12 0 R"
  std::string display() const;
  // "ObjRef { num: 12, generation: 0 }"
  std::string debug() const;
};

}  // namespace quarn_cos::object

template <>
struct std::hash<quarn_cos::object::ObjRef> {
  std::size_t operator()(const quarn_cos::object::ObjRef& r) const noexcept {
    return std::hash<std::uint64_t>{}((std::uint64_t(r.num) << 16) | r.generation);
  }
};

template <>
struct fmt::formatter<quarn_cos::object::ObjRef> : fmt::formatter<std::string> {
  template <typename Ctx>
  auto format(const quarn_cos::object::ObjRef& r, Ctx& ctx) const {
    return fmt::formatter<std::string>::format(r.display(), ctx);
  }
};
