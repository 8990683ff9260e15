// The Tags view. The tag list is read once per document revision and
// shared; the tree lays out only the rows in sight, and the ancestor walk of
// a search is bounded, so a hostile tree costs no more than its listing.

#include "quarn_desktop/tools/tags_ui.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/widgets/icons.hpp"
#include "quarn_desktop/widgets/text.hpp"
#include "quarn_edit/marks.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_render/text.hpp"
#include "weft_ui/tk/scroll_area.hpp"
#include "weft_ui/tk/text_edit.hpp"
#include "widgets/tooltip.hpp"

namespace quarn_desktop::tools::tags_ui {

namespace edit = quarn_engine::edit;

namespace {

constexpr float kRowHeight = 26.0f;
constexpr float kIndent = 12.0f;
constexpr float kChevron = 18.0f;
constexpr float kListHeight = 100.0f;
// Serves as the least height of the list and also as its least width.
constexpr float kListMin = 64.0f;
constexpr std::string_view kDot = " \u00b7 ";
constexpr std::string_view kLabel = "Change tag properties";

// The index follows the order of `Draft::texts`, and `Draft::edit` sends the same number in its
// edit. Index 0, the tag type, is not handled here and would fall into the language case, so
// callers treat it themselves. The result refers into `tag` and must not outlive it.
const std::optional<std::string>& property(const TagInfo& tag, std::size_t index) {
  switch (index) {
    case 1: return tag.title;
    case 2: return tag.actual_text;
    case 3: return tag.alternate_text;
    default: return tag.language;
  }
}

tk::FontId body_font(const tk::Ui& ui) { return tk::FontId::proportional(ui.style().body_size); }

// An absent or empty title falls back to the tag type. The object number tells rows of the same
// name apart: title "Intro" with number 12 reads "Intro · 12".
std::string row_text(const TagInfo& tag) {
  const std::string& name = tag.title && !tag.title->empty() ? *tag.title : tag.tag_type;
  return name + std::string(kDot) + std::to_string(tag.reference.num);
}

// Pages count from zero inside and from one on screen, so page 4 reads "Go to page 5". Text that
// is blank after trimming adds no trailing dot.
std::string content_text(const TagContentItem& item) {
  std::string text = "MCID " + std::to_string(item.mcid);
  if (item.page) {
    text += kDot;
    text += i18n::fmt(i18n::t("Go to page {p}"), {{"p", std::to_string(*item.page + 1)}});
  }
  const std::string_view shown = quarn_edit::marks::trimmed(item.text);
  if (!shown.empty()) {
    text += kDot;
    text += shown;
  }
  return text;
}

// The nearest tags under the same parent, in list order; a side is empty when the tag is the first
// or last child.
struct Siblings {
  std::optional<ObjRef> previous;
  std::optional<ObjRef> next;
};

// `previous` is overwritten until the tag itself turns up, so the closest earlier sibling remains,
// and the first sibling after it ends the scan. For children A, B, C and tag B this gives A and C.
// A tag without a parent gets neither, which keeps both move buttons disabled.
Siblings siblings(const std::vector<TagInfo>& tags, const TagInfo& tag) {
  Siblings out;
  if (!tag.parent) return out;
  bool seen = false;
  for (const TagInfo& t : tags) {
    if (t.parent != tag.parent) continue;
    if (t.reference == tag.reference) {
      seen = true;
      continue;
    }
    if (!seen) {
      out.previous = t.reference;
    } else {
      out.next = t.reference;
      break;
    }
  }
  return out;
}

// One row of the tree: indent, chevron or its space, the selectable name.
// Returns whether the row was clicked.
bool tree_row(tk::Ui& ui, const TagInfo& tag, bool selected, bool has_children, bool searching, bool enabled,
              std::set<ObjRef>& collapsed) {
  bool clicked = false;
  ui.horizontal([&](tk::Ui& row) {
    row.set_min_height(kRowHeight);
    row.set_enabled(enabled);
    // The indent stops growing at `kIndentLevels`, so the names in a very deep tree are not pushed
    // ever further to the right.
    row.add_space(kIndent * static_cast<float>(std::min(tag.depth, kIndentLevels)));
    // A search ignores what is folded, so a chevron would have no visible effect then; the folded
    // set itself is left untouched.
    if (has_children && !searching) {
      const bool is_collapsed = collapsed.contains(tag.reference);
      const tk::Response r = widgets::icons::button(row, is_collapsed ? "chevron-right" : "chevron-down", kChevron,
                                                    false, i18n::t(is_collapsed ? "Expand tag" : "Collapse tag"));
      // The rows of this frame were already worked out, so folding shows when `rows` next runs. A
      // click on the chevron does not count as a click on the row's name.
      if (r.clicked) {
        if (is_collapsed)
          collapsed.erase(tag.reference);
        else
          collapsed.insert(tag.reference);
      }
    } else {
      // The same width as the chevron, so names at one depth line up with or without children.
      row.add_space(kChevron);
    }
    clicked = row.selectable(selected, row_text(tag)).clicked;
  });
  return clicked;
}

}  // namespace

// An absent property becomes an empty text, so the fields can edit plain strings; `edit` turns an
// emptied text back into a removal.
Draft Draft::from_tag(const TagInfo& tag) {
  Draft d;
  d.texts[0] = tag.tag_type;
  for (std::size_t i = 1; i < d.texts.size(); ++i) d.texts[i] = property(tag, i).value_or(std::string());
  return d;
}

// Compares the five texts with the tag and gathers one edit for each difference. The panel also
// uses the result as its test for unsaved changes: no value means that there is nothing to save.
std::optional<edit::Edit> Draft::edit(const TagInfo& tag) const {
  std::vector<edit::Edit> edits;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // The tag type is always present (an emptied one can't be saved).
    const std::optional<std::string> current = i == 0 ? std::optional<std::string>(tag.tag_type) : property(tag, i);
    const std::string& wanted = texts[i];
    // The outer optional says whether anything changes, the inner one carries the new value, and
    // an empty inner one removes the property. With title "Intro", the text "Start" gives a change
    // to "Start" and an emptied text gives a change holding no value; an absent title with an
    // empty text gives no change.
    std::optional<std::optional<std::string>> change;
    if (!wanted.empty()) {
      if (!current || *current != wanted) change = std::optional<std::string>(wanted);
    } else if (current) {
      change = std::optional<std::string>();
    }
    if (!change) continue;
    edits.emplace_back(edit::SetTagProperty{*change, tag.reference, static_cast<std::uint8_t>(i)});
  }
  if (edits.empty()) return std::nullopt;
  // A single change goes out as it is; two or more are wrapped in one batch, so that they travel
  // as one labelled edit.
  if (edits.size() == 1) return std::move(edits.front());
  return edit::Edit(edit::Batch{std::string(kLabel), std::move(edits)});
}

