#pragma once
// Automatic tagging of an untagged, text-only document: every text object
// that shows text becomes one marked-content sequence and one paragraph
// under a single Document element. Anything that could not be tagged
// faithfully refuses the whole document before anything changes.

#include <fmt/format.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <utility>

#include "quarn_cos/document.hpp"
#include "quarn_cos/error.hpp"

namespace quarn_a11y::autotag {

inline constexpr std::size_t kMaxPages = 1000;
inline constexpr std::size_t kMaxContentBytes = 16 * 1024 * 1024;
inline constexpr std::size_t kMaxOperators = 100000;
inline constexpr std::size_t kMaxTextObjects = 4096;

class AutoTagError {
 public:
  enum class Kind : std::uint8_t { AlreadyTagged, NoText, TooManyPages, Page, NoCatalog, Cos };

  static AutoTagError of(Kind kind) { return AutoTagError(kind); }
  // `page` counts from 1.
  static AutoTagError page(std::size_t page, std::string message) {
    AutoTagError e(Kind::Page);
    e.page_ = page;
    e.detail_ = std::move(message);
    return e;
  }
  static AutoTagError cos(const quarn_cos::CosError& error) {
    AutoTagError e(Kind::Cos);
    e.detail_ = error.message();
    return e;
  }
  Kind kind() const { return kind_; }
  std::string message() const;

 private:
  explicit AutoTagError(Kind kind) : kind_(kind) {}
  Kind kind_;
  std::size_t page_ = 0;
  std::string detail_;
};

// (pages tagged, text objects tagged); on failure the document is as it was.
std::expected<std::pair<std::size_t, std::size_t>, AutoTagError> autotag_text(quarn_cos::document::Document& doc);

}  // namespace quarn_a11y::autotag

template <>
struct fmt::formatter<quarn_a11y::autotag::AutoTagError> : fmt::formatter<std::string> {
  template <typename Ctx>
  auto format(const quarn_a11y::autotag::AutoTagError& e, Ctx& ctx) const {
    return fmt::formatter<std::string>::format(e.message(), ctx);
  }
};
