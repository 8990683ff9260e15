// The typing memory of the paragraph editor: per-line alignments that
// follow the text, and the text field's own state kept to one document and
// one applied text.

#include <algorithm>

#include "quarn_desktop/tools/edit_text_ui/line_editor.hpp"
#include "quarn_desktop/tools/edit_text_ui/layout.hpp"
#include "quarn_edit/text/paragraph_align.hpp"
#include "quarn_engine/document.hpp"
#include "text_bytes.hpp"
#include "weft_ui/tk/text_edit.hpp"

namespace quarn_desktop::tools::edit_text_ui {

namespace types = quarn_edit::added::types;

namespace {

// The alignment memory and the document marker exist once per field. What is set aside also has
// the document in its key, so several documents can each keep their own under one field.
tk::Id memory_key(tk::Id field) { return field.with("aligns-by-text"); }
tk::Id doc_key(tk::Id field) { return field.with("typing-doc"); }
tk::Id aside_key(tk::Id field, quarn_engine::doc_state::DocId doc) { return field.with("typing-aside").with(doc.value); }

// What a field gives up when another document takes it over. forget_typing_before fills in only
// the history of `state`; the rest keeps its defaults.
struct TypingAside {
  tk::TextEditState state;
  TypingMemory memory;
};

// An entry without a choice becomes kNoAlign. from_bytes reads it back as empty only as long as
// kNoAlign lies above Align::Justify.
std::vector<std::uint8_t> to_bytes(const AlignList& list) {
  std::vector<std::uint8_t> out;
  out.reserve(list.size());
  for (const auto& a : list) out.push_back(a ? static_cast<std::uint8_t>(*a) : quarn_edit::text::blocks::kNoAlign);
  return out;
}

AlignList from_bytes(const std::vector<std::uint8_t>& bytes) {
  AlignList out;
  out.reserve(bytes.size());
  for (std::uint8_t b : bytes)
    out.push_back(b <= static_cast<std::uint8_t>(types::Align::Justify) ? std::optional(static_cast<types::Align>(b))
                                                                        : std::nullopt);
  return out;
}

}  // namespace

void carry_alignments(LineEditor& opened, const LineEditor& before) {
  // The page keeps no record of the alignments chosen: they follow their
  // lines from the text as written to the text as the page now reads.
  const AlignList lines = from_bytes(
      quarn_edit::paragraph_align::remap_at(before.text, opened.text, to_bytes(before.look.aligns), false, 0));
  // Both looks get the same values, so carrying the alignments over leaves no difference between
  // the chosen and the applied ones.
  opened.look.align = opened.applied_look.align = before.look.align;
  opened.look.aligns = opened.applied_look.aligns = lines;
}

// Leaves `e` untouched when the page's blocks can't be read or the block's index is past their
// end. Failing to read the lines only leaves that list empty.
void reread_paragraph(LineEditor& e, const quarn_engine::document::Document& document, tk::Context* ctx) {
  auto blocks = document.text_blocks(e.page);
  if (!blocks || e.block >= blocks->size()) return;
  std::vector<TextLine> lines;
  if (auto read = document.text_lines(e.page)) lines = std::move(*read);
  const TextBlock& block = (*blocks)[e.block];
  e.user_rect = {static_cast<float>(block.rect[0]), static_cast<float>(block.rect[1]),
                 static_cast<float>(block.rect[2]), static_cast<float>(block.rect[3])};
  e.multiline = block.rows.size() > 1;
  e.paragraph = Paragraph{block, std::move(lines)};
  // Copied before the text is replaced: the remaps below need the old text together with the
  // alignments that belong to it.
  const LineEditor before = e;
  e.text = block.editor_text;
  // The alignments chosen follow their lines into the text as the page now
  // reads it.
  const AlignList look = from_bytes(
      quarn_edit::paragraph_align::remap_at(before.text, e.text, to_bytes(before.look.aligns), false, 0));
  // Remapped separately from the chosen list, so alignments chosen but not yet applied don't slip
  // into the applied look.
  const AlignList applied_look = from_bytes(
      quarn_edit::paragraph_align::remap_at(before.text, e.text, to_bytes(before.applied_look.aligns), false, 0));
  e.look.aligns = look;
  e.applied_look.aligns = applied_look;
  e.applied_text = e.text;
  if (ctx) e.source_fonts = layout::install_source_fonts(*ctx, &document, e.page);
}

// Keeps one entry per text, newest last. Once there are more than kTypingEntries, the front one,
// the oldest, goes.
void remember(TypingMemory& memory, std::string text, std::vector<AlignList> lists) {
  std::erase_if(memory, [&](const TypingEntry& e) { return e.text == text; });
  memory.push_back({std::move(text), std::move(lists)});
  if (memory.size() > kTypingEntries) memory.erase(memory.begin());
}

// Rewrites `lists` in place for the new text. A text still remembered, as after an undo, gets back
// the lists it had; for another text remap_at derives them from the old ones.
void follow_typing(tk::Context& ctx, tk::Id field, std::string_view old_text, std::string_view new_text,
                   std::span<AlignList* const> lists) {
  std::vector<AlignList> old;
  old.reserve(lists.size());
  for (const AlignList* l : lists) old.push_back(*l);

  // The stored cursor may lie past the new text, so it is limited to its size: 12 against a size
  // of 9 gives 9.
  std::optional<std::size_t> caret;
  if (auto st = tk::TextEditState::load(ctx, field)) caret = std::min(st->cursor.cursor, new_text.size());

  TypingMemory& memory = ctx.memory().get_or_insert<TypingMemory>(memory_key(field));
  // Alignments changed between two texts: what was remembered no longer holds.
  for (const TypingEntry& e : memory)
    if (e.text == old_text && e.lists != old) {
      // Clearing invalidates the loop's iterators, so the loop must end here.
      memory.clear();
      break;
    }
  remember(memory, std::string(old_text), old);

  std::vector<AlignList> now;
  for (auto it = memory.rbegin(); it != memory.rend(); ++it)
    if (it->text == new_text) {
      // An entry with a different number of lists can't be handed back one to one; `now` stays
      // empty and the remap below fills it.
      if (it->lists.size() == lists.size()) now = it->lists;
      break;
    }
  if (now.size() != lists.size()) {
    now.clear();
    for (const AlignList& l : old)
      now.push_back(from_bytes(quarn_edit::paragraph_align::remap_at(old_text, new_text, to_bytes(l), caret.has_value(),
                                                                     caret.value_or(0))));
  }
  // `now` is copied into the memory first, as the next line moves its lists out.
  remember(memory, std::string(new_text), now);
  for (std::size_t i = 0; i < lists.size(); ++i) *lists[i] = std::move(now[i]);
}

// Does nothing while the field is marked with `doc` and the typing base equals the applied text.
// Otherwise the field's state and memory are replaced, by what was set aside for `doc` if the base
// is current and by empty ones if not.
void forget_typing_before(tk::Context& ctx, tk::Id field, quarn_engine::doc_state::DocId doc,
                          std::optional<std::string>& typing_base, std::string_view applied_text) {
  tk::Memory& mem = ctx.memory();
  const std::optional<quarn_engine::doc_state::DocId> marker = mem.read<quarn_engine::doc_state::DocId>(doc_key(field));
  const bool base_current = typing_base && *typing_base == applied_text;
  if (base_current && marker && *marker == doc) return;

  // Must run before the slots are overwritten below. When only the applied text changed, nothing
  // is set aside and the old history is dropped.
  if (marker && !(*marker == doc))
    if (auto st = tk::TextEditState::load(ctx, field)) {
      TypingAside aside;
      aside.state.history = st->history;
      if (const TypingMemory* m = mem.get<TypingMemory>(memory_key(field))) aside.memory = *m;
      mem.insert(aside_key(field, *marker), std::move(aside));
    }
  // Taken out even if the base is not current, so typing kept for an outdated text can't come back
  // on a later switch.
  std::optional<TypingAside> taken = mem.take<TypingAside>(aside_key(field, doc));
  TypingAside next;
  if (taken && base_current) next = std::move(*taken);
  next.state.store(ctx, field);
  mem.insert(doc_key(field), doc);
  mem.insert(memory_key(field), std::move(next.memory));
  typing_base = std::string(applied_text);
}

// Ignores an empty or reversed range and offsets outside the text or inside a character: in a text
// of one two-byte character, 0 to 2 is selected and 0 to 1 is not.
void reselect(tk::Context& ctx, tk::Id field, std::string_view text, std::size_t start, std::size_t end) {
  if (!bytes::boundary(text, start) || !bytes::boundary(text, end)) return;
  if (start >= end) return;
  tk::TextEditState st = tk::TextEditState::load(ctx, field).value_or(tk::TextEditState{});
  const tk::CursorRange wanted{end, start};
  if (!(st.cursor == wanted)) st.cursor = wanted;
  st.store(ctx, field);
}

}  // namespace quarn_desktop::tools::edit_text_ui