// The cache is keyed by document and revision, so a changed document is read again on the next
// call. The list is shared: a caller that holds it keeps it alive after the cache has moved on.
TagList State::tags(const quarn_engine::document::Document& document) {
  const auto id = document.id();
  const std::uint64_t revision = document.changes();
  if (tag_cache && tag_cache->document == id && tag_cache->revision == revision && tag_cache->list) return tag_cache->list;
  TagCache cache{id, revision, nullptr, std::nullopt};
  if (document.has_object_layer()) {
    auto read = document.tags();
    if (read) {
      cache.list = std::make_shared<const std::vector<TagInfo>>(std::move(*read));
    } else {
      // A failed read is cached too, as an empty list beside its message, so it is not repeated
      // every frame; the next attempt waits for another revision or document.
      cache.error = read.error().message();
      cache.list = std::make_shared<const std::vector<TagInfo>>();
    }
  } else {
    cache.list = std::make_shared<const std::vector<TagInfo>>();
  }
  tag_cache = std::move(cache);
  return tag_cache->list;
}

// Works as `tags` does, with the tag as a third part of the key. The result refers to the cache
// itself, so its contents change when a later call asks for another tag, document or revision;
// copy what must last longer.
const ContentCache& State::content(const quarn_engine::document::Document& document, ObjRef tag) {
  const auto id = document.id();
  const std::uint64_t revision = document.changes();
  if (content_cache && content_cache->document == id && content_cache->revision == revision &&
      content_cache->tag == tag)
    return *content_cache;
  ContentCache cache{id, revision, tag, {}, std::nullopt};
  if (document.has_object_layer()) {
    auto read = document.tag_content(tag.num, tag.generation);
    if (read)
      cache.items = std::move(*read);
    else
      cache.error = read.error().message();
  }
  content_cache = std::move(cache);
  return *content_cache;
}

