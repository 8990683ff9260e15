/*
 * Builds the labels of edits, decides whether a document differs from its saved file, and sorts
 * edits by the part of the document they touch. The editor answers the second question by
 * comparing read states and the identity of shared byte buffers, not their contents. Its
 * mutex-guarded cache holds the last page's text blocks, a note of the last write and a parsed
 * copy of written bytes, and losing any of these costs only repeated work. Scopes come from an
 * edit's type first and its key second, and whatever isn't recognised counts as a change to the
 * whole document.
 */
#include "quarn_engine/history.hpp"

#include <algorithm>
#include <array>

#include "quarn_engine/edit.hpp"

namespace quarn_engine::history {

Label Label::of(std::string_view key) { return Label{std::string(key), std::nullopt, key}; }

// The text is filled in last because said reads the detail. The key "Fill in {name}" with the
// detail "City" gives the text "Fill in City".
Label Label::with(std::string_view key, std::string_view detail) {
  Label label{{}, std::string(detail), key};
  label.text = label.said(key);
  return label;
}

// Replaces the span from the first opening to the first closing brace, whatever name stands
// between them; later placeholders stay as they are. Without a detail, or with no braces in that
// order, the template comes back unchanged.
std::string Label::said(std::string_view templ) const {
  if (!detail) return std::string(templ);
  auto a = templ.find('{');
  auto b = templ.find('}');
  if (a == std::string_view::npos || b == std::string_view::npos || a >= b) return std::string(templ);
  std::string out(templ.substr(0, a));
  out += *detail;
  out += templ.substr(b + 1);
  return out;
}

Editor::Editor(quarn_cos::document::Document doc, doc_state::SharedBytes saved_bytes)
    : doc(std::move(doc)), saved_bytes(std::move(saved_bytes)) {}

// Remembers one page at a time. The page is read with no lock held, so two callers may both read
// it and the later one's blocks stay in the cache. The result is shared, so blocks already handed
// out outlive their replacement. A failed read isn't remembered and is tried again on the next
// call.
std::expected<std::shared_ptr<const std::vector<quarn_edit::text::blocks::TextBlock>>, error::EditError>
Editor::text_blocks(std::size_t page) const {
  // A poisoned lock (an exception while it was held) only costs the cache.
  bool usable = true;
  try {
    std::lock_guard lock(cache_->mutex);
    auto& c = cache_->value;
    // The page number alone isn't enough: the read state must still match, or blocks from before
    // an edit would be returned.
    if (c.blocks && c.page == page && c.read_state && c.read_state->matches(doc)) return c.blocks;
  } catch (const std::system_error&) {
    usable = false;
  }
  auto read = quarn_edit::text::blocks::text_blocks(doc, page);
  if (!read) return std::unexpected(error::EditError::edit(read.error()));
  auto blocks = std::make_shared<const std::vector<quarn_edit::text::blocks::TextBlock>>(std::move(*read));
  if (usable) {
    std::lock_guard lock(cache_->mutex);
    cache_->value = TextBlocksCache{doc.read_state(), page, blocks};
  }
  return blocks;
}

// A copy is needed only when the saved document still lists modified objects. Without any,
// modified can tell from the empty list and the source bytes.
void Editor::note_saved_doc() {
  saved_doc.reset();
  if (!doc.modified_objects().empty()) saved_doc = doc.clone();
}

bool Editor::at_saved_doc() const { return saved_doc && saved_doc->read_state().matches(doc); }

// The order matters: a document saved with changes still lists its modified objects, so the saved
// copy has to be asked before that list. With no modified objects, the document still counts as
// modified if its source isn't the very buffer that was saved.
bool Editor::modified() const {
  if (forced_modified) return true;
  if (at_saved_doc()) return false;
  return !doc.modified_objects().empty() || doc.source != saved_bytes;
}

// Pairs the bytes with the document state they were written from, for wrote_current to check
// later.
void Editor::note_written(const doc_state::SharedBytes& bytes) const {
  Written noted{bytes, doc.read_state()};
  // A poisoned lock only costs the note: marking saved then reads the bytes.
  try {
    std::lock_guard lock(cache_->mutex);
    cache_->written = std::move(noted);
    // A copy read back from an earlier write that was never marked saved
    // would only keep those bytes alive.
    if (cache_->read_back && cache_->read_back->source != bytes) cache_->read_back.reset();
  } catch (const std::system_error&) {
  }
}

// There is one slot: a newer copy replaces the older one, and take_read_back empties it.
void Editor::keep_read_back(quarn_cos::document::Document parsed) const {
  // A poisoned lock only costs the copy: marking saved then reads the bytes.
  try {
    std::lock_guard lock(cache_->mutex);
    cache_->read_back = std::move(parsed);
  } catch (const std::system_error&) {
  }
}

// Hands the copy out at most once. The slot is emptied even when the bytes don't match, so a
// failed request also discards the copy.
std::optional<quarn_cos::document::Document> Editor::take_read_back(const doc_state::SharedBytes& bytes) const {
  try {
    std::lock_guard lock(cache_->mutex);
    std::optional<quarn_cos::document::Document> out = std::move(cache_->read_back);
    // Moving from an optional leaves it holding a moved-from document, so it has to be reset.
    cache_->read_back.reset();
    if (!bytes || !out || out->source != bytes) return std::nullopt;
    return out;
  } catch (const std::system_error&) {
    return std::nullopt;
  }
}

bool Editor::wrote_current(const doc_state::SharedBytes& bytes) const {
  if (!bytes) return false;
  try {
    std::lock_guard lock(cache_->mutex);
    const auto& w = cache_->written;
    // The note doesn't keep the bytes alive. Once they are freed lock gives null, which can't
    // equal the non-null bytes checked above. An edit made after the write fails the state test.
    return w.bytes.lock() == bytes && w.state && w.state->matches(doc);
  } catch (const std::system_error&) {
    return false;
  }
}

namespace {

struct KeyScope {
  std::string_view key;
  Scope scope;
};

// Keys are compared whole, placeholder included: "Fill in {name}" matches, "Fill in City" doesn't.
// An edit's key and its entry must therefore be spelled alike, or the edit falls through to the
// later rules of scope_of_key.
constexpr std::array kScopes{
    KeyScope{"Change {key}", Scope::Info},
    KeyScope{"Change Title", Scope::Info},
    KeyScope{"Change Author", Scope::Info},
    KeyScope{"Change Subject", Scope::Info},
    KeyScope{"Change Keywords", Scope::Info},
    // Comments
    KeyScope{"Measure distance", Scope::Comments},
    KeyScope{"Measure perimeter", Scope::Comments},
    KeyScope{"Measure area", Scope::Comments},
    KeyScope{"Add stamp", Scope::Comments},
    KeyScope{"Add 3D model", Scope::Comments},
    KeyScope{"Delete comment", Scope::Comments},
    KeyScope{"Edit comment", Scope::Comments},
    KeyScope{"Reply", Scope::Comments},
    KeyScope{"Set status None", Scope::Comments},
    KeyScope{"Set status Accepted", Scope::Comments},
    KeyScope{"Set status Rejected", Scope::Comments},
    KeyScope{"Set status Cancelled", Scope::Comments},
    KeyScope{"Set status Completed", Scope::Comments},
    KeyScope{"Erase", Scope::Comments},
    KeyScope{"Replace text", Scope::Comments},
    KeyScope{"Mark with checkmark", Scope::Comments},
    KeyScope{"Remove checkmark", Scope::Comments},
    KeyScope{"Lock comment", Scope::Comments},
    KeyScope{"Unlock comment", Scope::Comments},
    KeyScope{"Move comment", Scope::Comments},
    KeyScope{"Reshape comment", Scope::Comments},
    KeyScope{"Resize comment", Scope::Comments},
    KeyScope{"Change comment properties", Scope::Comments},
    KeyScope{"Paste comments", Scope::Comments},
    // Field values
    KeyScope{"Fill in {name}", Scope::FieldValues},
    KeyScope{"Clear form", Scope::FieldValues},
    KeyScope{"Set the image of {name}", Scope::FieldValues},
    KeyScope{"Run JavaScript", Scope::FieldValues},
    // Links
    KeyScope{"Add link", Scope::Links},
    KeyScope{"Change link properties", Scope::Links},
    KeyScope{"Delete link", Scope::Links},
    KeyScope{"Remove all links", Scope::Links},
    KeyScope{"Create link", Scope::Links},
    KeyScope{"Create links", Scope::Links},
    // Content
    KeyScope{"Enhance scanned file", Scope::Content},
    KeyScope{"Edit text", Scope::Content},
    KeyScope{"Move image", Scope::Content},
    KeyScope{"Rotate image", Scope::Content},
    KeyScope{"Flip image", Scope::Content},
    KeyScope{"Crop image", Scope::Content},
    KeyScope{"Replace image", Scope::Content},
    KeyScope{"Delete image", Scope::Content},
    KeyScope{"Transform image", Scope::Content},
    KeyScope{"Bring to front", Scope::Content},
    KeyScope{"Send to back", Scope::Content},
    KeyScope{"Bring forward", Scope::Content},
    KeyScope{"Send backward", Scope::Content},
    KeyScope{"Remove crop", Scope::Content},
    KeyScope{"Move object", Scope::Content},
    KeyScope{"Move objects", Scope::Content},
    KeyScope{"Add header & footer", Scope::Content},
    KeyScope{"Update header & footer", Scope::Content},
    KeyScope{"Add watermark", Scope::Content},
    KeyScope{"Update watermark", Scope::Content},
    KeyScope{"Add background", Scope::Content},
    KeyScope{"Update background", Scope::Content},
    KeyScope{"Remove header & footer", Scope::Content},
    KeyScope{"Remove watermark", Scope::Content},
    KeyScope{"Remove background", Scope::Content},
    KeyScope{"Add text", Scope::Content},
    KeyScope{"Add image", Scope::Content},
    KeyScope{"Edit content", Scope::Content},
    KeyScope{"Delete content", Scope::Content},
    KeyScope{"Paste", Scope::Content},
};

// Independent of the scopes: "Edit script of {name}" and "Set calculation order" aren't in
// kScopes, so they count as whole-document changes as well.
constexpr std::array<std::string_view, 4> kScriptKeys{"Fill in {name}", "Edit script of {name}", "Run JavaScript",
                                                       "Set calculation order"};

}  // namespace

// The table is searched first, which is how "Add text" becomes Content and "Add link" becomes
// Links before the "Add " rule is reached.
Scope scope_of_key(std::string_view key) {
  for (const auto& ks : kScopes) {
    if (ks.key == key) return ks.scope;
  }
  // Every other annotation-adding kind is a comment; attachments carry a
  // file and are a whole-document change.
  if (key.starts_with("Add ") && key != "Add file attachment") {
    static constexpr std::array<std::string_view, 12> kCommentAdds{
        "Add sticky note", "Add highlight", "Add underline", "Add strikeout", "Add squiggly", "Add text box",
        "Add callout",     "Add line",      "Add arrow",     "Add rectangle", "Add oval",     "Add ink"};
    for (auto k : kCommentAdds) {
      if (k == key) return Scope::Comments;
    }
  }
  return Scope::Whole;
}

Scope scope_of(const edit::Edit& edit) {
  // A comment added under any label changes the comments ("Add text" also
  // names text added as page content); an attachment carries a file.
  if (const auto* add = std::get_if<edit::AddComment>(&edit.value)) {
    if (!std::holds_alternative<quarn_annot::types::Shape::FileAttachment>(add->annotation.shape.value))
      return Scope::Comments;
  }
  if (const auto* batch = std::get_if<edit::Batch>(&edit.value)) {
    // Must come before the call to front, which is undefined on an empty vector.
    if (batch->edits.empty()) return Scope::Whole;
    // A batch has a narrow scope only if all its edits share it: two link edits give Links, a link
    // edit and an image edit give Whole. The batch's own label plays no part.
    Scope first = scope_of(batch->edits.front());
    for (const auto& e : batch->edits) {
      if (scope_of(e) != first) return Scope::Whole;
    }
    return first;
  }
  return scope_of_key(edit.key());
}

std::optional<Keys> keys_after(const edit::Edit& edit) {
  if (const auto* batch = std::get_if<edit::Batch>(&edit.value)) {
    for (auto it = batch->edits.rbegin(); it != batch->edits.rend(); ++it) {
      if (auto k = keys_after(*it)) return k;
    }
  }
  return std::nullopt;
}

// One script-related edit at any depth is enough for a batch; an empty batch uses none.
bool uses_scripts(const edit::Edit& edit) {
  if (const auto* batch = std::get_if<edit::Batch>(&edit.value)) {
    return std::any_of(batch->edits.begin(), batch->edits.end(), [](const auto& e) { return uses_scripts(e); });
  }
  auto key = edit.key();
  return std::find(kScriptKeys.begin(), kScriptKeys.end(), key) != kScriptKeys.end();
}

}  // namespace quarn_engine::history
