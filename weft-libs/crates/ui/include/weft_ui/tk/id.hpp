#pragma once
// Widget identity. Identifiers are 64-bit and hierarchical: a child's
// identifier is its parent's combined with a salt (text or number), so the
// same salt under different parents never collides in practice.

#include <cstdint>
#include <functional>
#include <string_view>
#include <type_traits>

namespace weft_ui::tk {

class Id {
 public:
  constexpr Id() = default;
  static constexpr Id from_raw(std::uint64_t value) { return Id(value); }
  // A root identifier from a text salt.
  static Id from(std::string_view salt);

  Id with(std::string_view salt) const;
  Id with(const char* salt) const { return with(std::string_view(salt)); }
  template <typename T>
    requires(std::is_integral_v<T> || std::is_enum_v<T>)
  Id with(T value) const {
    return with_u64(static_cast<std::uint64_t>(value));
  }
  Id with(Id other) const { return with_u64(other.value_ ^ 0x9e3779b97f4a7c15ull); }

  constexpr std::uint64_t value() const { return value_; }
  constexpr bool is_null() const { return value_ == 0; }
  friend constexpr auto operator<=>(Id, Id) = default;

 private:
  constexpr explicit Id(std::uint64_t v) : value_(v) {}
  Id with_u64(std::uint64_t v) const;
  std::uint64_t value_ = 0;
};

struct IdHash {
  std::size_t operator()(Id id) const noexcept { return static_cast<std::size_t>(id.value()); }
};

}  // namespace weft_ui::tk

template <>
struct std::hash<weft_ui::tk::Id> : weft_ui::tk::IdHash {};