// Selects a tag on behalf of code outside the panel. An unsaved draft blocks this only within the
// same document, and only if the selected tag is still in the cached list, since the draft can be
// compared with nothing else. Moving to another document replaces the draft without that check.
bool State::select_from_elsewhere(quarn_engine::doc_state::DocId doc, const TagInfo& tag) {
  const bool same = document == doc;
  if (same && selection && tag_cache && tag_cache->document == doc && tag_cache->list) {
    for (const TagInfo& t : *tag_cache->list)
      if (t.reference == *selection) {
        if (draft.edit(t)) {
          // The panel shows its "Save or revert" warning while this flag is set; a later
          // successful selection clears it.
          refused_selection = true;
          return false;
        }
        break;
      }
  }
  refused_selection = false;
  // The chosen tag is listed whatever was being searched for; what was
  // folded is kept for the document it was folded in.
  query.clear();
  if (!same) collapsed.clear();
  document = doc;
  selection = tag.reference;
  draft = Draft::from_tag(tag);
  return true;
}

// Returns positions in `tags`, in list order. A search keeps the matching tags together with their
// ancestors and ignores folding; without one, the descendants of folded tags are left out. Folding
// relies on the list being in tree order, with every tag followed directly by its descendants.
std::vector<std::size_t> rows(const std::vector<TagInfo>& tags, std::string_view query,
                              const std::set<ObjRef>& collapsed) {
  std::vector<std::size_t> out;
  if (!query.empty()) {
    const std::string folded = quarn_render::text::fold_case(query);
    std::unordered_map<ObjRef, const TagInfo*> by_ref;
    by_ref.reserve(tags.size());
    for (const TagInfo& t : tags) by_ref.emplace(t.reference, &t);
    std::unordered_set<ObjRef> keep;
    for (const TagInfo& t : tags) {
      const bool match = quarn_render::text::fold_case(t.tag_type).find(folded) != std::string::npos ||
                         (t.title && quarn_render::text::fold_case(*t.title).find(folded) != std::string::npos);
      if (!match) continue;
      const TagInfo* at = &t;
      for (std::size_t step = 0;; ++step) {
        // The insert comes first, so the tag reached is kept whichever condition ends the walk.
        // Meeting a tag already kept stops it, which also ends a loop of parents. Step 0 is the
        // match itself, so at most `kAncestorSteps` ancestors are added for one match.
        if (!keep.insert(at->reference).second || !at->parent || step == kAncestorSteps) break;
        auto it = by_ref.find(*at->parent);
        if (it == by_ref.end()) break;
        at = it->second;
      }
    }
    // The second pass restores list order, which the unordered set does not keep.
    for (std::size_t i = 0; i < tags.size(); ++i)
      if (keep.contains(tags[i].reference)) out.push_back(i);
    return out;
  }
  for (std::size_t i = 0; i < tags.size(); ++i) {
    out.push_back(i);
    if (!collapsed.contains(tags[i].reference)) continue;
    // Skips the deeper tags that follow. With depths 0, 1, 2, 1 and the second tag folded,
    // positions 0, 1 and 3 remain: position 2 is deeper than 1, and position 3 ends the skip.
    const std::uint64_t depth = tags[i].depth;
    while (i + 1 < tags.size() && tags[i + 1].depth > depth) ++i;
  }
  return out;
}

