#pragma once
// The link dialog ("Create Link", "Link Properties"): its working copy of a
// link, its body and the one edit it makes on "OK".

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "quarn_engine/edit.hpp"  // with the link types it carries
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::tools::link_ui {

enum class LinkMode : std::uint8_t { Create = 0, Change = 1 };

struct LinkDraft {
  LinkMode mode = LinkMode::Create;
  std::size_t index = 0;  // the changed link's place in its page's /Annots
  std::string address = "https://";
  std::array<double, 3> colour{0, 0, 1};
  double width = 1.0;
  quarn_annot::links::LinkHighlight highlight = quarn_annot::links::LinkHighlight::Invert;
  bool visible = false;
  bool dashed = false;
  bool underline = false;
  std::size_t page = 0;
  std::array<double, 4> rect{};  // x0, y0, x1, y1 in user space
  std::size_t page_number = 1;   // 1-based target of "Go to a page view"
  bool preserve = false;         // the link's action is of a kind kept as it is
  bool web = true;
  // The document revision the draft was made at; a change of an existing
  // link is never posted into a document that changed under the dialog.
  std::uint64_t revision = 0;

  // A new link on the page over the rectangle.
  static LinkDraft create(std::size_t page, std::array<double, 4> rect);
  // The working copy of an existing link.
  static LinkDraft of(const quarn_annot::links::LinkItem& item);
  // OK may be pressed: a kept action, a page target, or an address of at
  // least 4 bytes that is not just "https://".
  bool valid() const;
};

// The dialog's body: (OK clicked, Cancel clicked).
std::pair<bool, bool> body(weft_ui::tk::Ui& ui, LinkDraft& draft, std::size_t page_count,
                           weft_ui::tk::Color32 hint);

// "Add link" or "Change link properties".
quarn_engine::edit::Edit edit_for(const LinkDraft& draft);

}  // namespace quarn_desktop::tools::link_ui
