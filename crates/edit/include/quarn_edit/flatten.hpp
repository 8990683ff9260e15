#pragma once
// Baking annotations into page content: the normal appearance of each chosen
// comment, form-field widget or Fill & Sign item is drawn on its page as a
// form XObject and the annotation leaves the page; form fields whose widgets
// are all gone leave the interactive form.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_edit/error.hpp"

namespace quarn_edit::flatten {

// Which annotations besides widgets are chosen.
inline constexpr std::uint8_t kNoComments = 0;
inline constexpr std::uint8_t kComments = 1;
inline constexpr std::uint8_t kFillSign = 2;

// Flattens the chosen annotations of the listed pages (zero-based) on a copy
// of the document and puts the copy in its place only when every page
// succeeded; a failure leaves `document` as it was. Gives the number of
// appearances drawn.
std::expected<std::size_t, EditError> flatten_which(quarn_cos::document::Document& document,
                                                    std::span<const std::size_t> pages, std::uint8_t selector,
                                                    bool fields);
// The same on `document` itself, which a failure may leave half changed:
// callers run it on a working copy.
std::expected<std::size_t, EditError> flatten_in(quarn_cos::document::Document& document,
                                                 std::span<const std::size_t> pages, std::uint8_t selector,
                                                 bool fields);
// Comments (when `comments` is set) and form fields (when `fields` is set).
std::expected<std::size_t, EditError> flatten(quarn_cos::document::Document& document,
                                              std::span<const std::size_t> pages, bool comments, bool fields);
// Fill & Sign items only; the form is never pruned.
std::expected<std::size_t, EditError> flatten_fill_sign(quarn_cos::document::Document& document,
                                                        std::span<const std::size_t> pages);

// Whether the selector and the fields switch choose the annotation.
bool selected(const quarn_cos::document::Document& document, const quarn_cos::object::Dict& annotation,
              std::uint8_t selector, bool fields);

// The reference of the annotation's normal appearance stream (/AP /N, or the
// /AS state of it), none when it has no such stream.
std::optional<quarn_cos::object::ObjRef> appearance(const quarn_cos::document::Document& document,
                                                    const quarn_cos::object::Dict& annotation);

// The numbers of an array (the object and each element resolved); none for
// no object, something other than an array, or an element that is not a
// number.
std::optional<std::vector<double>> nums(const quarn_cos::document::Document& document,
                                        const quarn_cos::object::Object* object);

namespace prune_fields {

// Whether a field node stays, and whether that answer was cut short by depth.
struct Answer {
  bool stays = true;
  bool depth_limited = false;
  bool operator==(const Answer&) const = default;
};

// An answer given earlier for a field, with the depth it was cut short at.
struct Memo {
  bool stays = true;
  std::optional<std::size_t> limited_at;
};
using MemoMap = std::unordered_map<quarn_cos::object::ObjRef, Memo>;

// Nodes deeper than this stay without being looked at.
inline constexpr std::size_t kMaxDepth = 64;

// Whether the field `field` stays: flattened widgets go; a node with kids
// stays while one of its kids stays (and its /Kids loses those that go); a
// leaf stays when it is still on a page (`on_pages`), or always without that
// set. A field met again while it is examined stays.
Answer keep(quarn_cos::document::Document& document, quarn_cos::object::ObjRef field,
            const std::unordered_set<quarn_cos::object::ObjRef>& flattened_widgets,
            const std::unordered_set<quarn_cos::object::ObjRef>* on_pages, MemoMap& memo, std::size_t depth);

}  // namespace prune_fields

}  // namespace quarn_edit::flatten