std::vector<std::string> warnings(const std::vector<TagInfo>& tags) {
  std::vector<std::string> out;
  std::uint64_t deepest = 0;
  for (const TagInfo& t : tags) deepest = std::max(deepest, t.depth);
  // Depth counts from zero while the message counts levels from one, hence the added 1.
  if (deepest >= kDeepTree)
    out.push_back(i18n::fmt(
        i18n::t("This structure tree is {n} levels deep; tags below level {m} are indented as level {m}."),
        {{"n", std::to_string(deepest + 1)}, {"m", std::to_string(kIndentLevels)}}));
  return out;
}

// Edits `text` in place. The widget's id is built from the caption, so two fields in the same `ui`
// need different captions.
void field(tk::Ui& ui, std::string_view caption, std::string& text, bool multi_line) {
  const tk::Response label = ui.label(caption);
  const float width = std::max(40.0f, ui.available_size().x);
  auto edit = multi_line ? tk::TextEdit::multiline(text) : tk::TextEdit::single_line(text);
  const tk::TextEditOutput out = edit.id(ui.make_id("tag-field").with(caption))
                                     .desired_width(width)
                                     .desired_rows(multi_line ? 2 : 1)
                                     .label(std::string(caption))
                                     .show(ui);
  ui.ctx().access().node(out.response.id).labelled_by = label.id;
}

