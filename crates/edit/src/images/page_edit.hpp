#pragma once
// What the image changes share: the page's operators read once, matrices
// checked against the coordinate limit, cm operators written as six reals,
// and the rewritten content stored on the page.

#include <cmath>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "quarn_content/matrix.hpp"
#include "quarn_content/ops.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_edit/error.hpp"
#include "quarn_edit/text/lines.hpp"

namespace quarn_edit::images::page_edit {

inline constexpr double kLimit = 1e12;

inline bool within(double v) { return std::isfinite(v) && std::fabs(v) <= kLimit; }

inline bool within(const quarn_content::Matrix& m) {
  return within(m.a) && within(m.b) && within(m.c) && within(m.d) && within(m.e) && within(m.f);
}

inline quarn_content::Op cm(const quarn_content::Matrix& m) {
  using quarn_cos::object::Object;
  return quarn_content::Op::make("cm", {Object::real(m.a), Object::real(m.b), Object::real(m.c), Object::real(m.d),
                                        Object::real(m.e), Object::real(m.f)});
}

inline quarn_content::Op bare(std::string_view name) { return quarn_content::Op::make(name, {}); }

// The page's content streams joined and cut into operators.
struct Operators {
  quarn_content::Pieces pieces;
  std::vector<quarn_content::Op> ops;
};
Operators operators(const text::lines::ContentStreams& streams);

// Operators to write before each index (the last index stands for the end)
// and whether the operator there goes; turned into one splice.
struct Plan {
  explicit Plan(std::size_t count) : before(count + 1), goes(count + 1, false) {}
  std::vector<std::vector<quarn_content::Op>> before;
  std::vector<bool> goes;
  std::vector<std::string> splice(const Operators& read) const;
};

// Stores the spliced streams as the page's Contents (and, when given, its
// Resources).
std::expected<void, EditError> write_back(quarn_cos::document::Document& document,
                                          const quarn_cos::object::ObjRef& page,
                                          const text::lines::ContentStreams& streams,
                                          const std::vector<std::string>& contents,
                                          std::optional<quarn_cos::object::Dict> resources = std::nullopt);

}  // namespace quarn_edit::images::page_edit
