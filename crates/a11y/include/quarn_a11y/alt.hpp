#pragma once
// Read helpers on the logical structure tree shared by the checks, the tag
// listing and the tag edits, and the figure list. Every function is a plain
// read of the document: nothing here changes it or keeps state.

#include <fmt/format.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_a11y/rules.hpp"
#include "quarn_cos/budget.hpp"
#include "quarn_cos/bytes.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_cos/error.hpp"
#include "quarn_cos/object.hpp"

namespace quarn_a11y::alt {

using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;

// One indirect structure element reached from the tree root.
struct Element {
  Dict dict;
  ObjRef reference;
  // Indirect elements above it; 0 directly under the root.
  std::uint64_t depth = 0;
  // Own /Pg reference, else the nearest enclosing element's.
  std::optional<ObjRef> page;
  // Nearest indirect element above it.
  std::optional<ObjRef> parent;
};

class AltError {
 public:
  enum class Kind : std::uint8_t { NoTags, NotFigure, TooMuchContent, Cos };

  static AltError no_tags() { return AltError(Kind::NoTags); }
  static AltError not_figure(std::uint32_t num) {
    AltError e(Kind::NotFigure);
    e.num_ = num;
    return e;
  }
  static AltError too_much_content() { return AltError(Kind::TooMuchContent); }
  static AltError cos(quarn_cos::CosError error) {
    AltError e(Kind::Cos);
    e.cos_ = std::move(error);
    return e;
  }

  Kind kind() const { return kind_; }
  std::uint32_t num() const { return num_; }
  const std::optional<quarn_cos::CosError>& cos_error() const { return cos_; }
  std::string message() const;

 private:
  explicit AltError(Kind kind) : kind_(kind) {}
  Kind kind_;
  std::uint32_t num_ = 0;
  std::optional<quarn_cos::CosError> cos_;
};

// One figure element with its page, the box its content covers there and
// its alternate text.
struct Figure {
  ObjRef reference;
  std::optional<std::size_t> page;
  // x0, y0, x1, y1 in the page's user space (before rotation and crop).
  std::optional<Box> rect;
  std::optional<std::string> alt;

  bool operator==(const Figure&) const = default;
};

// The 57 structure types that role mapping stops at.
bool is_standard(std::string_view type);

// A number as marked-content ids and keys are read: an Integer, or a finite
// Real without fraction (saturating).
std::optional<std::int64_t> number(const Object& object);

// A copy of the StructTreeRoot dictionary, reached through the trailer's
// /Root reference.
std::optional<Dict> tree_root(const Document& doc);
// The root's /RoleMap, resolved; empty when there is none.
Dict role_map(const Document& doc, const Dict& root);
// Every reachable indirect element in document order, each once.
std::vector<Element> elements(const Document& doc);
// The same walk handing each element to `visit` with its dictionary in
// place (valid only during the call): for readers that keep none of them.
void for_each_element(const Document& doc,
                      const std::function<void(const Dict& dict, ObjRef reference, std::uint64_t depth,
                                               const std::optional<ObjRef>& page,
                                               const std::optional<ObjRef>& parent)>& visit);
// The type reached through the role map in at most 12 steps.
std::string standard(const Document& doc, const Dict& role_map, std::string_view type);
// The MCIDs an element lists directly in /K.
std::vector<std::int64_t> mcids(const Document& doc, const Dict& element);
std::optional<std::int64_t> bdc_mcid(const Document& doc, const Dict& properties,
                                     std::span<const Object> operands);
// /Resources /Properties of a page or form; empty when there is none.
Dict page_properties(const Document& doc, const Dict& page);
// The page's content streams decoded under the budget and joined, each
// followed by one space; streams that fail to decode are left out.
quarn_cos::Buffer page_content_within(const Document& doc, const Dict& page,
                                      quarn_cos::budget::DecodeBudget& budget);

// One marked-content id an element lists directly, with the page it lies on:
// an MCR's own /Pg, else the element's.
struct MarkRef {
  std::optional<ObjRef> page;
  std::int64_t mcid = 0;
  bool operator==(const MarkRef&) const = default;
};
// The marked content a /K value lists directly: integers, and marked-content
// references (by value or by reference); child elements are not entered.
// With `skip_streams`, references to content in other streams (/Stm) are
// left out, as they lie in no page's own content.
std::vector<MarkRef> marks(const Document& doc, const Object& k, const std::optional<ObjRef>& page,
                           bool skip_streams);
// Whether a /K value holds a structure element (a dictionary with /S),
// directly, inside arrays or one reference away.
bool has_child_structure(const Document& doc, const Object& k);

// The figure element's dictionary, when the object is one.
std::expected<Dict, AltError> check_figure(const Document& doc, std::uint32_t num, std::uint16_t generation);
// Every element role-mapped to Figure, in reading order.
std::vector<Figure> figures(const Document& doc);

// Sets the figure's /Alt to the text trimmed of white space; no text, or
// only white space, removes it.
std::expected<void, AltError> set_alt(Document& doc, std::uint32_t num, std::uint16_t generation,
                                      const std::optional<std::string>& text);

class ArtifactError {
 public:
  enum class Kind : std::uint8_t {
    NoTags,
    NotTag,
    HasChildren,
    NoDirectContent,
    NoPage,
    ContentNotFound,
    NoParent,
    ParentNotOnce,
    ParentTree,
    TooMuchContent,
    Cos,
  };
  static ArtifactError of(Kind kind) { return ArtifactError(kind); }
  static ArtifactError not_tag(std::uint32_t num) {
    ArtifactError e(Kind::NotTag);
    e.num_ = num;
    return e;
  }
  static ArtifactError parent_tree(const AltError& error) {
    ArtifactError e(Kind::ParentTree);
    e.detail_ = error.message();
    return e;
  }
  static ArtifactError cos(quarn_cos::CosError error) {
    ArtifactError e(Kind::Cos);
    e.detail_ = error.message();
    return e;
  }
  Kind kind() const { return kind_; }
  std::string message() const;

 private:
  explicit ArtifactError(Kind kind) : kind_(kind) {}
  Kind kind_;
  std::uint32_t num_ = 0;
  std::string detail_;
};

// Turns a figure into decoration: its marked content becomes artifact
// content, its parent-tree entries are blanked and its parent no longer
// lists it. Steps that do not apply are skipped.
std::expected<void, AltError> mark_decorative(Document& doc, std::uint32_t num, std::uint16_t generation);
// The same for any leaf tag, strictly: every precondition must hold, all of
// its marked content must be found, and the tag loses its /P.
std::expected<void, ArtifactError> mark_tag_artifact(Document& doc, std::uint32_t num, std::uint16_t generation);

}  // namespace quarn_a11y::alt

template <>
struct fmt::formatter<quarn_a11y::alt::AltError> : fmt::formatter<std::string> {
  template <typename Ctx>
  auto format(const quarn_a11y::alt::AltError& e, Ctx& ctx) const {
    return fmt::formatter<std::string>::format(e.message(), ctx);
  }
};

template <>
struct fmt::formatter<quarn_a11y::alt::ArtifactError> : fmt::formatter<std::string> {
  template <typename Ctx>
  auto format(const quarn_a11y::alt::ArtifactError& e, Ctx& ctx) const {
    return fmt::formatter<std::string>::format(e.message(), ctx);
  }
};