// Draws one frame of the view and reports what the user asked for. Selection, draft, search and
// folding change in `state` at once, whereas a page to show or an edit to apply is only handed
// back in the result.
PanelResult panel(tk::Ui& ui, const Colours& colours, quarn_engine::doc_state::DocId document,
                  const std::vector<TagInfo>& tags, const std::vector<TagContentItem>& content, State& state,
                  bool editing) {
  PanelResult result;
  // Tag references mean something only within their own document, so the selection, folding and
  // any unsaved draft are dropped when another document is shown.
  if (state.document != document) {
    state.document = document;
    state.selection.reset();
    state.draft = Draft{};
    state.query.clear();
    state.collapsed.clear();
    state.refused_selection = false;
  }
  const tk::FontId font = body_font(ui);
  if (tags.empty()) {
    widgets::wrapped_text(ui, i18n::t("This document has no editable structure tags."), font, colours.count, false);
    return result;
  }
  std::unordered_map<ObjRef, std::size_t> index;
  index.reserve(tags.size());
  for (std::size_t i = 0; i < tags.size(); ++i) index.emplace(tags[i].reference, i);
  // The selected tag may have vanished from a newer list; the first tag then takes over with a
  // fresh draft. This also guarantees that the `at` lookup below finds its key. A selection that
  // still exists keeps its draft, typed text included.
  if (!state.selection || !index.contains(*state.selection)) {
    state.selection = tags.front().reference;
    state.draft = Draft::from_tag(tags.front());
  }
  const std::size_t selected = index.at(*state.selection);
  const TagInfo& tag = tags[selected];

  for (const std::string& w : warnings(tags)) widgets::wrapped_text(ui, w, font, colours.warning, false);
  if (state.refused_selection)
    widgets::wrapped_text(ui, i18n::t("Save or revert changes before selecting another tag."), font, colours.warning,
                          false);

  // 1. The search field.
  const tk::Response find_label = ui.label(i18n::t("Find a tag"));
  const tk::TextEditOutput find = tk::TextEdit::single_line(state.query)
                                      .id(ui.make_id("tag-search"))
                                      .desired_width(std::max(40.0f, ui.available_size().x))
                                      .hint_text(i18n::t("Find a tag"))
                                      .label(i18n::t("Find a tag"))
                                      .show(ui);
  ui.ctx().access().node(find.response.id).labelled_by = find_label.id;
  ui.add_space(4.0f);

  // 2. The rows and their count.
  const std::vector<std::size_t> shown = rows(tags, state.query, state.collapsed);
  // Counts the rows on show, not the document's tags: folded descendants are missing from it, and
  // ancestors kept by a search are included.
  widgets::wrapped_text(ui, i18n::fmt(i18n::t("{n} tags"), {{"n", std::to_string(shown.size())}}), font,
                        colours.count, false);

  // Built from the whole list, because a folded tag has none of its children among the shown rows
  // and still needs its chevron.
  std::unordered_set<ObjRef> parents;
  for (const TagInfo& t : tags)
    if (t.parent) parents.insert(*t.parent);
  // Taken before the fields are drawn, so it locks the rows by the draft as it stood when the
  // frame began.
  const bool dirty = state.draft.edit(tag).has_value();
  const bool searching = !state.query.empty();

  // 3. The list, laying out only the rows in sight.
  const float pitch = kRowHeight + ui.spacing().item_spacing.y;
  const float total = pitch * static_cast<float>(shown.size());
  const float width = std::max(kListMin, ui.available_size().x);
  const float height = std::clamp(total, kListMin, kListHeight);
  const tk::Rect area = tk::Rect::from_min_size(ui.cursor(), {width, height});
  tk::ScrollAreaOptions options;
  options.content_size = {width, total};
  std::optional<std::size_t> clicked;
  tk::scroll_area(ui, ui.make_id("tag-tree"), area, options, [&](tk::ScrollBody& body) {
    tk::Ui& content_ui = body.ui();
    const tk::Vec2 origin = content_ui.max_rect().min;
    const tk::Rect visible = body.visible();
    // With a pitch of 30 and 60 to 160 in sight, `first` is 2 and `end` is 7, so rows 2 to 6 are
    // drawn, one of them spare. The lower bound of zero keeps a negative offset from being cast to
    // an unsigned type.
    const auto first = static_cast<std::size_t>(std::max(0.0f, std::floor(visible.min.y / pitch)));
    const auto end = std::min(shown.size(), static_cast<std::size_t>(std::max(0.0f, std::ceil(visible.max.y / pitch))) + 1);
    for (std::size_t r = first; r < end; ++r) {
      const std::size_t i = shown[r];
      const TagInfo& t = tags[i];
      const tk::Rect rect =
          tk::Rect::from_min_size({origin.x, origin.y + pitch * static_cast<float>(r)}, {width, kRowHeight});
      // The id comes from the tag's place in the full list, not from its row on screen, so a row
      // keeps its identity when folding or a search shifts it.
      tk::Ui row = content_ui.child_with_id(rect, content_ui.make_id("tag-row").with(static_cast<std::uint64_t>(i)));
      // While the draft has unsaved changes only the selected row answers, so a click can't
      // replace what was typed.
      const bool enabled = !dirty || i == selected;
      if (tree_row(row, t, i == selected, parents.contains(t.reference), searching, enabled, state.collapsed))
        clicked = i;
    }
    // Claims the height of all rows, drawn or not, so the scrolled content keeps its full length.
    content_ui.advance_past(tk::Rect::from_min_size(origin, {width, total}));
  });
  ui.advance_past(area);
  // `tag` still refers to the old selection here while the draft already holds the new one.
  // Returning now keeps the two from being compared or saved together.
  if (clicked && *clicked != selected) {
    const TagInfo& picked = tags[*clicked];
    state.selection = picked.reference;
    state.draft = Draft::from_tag(picked);
    state.refused_selection = false;
    if (picked.page) result.page = picked.page;
    // The fields below belong to the new tag from the next frame on.
    ui.ctx().request_repaint();
    return result;
  }
  // A click on the row already selected leaves the draft alone and just goes to the tag's page
  // again.
  if (clicked && tag.page) result.page = tag.page;
  ui.separator();

  // Below the list: the selected tag.
  widgets::wrapped_text(ui, tag.reference.display(), font, colours.reference, false);
  if (tag.page &&
      ui.button(i18n::fmt(i18n::t("Go to page {p}"), {{"p", std::to_string(*tag.page + 1)}})).clicked)
    result.page = tag.page;
  // The fields write straight into the draft. Their positions must match `property` and the
  // numbers sent by `Draft::edit`, or a text would be saved under the wrong property.
  ui.scope([&](tk::Ui& fields) {
    fields.set_enabled(editing);
    field(fields, i18n::t("Tag type"), state.draft.texts[0], false);
    field(fields, i18n::t("Title"), state.draft.texts[1], false);
    field(fields, i18n::t("Actual text"), state.draft.texts[2], true);
    field(fields, i18n::t("Alternate text"), state.draft.texts[3], true);
    field(fields, i18n::t("Language"), state.draft.texts[4], false);
  });
  // Worked out again after the fields, so that the buttons judge what was typed in this very
  // frame. `dirty` above may be out of date by now.
  const std::optional<edit::Edit> pending = state.draft.edit(tag);
  const bool changed = pending.has_value();
  bool save = false;
  ui.horizontal([&](tk::Ui& row) {
    row.scope([&](tk::Ui& b) {
      // An empty tag type would go out as a removal, so saving waits until it has text.
      b.set_enabled(editing && !state.draft.texts[0].empty() && changed);
      save = b.button(i18n::t("Save tag properties")).clicked;
    });
    row.scope([&](tk::Ui& b) {
      b.set_enabled(changed);
      // `pending` and `changed` keep their values for the rest of this frame; the buttons below
      // open up on the next one.
      if (b.button(i18n::t("Revert changes")).clicked) state.draft = Draft::from_tag(tag);
    });
  });
  const Siblings near = siblings(tags, tag);
  bool earlier = false, later = false, artifact = false;
  ui.horizontal([&](tk::Ui& row) {
    row.scope([&](tk::Ui& b) {
      // Moving a tag or marking it as an artifact needs a draft without changes, so typed text has
      // to be saved or reverted first.
      b.set_enabled(editing && !changed && near.previous.has_value());
      earlier = b.button(i18n::t("Move tag earlier")).clicked;
    });
    row.scope([&](tk::Ui& b) {
      b.set_enabled(editing && !changed && near.next.has_value());
      later = b.button(i18n::t("Move tag later")).clicked;
    });
    row.scope([&](tk::Ui& b) {
      b.set_enabled(editing && !changed);
      const tk::Response r = b.button(i18n::t("Mark as artifact"));
      widgets::hover_text(b, r, i18n::t("Remove this leaf tag from reading order and mark its direct content as an artifact"));
      artifact = r.clicked;
    });
  });
  ui.separator();
  for (std::size_t i = 0; i < content.size(); ++i) {
    const TagContentItem& item = content[i];
    // An item without a page still gets a button, but pressing it asks for nothing.
    if (ui.button(content_text(item)).clicked && item.page) result.page = item.page;
  }

  // One frame hands back at most one edit, with saving ahead of the others. The draft is not reset
  // here: it counts as changed until `tags` arrives with the saved values.
  if (save && pending)
    result.edit = *pending;
  else if (earlier && near.previous)
    result.edit = edit::Edit(edit::MoveTag{tag.reference, *near.previous, 0});
  else if (later && near.next)
    result.edit = edit::Edit(edit::MoveTag{tag.reference, *near.next, 1});
  else if (artifact)
    result.edit = edit::Edit(edit::MarkArtifact{tag.reference});
  return result;
}

}  // namespace quarn_desktop::tools::tags_ui
