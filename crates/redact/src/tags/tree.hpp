#pragma once
// What the walks of the structure tree share.

#include <cstddef>
#include <expected>
#include <string_view>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_redact/error.hpp"

namespace quarn_redact::tags::tree {

// Indirect objects one walk (or one climb) may fetch: a tree larger than
// this is refused rather than cleaned in part.
inline constexpr std::size_t kMaxObjects = 2000000;

// The entries that carry text about an element's content.
inline constexpr std::string_view kTextKeys[] = {"Alt", "ActualText", "T", "E"};

bool has_text(const quarn_cos::object::Dict& dict);
void remove_text(quarn_cos::object::Dict& dict);

// The object `ref` names, or null when it names nothing. An object that is
// listed but can't be loaded might be an element whose text describes what
// was cut, so it refuses the operation.
std::expected<quarn_cos::object::ObjectPtr, RedactError> fetch(const quarn_cos::document::Document& document,
                                                               quarn_cos::object::ObjRef ref);

// The structure tree root, when the trailer's Root is a reference to a
// catalog holding one; none for a document without (usable) tags.
std::optional<quarn_cos::object::Dict> tree_root(const quarn_cos::document::Document& document);

// The element stored under `ref`, changed by `edit` and stored back in its
// place. Not a dictionary, or a failed store, is the object layer's error.
template <typename Edit>
std::expected<void, RedactError> store_changed(quarn_cos::document::Document& document,
                                               quarn_cos::object::ObjRef ref, Edit&& edit) {
  auto held = document.try_get_reference(ref.num, ref.generation);
  if (!held) return std::unexpected(RedactError::cos(held.error()));
  if (!(*held)->dict_or_stream_dict())
    return std::unexpected(RedactError::cos(quarn_cos::CosError::not_dictionary(ref)));
  quarn_cos::object::Object copy = **held;
  edit(*copy.dict_or_stream_dict_mut());
  if (auto stored = document.set_existing(ref.num, ref.generation, std::move(copy)); !stored)
    return std::unexpected(RedactError::cos(stored.error()));
  return {};
}

}  // namespace quarn_redact::tags::tree
