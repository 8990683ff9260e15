#pragma once
// A flat listing of the document's reachable indirect structure tags and the
// marked content each one owns directly. Read-only.

#include <fmt/format.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_cos/error.hpp"
#include "quarn_cos/object.hpp"

namespace quarn_a11y::tags {

using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;

struct TagInfo {
  ObjRef reference;
  std::optional<ObjRef> parent;
  std::uint64_t depth = 0;
  std::optional<std::size_t> page;
  // /S as written, not role-mapped.
  std::string tag_type;
  std::optional<std::string> title;
  std::optional<std::string> actual_text;
  std::optional<std::string> alternate_text;
  std::optional<std::string> language;
  // From the tag's Table attribute object.
  std::optional<std::string> summary;
  std::optional<std::string> scope;

  bool operator==(const TagInfo&) const = default;
};

struct TagContentItem {
  std::optional<std::size_t> page;
  std::int64_t mcid = 0;
  // Empty when no text was found for the id.
  std::string text;

  bool operator==(const TagContentItem&) const = default;
};

class TagError {
 public:
  enum class Kind : std::uint8_t {
    NotReachable,
    BadType,
    TooLong,
    NotSiblings,
    NotListedOnce,
    AlreadyThere,
    WrongKind,
    BadScope,
    Cos,
  };

  static TagError not_reachable(ObjRef reference) {
    TagError e(Kind::NotReachable);
    e.reference_ = reference;
    return e;
  }
  static TagError of(Kind kind) { return TagError(kind); }
  static TagError wrong_kind(std::string property, std::string tag_type) {
    TagError e(Kind::WrongKind);
    e.property_ = std::move(property);
    e.tag_type_ = std::move(tag_type);
    return e;
  }
  static TagError cos(quarn_cos::CosError error) {
    TagError e(Kind::Cos);
    e.cos_ = std::move(error);
    return e;
  }

  Kind kind() const { return kind_; }
  ObjRef reference() const { return reference_; }
  std::string message() const;

 private:
  explicit TagError(Kind kind) : kind_(kind) {}
  Kind kind_;
  ObjRef reference_{};
  std::string property_;
  std::string tag_type_;
  std::optional<quarn_cos::CosError> cos_;
};

// Every reachable indirect tag whose /S is a name, in document order.
std::vector<TagInfo> tags(const Document& doc);
// The marked content the tag lists directly (child tags are not entered),
// with the text drawn under each id; NotReachable when the reference is not
// a listed tag.
std::expected<std::vector<TagContentItem>, TagError> tag_content(const Document& doc, std::uint32_t num,
                                                                 std::uint16_t generation);

// The text of a string entry (resolved), decoded as a PDF text string.
std::optional<std::string> text(const Document& doc, const Dict& tag, std::string_view key);
// The value under the key in the first Table attribute object that has it.
std::optional<Object> table_attribute(const Document& doc, const Dict& tag, std::string_view key);

// A tag's /A read as entries: each attribute object as stored with its
// optional revision number, and whether /A was an array.
struct AttributeEntry {
  Object object;
  std::optional<std::int64_t> revision;
};
struct AttributeEntries {
  std::vector<AttributeEntry> entries;
  bool was_array = false;
};
AttributeEntries attribute_entries(const Document& doc, const Dict& tag);

// The tag properties an edit can set, in the order of their identifiers.
enum class TagProperty : std::uint8_t { Type, Title, ActualText, AlternateText, Language, Summary, Scope };
// "type", "title", "actual_text", "alternate_text", "language", "summary",
// "scope"; none for anything else.
std::optional<TagProperty> tag_property_from_id(std::string_view id);
std::string_view tag_property_id(TagProperty property);

enum class TagPlacement : std::uint8_t { Before = 0, After = 1 };

// Sets the property, or clears it when the value is absent or empty. Every
// check runs before anything is written.
std::expected<void, TagError> set_tag_property(Document& doc, std::uint32_t num, std::uint16_t generation,
                                               TagProperty property, const std::optional<std::string>& value);
// Moves a tag before or after a sibling in their parent's /K array; only the
// parent's /K changes.
std::expected<void, TagError> move_tag(Document& doc, ObjRef tag, ObjRef anchor, TagPlacement placement);

}  // namespace quarn_a11y::tags

template <>
struct fmt::formatter<quarn_a11y::tags::TagError> : fmt::formatter<std::string> {
  template <typename Ctx>
  auto format(const quarn_a11y::tags::TagError& e, Ctx& ctx) const {
    return fmt::formatter<std::string>::format(e.message(), ctx);
  }
};
