#pragma once
// A document's editable state: the current object-layer document with its
// undo and redo stacks of labelled snapshots, the keys kept beside it, the
// display caches and the text blocks of the page read last.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_annot/annot.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_edit/text/blocks.hpp"
#include "quarn_engine/doc_state.hpp"
#include "quarn_engine/error.hpp"
#include "quarn_forms/appearances.hpp"

namespace quarn_engine::edit {
class Edit;
}

namespace quarn_engine::history {

// The name of an undo step: English text ready to show, the one value that
// fills the key's placeholder, and the English template (the translation
// key) it was made from.
struct Label {
  std::string text;
  std::optional<std::string> detail;
  std::string_view key;

  static Label of(std::string_view key);
  static Label with(std::string_view key, std::string_view detail);
  // Fills `detail` into the first placeholder of `templ` (the key or its
  // translation).
  std::string said(std::string_view templ) const;
  bool operator==(const Label&) const = default;
};

// An opaque pair recorded, restored and compared with each step.
struct Keys {
  std::optional<std::string> first;
  std::optional<std::string> second;
  bool operator==(const Keys&) const = default;
};

enum class Scope : std::uint8_t { Whole = 0, Info = 1, Comments = 2, FieldValues = 3, Links = 4, Content = 5 };

struct Entry {
  Label label;
  quarn_cos::document::Document snapshot;
  Keys keys;
  Scope scope = Scope::Whole;
};

inline constexpr std::size_t kMaxUndo = 100;

struct TextBlocksCache {
  std::optional<quarn_cos::document::state::ReadState> read_state;
  std::size_t page = 0;
  std::shared_ptr<const std::vector<quarn_edit::text::blocks::TextBlock>> blocks;
};

class Editor {
 public:
  explicit Editor(quarn_cos::document::Document doc, doc_state::SharedBytes saved_bytes);

  quarn_cos::document::Document doc;
  doc_state::SharedBytes saved_bytes;
  Keys saved_keys;
  std::vector<Entry> undo;
  std::vector<Entry> redo;
  Keys current_keys;
  quarn_annot::draw::AppearanceCache appearance_cache;
  quarn_forms::appearances::FieldAppearanceCache field_appearance_cache;
  bool forced_modified = false;
  // The document as it stood when it was opened or last saved, kept only
  // when that differs from a reading of `saved_bytes`: the password values a
  // written copy leaves out come back onto its reading as changes. Stepping
  // back to it is no change, and reverting returns to it.
  std::optional<quarn_cos::document::Document> saved_doc;
  // Notes `doc` as the state last opened or saved.
  void note_saved_doc();
  // Whether `doc` is that kept state, unchanged or stepped back to.
  bool at_saved_doc() const;
  // Whether `doc` differs from the state last opened or saved.
  bool modified() const;
  // What the signature check learnt of the file's own objects.
  std::shared_ptr<doc_state::SignatureScan> signature_scan;

  // The page's text blocks, read again only when the page or the document
  // changed since the last read.
  std::expected<std::shared_ptr<const std::vector<quarn_edit::text::blocks::TextBlock>>, error::EditError>
  text_blocks(std::size_t page) const;

  // The bytes last written of the document (by a save), noted with the state
  // they were written from, so that marking them saved knows they hold this
  // document as it stands and nothing else.
  void note_written(const doc_state::SharedBytes& bytes) const;
  bool wrote_current(const doc_state::SharedBytes& bytes) const;

  // Bytes about to be saved are read back as a document to check them;
  // marking the same bytes saved takes that copy instead of reading them a
  // second time. A copy of other bytes is never handed out.
  void keep_read_back(quarn_cos::document::Document parsed) const;
  std::optional<quarn_cos::document::Document> take_read_back(const doc_state::SharedBytes& bytes) const;

 private:
  struct Written {
    std::weak_ptr<const quarn_cos::Contents> bytes;
    std::optional<quarn_cos::document::state::ReadState> state;
  };
  struct Cache {
    std::mutex mutex;
    TextBlocksCache value;
    Written written;
    std::optional<quarn_cos::document::Document> read_back;
  };
  std::unique_ptr<Cache> cache_ = std::make_unique<Cache>();
};

Scope scope_of(const edit::Edit& edit);
// The scope of an edit kind named by its label key.
Scope scope_of_key(std::string_view key);
std::optional<Keys> keys_after(const edit::Edit& edit);
bool uses_scripts(const edit::Edit& edit);

}  // namespace quarn_engine::history

template <>
struct fmt::formatter<quarn_engine::history::Label> : fmt::formatter<std::string> {
  template <typename Ctx>
  auto format(const quarn_engine::history::Label& l, Ctx& ctx) const {
    return fmt::formatter<std::string>::format(l.text, ctx);
  }
};
