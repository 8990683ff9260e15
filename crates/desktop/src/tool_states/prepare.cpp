/*
 * Keeps the selection of form field widgets and turns actions on it into document edits. An item
 * is a field name with a widget index, and the selection is a primary item plus others. The
 * selecting functions change only the view; delete_selected and arrange return an edit for the
 * caller to apply, or none when there is nothing to do. Since items are names and indexes, not
 * pointers, they can go stale when the fields change, and keep_in_step drops those that no longer
 * resolve.
 */
#include "quarn_desktop/tool_states/prepare.hpp"

#include <algorithm>
#include <cmath>
#include <compare>

#include <fmt/format.h>

namespace quarn_desktop::tool_states::prepare {

namespace edit = quarn_engine::edit;
namespace author = quarn_forms::author;
using quarn_forms::Field;

namespace {

bool contains(std::span<const FieldWidget> list, const FieldWidget& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// The order is left, bottom, right, top, with y growing upwards; the arithmetic in arrange relies
// on it.
FieldRect rect_of(const quarn_forms::Widget& w) { return {w.rect[0], w.rect[1], w.rect[2], w.rect[3]}; }

}  // namespace

// Toggling the primary off promotes the first of the others, so the selection keeps a primary
// while it has items. Without a primary, a toggle acts as a plain pick and clears the others.
void select(PrepareView& view, const FieldWidget& item, bool toggle) {
  if (toggle && view.primary) {
    if (item == *view.primary) {
      if (view.others.empty()) {
        view.primary.reset();
      } else {
        view.primary = view.others.front();
        view.others.erase(view.others.begin());
      }
    } else if (auto it = std::find(view.others.begin(), view.others.end(), item); it != view.others.end()) {
      view.others.erase(it);
    } else {
      view.others.push_back(item);
    }
    return;
  }
  view.primary = item;
  view.others.clear();
}

// A field with several selected widgets is named once, and the primary's name comes first.
std::vector<std::string> names(const PrepareView& view) {
  std::vector<std::string> out;
  auto add = [&](const std::string& name) {
    if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(name);
  };
  if (view.primary) add(view.primary->first);
  for (const FieldWidget& item : view.others) add(item.first);
  return out;
}

// Replaces the selection with the page's widgets in field order; the first one found becomes the
// primary.
void select_all(PrepareView& view, std::span<const Field> fields, std::size_t page) {
  view.primary.reset();
  view.others.clear();
  for (const Field& field : fields)
    for (std::size_t i = 0; i < field.widgets.size(); ++i) {
      if (field.widgets[i].page != page) continue;
      FieldWidget item{field.name, i};
      if (!view.primary)
        view.primary = std::move(item);
      else
        view.others.push_back(std::move(item));
    }
}

// Puts back the selection saved for the marquee, whose first item is the primary. An empty saved
// list means that nothing was selected, so the selection ends up empty; with no saved list it is
// left as it is.
void cancel_marquee(PrepareView& view) {
  view.drag = Drag{};
  view.ignore_until_release = true;
  if (!view.marquee_saved) return;
  std::vector<FieldWidget> saved = std::move(*view.marquee_saved);
  view.marquee_saved.reset();
  view.primary.reset();
  view.others.clear();
  if (saved.empty()) return;
  view.primary = std::move(saved.front());
  view.others.assign(std::make_move_iterator(saved.begin() + 1), std::make_move_iterator(saved.end()));
}

// Empties the selection as it builds the edit, so a second call returns nothing. One item gives a
// plain edit, several give a single batch.
std::optional<edit::Edit> delete_selected(PrepareView& view) {
  if (!view.primary) return std::nullopt;
  std::vector<FieldWidget> items{std::move(*view.primary)};
  view.primary.reset();
  // A repeated item would be deleted twice by the same index, and the second time that index could
  // belong to another widget.
  for (FieldWidget& item : view.others)
    if (!contains(items, item)) items.push_back(std::move(item));
  view.others.clear();
  // From the highest index down, so the lower indexes of a field stay valid.
  std::stable_sort(items.begin(), items.end(),
                   [](const FieldWidget& a, const FieldWidget& b) { return a.second > b.second; });
  if (items.size() == 1) return edit::Edit(edit::DeleteWidget{items[0].first, items[0].second});
  std::vector<edit::Edit> edits;
  edits.reserve(items.size());
  for (const FieldWidget& item : items) edits.emplace_back(edit::DeleteWidget{item.first, item.second});
  return edit::Edit(edit::Batch{fmt::format("Delete {} fields", items.size()), std::move(edits)});
}

const Field* find_field(std::span<const Field> fields, std::string_view name) {
  for (const Field& field : fields)
    if (field.name == name) return &field;
  return nullptr;
}

// Null when the field is gone or has fewer widgets than the index needs. The pointer leads into
// fields.
const quarn_forms::Widget* find_widget(std::span<const Field> fields, const FieldWidget& item) {
  const Field* field = find_field(fields, item.first);
  if (!field || item.second >= field->widgets.size()) return nullptr;
  return &field->widgets[item.second];
}

edit::Edit rect_edit(const FieldWidget& item, const FieldRect& rect) {
  author::FieldProps props;
  props.rect = author::WidgetRect{item.second, rect};
  return edit::Edit(edit::SetFieldProps{item.first, std::move(props)});
}

// The primary is the reference. Aligning and matching change only the others; distributing takes
// the primary in as one more item to place.
std::optional<edit::Edit> arrange(std::span<const Field> fields, const std::optional<FieldWidget>& primary,
                                  std::span<const FieldWidget> others, Arrange mode) {
  if (!primary) return std::nullopt;
  const quarn_forms::Widget* reference = find_widget(fields, *primary);
  if (!reference || others.empty()) return std::nullopt;
  const FieldRect R = rect_of(*reference);
  const double rw = R[2] - R[0], rh = R[3] - R[1];
  const double cx = (R[0] + R[2]) / 2, cy = (R[1] + R[3]) / 2;

  struct Item {
    FieldWidget key;
    FieldRect rect;
  };
  std::vector<Item> items;
  for (const FieldWidget& other : others)
    if (const quarn_forms::Widget* w = find_widget(fields, other)) items.push_back({other, rect_of(*w)});
  if (items.empty()) return std::nullopt;

  std::string_view label = "Align fields";
  auto width = [](const FieldRect& r) { return r[2] - r[0]; };
  auto height = [](const FieldRect& r) { return r[3] - r[1]; };
  std::vector<Item> moved = items;
  switch (mode) {
    case Arrange::AlignLeft:
    case Arrange::AlignRight:
    case Arrange::AlignTop:
    case Arrange::AlignBottom:
    case Arrange::CentreHorizontally:
    case Arrange::CentreVertically:
    case Arrange::SameWidth:
    case Arrange::SameHeight:
    case Arrange::SameSize:
      // Aligning and centring keep each widget's size. Matching sizes keeps its left and top
      // edges, so it grows or shrinks to the right and downwards.
      for (Item& item : moved) {
        FieldRect& r = item.rect;
        const double w = width(r), h = height(r);
        switch (mode) {
          case Arrange::AlignLeft: r[0] = R[0], r[2] = R[0] + w; break;
          case Arrange::AlignRight: r[2] = R[2], r[0] = R[2] - w; break;
          case Arrange::AlignTop: r[3] = R[3], r[1] = R[3] - h; break;
          case Arrange::AlignBottom: r[1] = R[1], r[3] = R[1] + h; break;
          case Arrange::CentreHorizontally: r[0] = cx - w / 2, r[2] = cx + w / 2; break;
          case Arrange::CentreVertically: r[1] = cy - h / 2, r[3] = cy + h / 2; break;
          case Arrange::SameWidth: r[2] = r[0] + rw; break;
          case Arrange::SameHeight: r[1] = r[3] - rh; break;
          case Arrange::SameSize: r[2] = r[0] + rw, r[1] = r[3] - rh; break;
          default: break;
        }
      }
      if (mode == Arrange::SameWidth || mode == Arrange::SameHeight || mode == Arrange::SameSize)
        label = "Match field sizes";
      break;
    case Arrange::DistributeHorizontally:
    case Arrange::DistributeVertically: {
      label = "Distribute fields";
      moved.push_back({*primary, R});
      // With only two there is nothing between the outer ones to space out.
      if (moved.size() < 3) return std::nullopt;
      const bool across = mode == Arrange::DistributeHorizontally;
      // Runs from left to right, or from the top down. The strong order stays consistent even for
      // values that are not numbers, which the sort requires.
      std::stable_sort(moved.begin(), moved.end(), [&](const Item& a, const Item& b) {
        if (across) return std::strong_order(a.rect[0], b.rect[0]) < 0;
        return std::strong_order(a.rect[3], b.rect[3]) > 0;
      });
      const Item& first = moved.front();
      const Item& last = moved.back();
      double total = 0;
      for (const Item& item : moved) total += across ? width(item.rect) : height(item.rect);
      const double n = static_cast<double>(moved.size());
      if (across) {
        // The space left over is shared equally between neighbours, and is negative when they
        // overlap. Widgets at 0 to 10, 12 to 32 and 90 to 100 leave 60, so the gap is 30 and the
        // middle one starts at 40. The gap is taken before the loop because first and last refer
        // to items that the loop rewrites.
        const double gap = ((last.rect[2] - first.rect[0]) - total) / (n - 1);
        double cursor = first.rect[0];
        for (Item& item : moved) {
          const double w = width(item.rect);
          item.rect[0] = cursor, item.rect[2] = cursor + w;
          cursor += w + gap;
        }
      } else {
        const double gap = ((first.rect[3] - last.rect[1]) - total) / (n - 1);
        double cursor = first.rect[3];
        for (Item& item : moved) {
          const double h = height(item.rect);
          item.rect[3] = cursor, item.rect[1] = cursor - h;
          cursor -= h + gap;
        }
      }
      break;
    }
  }

  std::vector<edit::Edit> edits;
  for (const Item& item : moved) {
    const quarn_forms::Widget* w = find_widget(fields, item.key);
    if (!w) continue;
    const FieldRect now = rect_of(*w);
    bool differs = false;
    // Only widgets that really move get an edit; the tolerance absorbs rounding, so arranging an
    // already arranged selection gives none.
    for (std::size_t i = 0; i < 4; ++i) differs |= std::fabs(now[i] - item.rect[i]) > 1e-6;
    if (differs) edits.push_back(rect_edit(item.key, item.rect));
  }
  if (edits.empty()) return std::nullopt;
  return edit::Edit(edit::Batch{std::string(label), std::move(edits)});
}

void keep_in_step(PrepareView& view, std::span<const Field> fields) {
  std::erase_if(view.others, [&](const FieldWidget& item) { return find_widget(fields, item) == nullptr; });
  if (view.primary && !find_widget(fields, *view.primary)) view.primary.reset();
  // Taking the count out makes it work once: later calls only drop stale items.
  const std::optional<std::size_t> before = std::exchange(view.pending_count, std::nullopt);
  if (!before) return;
  if (fields.size() > *before) {
    // More fields than the noted count means that one was added. The search runs from the back and
    // skips fields without widgets, which have nothing to select.
    for (auto it = fields.rbegin(); it != fields.rend(); ++it)
      if (!it->widgets.empty()) {
        view.primary = FieldWidget{it->name, 0};
        return;
      }
  } else if (view.primary) {
    // A radio button joined the primary's group: its newest widget.
    if (const Field* field = find_field(fields, view.primary->first); field && !field->widgets.empty())
      view.primary->second = field->widgets.size() - 1;
  }
}

}  // namespace quarn_desktop::tool_states::prepare
