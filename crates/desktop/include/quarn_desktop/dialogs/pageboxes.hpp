#pragma once
// The page boxes dialog: one of a page's boxes set as insets from its media
// box, on all pages, the current page or a range. The draft lives as long
// as the program; the margins are loaded from the page whenever the box or
// the current page changes, and the OK result becomes one edit.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "quarn_desktop/prefs/values.hpp"
#include "quarn_engine/doc_state.hpp"
#include "quarn_engine/edit.hpp"
#include "quarn_organize/boxes.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::dialogs::pageboxes {

using quarn_organize::boxes::EffectiveBoxes;
using quarn_organize::boxes::PageBox;

// Which pages receive the box; `from` and `to` are one-based.
struct BoxPages {
  enum class Kind : std::uint8_t { All, Current, Range };
  Kind kind = Kind::All;
  std::size_t from = 1;
  std::size_t to = 1;
  friend bool operator==(const BoxPages&, const BoxPages&) = default;
};

struct BoxesDraft {
  BoxPages pages;
  PageBox page_box = PageBox::Crop;
  std::array<double, 4> margins{};  // points: left, bottom, right, top
  prefs::Unit unit = prefs::Unit::Millimetres;
  std::optional<std::size_t> loaded_page;  // zero-based
  std::optional<PageBox> loaded_box;
  // The document's boxes as last read, and the state of the document they
  // were read from, so a frame reads them again only after a change.
  struct Read {
    quarn_engine::doc_state::DocId doc;
    std::uint64_t changes = 0;
    std::vector<EffectiveBoxes> boxes;
  };
  std::optional<Read> read;

  // The zero-based pages the choice selects, ascending.
  std::vector<std::size_t> selected(std::size_t current_page, std::size_t page_count) const;
};

// The box's insets from the media box (left, bottom, right, top), each at
// least 0 and rounded to two decimals; all zero for the media box itself.
std::array<double, 4> margins_of(const EffectiveBoxes& boxes, PageBox box);

// The box's name as the dialog lists it ("CropBox"...).
std::string_view box_name(PageBox box);

// Before the controls are drawn: takes the unit from the preference when
// nothing was loaded yet, and loads the margins when nothing was, or the box
// or the current page changed (only when the current page exists).
void load(BoxesDraft& draft, const EffectiveBoxes* current, std::size_t current_page, prefs::Unit preference);

// The edit OK hands on: the selected pages, the box and the margins; four
// zero margins on a box other than the media box take the box off instead.
quarn_engine::edit::Edit edit_for(const BoxesDraft& draft, std::size_t current_page, std::size_t page_count);

struct BodyInput {
  std::size_t current_page = 0;  // zero-based, the page the canvas shows
  std::size_t page_count = 0;
  const EffectiveBoxes* current = nullptr;  // that page's boxes; none without one
  prefs::Unit unit_preference = prefs::Unit::Millimetres;
};

struct BodyResult {
  bool confirm = false;
  bool cancel = false;
};

// Title, the grid of controls, the preview of the current page and OK and
// Cancel.
BodyResult body(weft_ui::tk::Ui& ui, BoxesDraft& draft, const BodyInput& input);

}  // namespace quarn_desktop::dialogs::pageboxes
