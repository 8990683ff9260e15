#pragma once
// The Inspector's Tags view: the structure tree as an indented, collapsible
// list, a search over tag types and titles, the selected tag's properties
// as editable texts, moving it among its siblings and marking a leaf tag as
// an artifact. The view never changes the document: it hands back one
// engine edit (one undo step) and the page to show.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "quarn_a11y/tags.hpp"
#include "quarn_engine/doc_state.hpp"
#include "quarn_engine/edit.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_engine::document {
class Document;
}

namespace quarn_desktop::tools::tags_ui {

namespace tk = weft_ui::tk;
using quarn_a11y::tags::TagContentItem;
using quarn_a11y::tags::TagInfo;
using quarn_cos::object::ObjRef;

using TagList = std::shared_ptr<const std::vector<TagInfo>>;

// Deeper rows are indented as this level; deeper trees get a warning.
inline constexpr std::uint64_t kIndentLevels = 8;
inline constexpr std::uint64_t kDeepTree = 256;
// Steps up from a match while collecting its ancestors.
inline constexpr std::size_t kAncestorSteps = 256;

// The editable texts of one tag, in the order of their property numbers:
// tag type, title, actual text, alternate text, language. Empty means the
// property is absent.
struct Draft {
  std::array<std::string, 5> texts;

  static Draft from_tag(const TagInfo& tag);
  // The edit that makes the tag match the draft: one property edit, or a
  // batch of them (one undo step); none when they already match.
  std::optional<quarn_engine::edit::Edit> edit(const TagInfo& tag) const;
  bool operator==(const Draft&) const = default;
};

// What the inspector keeps for the selected tag's content items.
struct ContentCache {
  quarn_engine::doc_state::DocId document;
  std::uint64_t revision = 0;
  ObjRef tag;
  // The items, or why they could not be read.
  std::vector<TagContentItem> items;
  std::optional<std::string> error;
};

struct State {
  std::optional<quarn_engine::doc_state::DocId> document;
  std::string query;
  Draft draft;
  std::set<ObjRef> collapsed;
  struct TagCache {
    quarn_engine::doc_state::DocId document;
    std::uint64_t revision = 0;
    TagList list;
    // Why the list could not be read (a document without its object layer).
    std::optional<std::string> error;
  };
  std::optional<TagCache> tag_cache;
  std::optional<ContentCache> content_cache;
  std::optional<ObjRef> selection;
  // Set when another pane asked to select a tag while the draft was dirty.
  bool refused_selection = false;

  // The document's tag list, read again after every change.
  TagList tags(const quarn_engine::document::Document& document);
  // The selected tag's content items, read again after every change.
  const ContentCache& content(const quarn_engine::document::Document& document, ObjRef tag);
  // Another pane selecting a tag of `doc`: refused (false, with a notice
  // kept) while the draft of the tag selected in that document holds
  // unsaved changes. The view then shows `doc` with the tag selected and
  // the search cleared; what it had folded stays only when it already
  // showed `doc`.
  bool select_from_elsewhere(quarn_engine::doc_state::DocId doc, const TagInfo& tag);
};

struct PanelResult {
  std::optional<std::size_t> page;
  std::optional<quarn_engine::edit::Edit> edit;
};

struct Colours {
  tk::Color32 count;
  tk::Color32 reference;
  tk::Color32 warning;
};

// Draws the view for one frame. Without `editing`, the property fields,
// the save, move and artifact buttons are disabled; finding, selecting,
// collapsing, going to pages and reverting still work.
PanelResult panel(tk::Ui& ui, const Colours& colours, quarn_engine::doc_state::DocId document,
                  const std::vector<TagInfo>& tags, const std::vector<TagContentItem>& content, State& state,
                  bool editing);

// A caption and under it a text field labelled by it, as wide as the space.
void field(tk::Ui& ui, std::string_view caption, std::string& text, bool multi_line);

// The rows listed for the search text and the collapsed tags (indices into
// `tags`, in list order).
std::vector<std::size_t> rows(const std::vector<TagInfo>& tags, std::string_view query,
                              const std::set<ObjRef>& collapsed);

// Warnings about a tree the view shows in a bounded form; empty for an
// ordinary tree.
std::vector<std::string> warnings(const std::vector<TagInfo>& tags);

}  // namespace quarn_desktop::tools::tags_ui
