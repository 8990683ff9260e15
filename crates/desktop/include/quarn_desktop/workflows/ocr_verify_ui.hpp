#pragma once
// The OCR Verify screen: the pages table on the left, the toolbar, the
// figures, the page image with its words coloured by confidence and the
// legend in the middle, the recognised text and the word inspector on the
// right. Drawing only reads the review, but for the start of a region drag
// on the page image; what the user asks for is gathered in `VerifyActions`
// and carried out by the application after the frame
// (workflows/ocr_verify/verify.cpp).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quarn_desktop/workflows/ocr_ui.hpp"
#include "quarn_desktop/workflows/ocr_verify.hpp"
#include "quarn_render/inspect/model.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::workflows::ocr_verify {

// The page image of the source pane, drawn again only when the page shown
// changes.
struct Preview {
  weft_ui::tk::TextureId texture{};
  DocId doc{};
  std::uint64_t page = 0;
  float scale = 0;  // texture pixels per point of the displayed page
  std::uint32_t width = 0, height = 0;
};

// What one frame of the screen asks for, in the order it is carried out.
struct VerifyActions {
  bool exit = false;
  std::optional<std::uint64_t> select_page;
  std::optional<WordKey> select_word;
  bool toggle_page_verified = false;
  bool next_uncertain = false;
  bool previous_uncertain = false;
  bool undo = false;
  std::optional<std::string> correction;
  std::optional<bool> set_removed;
  std::optional<bool> set_word_verified;
  bool add_to_dictionary = false;
  bool accept_page = false;
  bool reject_page = false;
  bool accept = false;
  bool reject = false;
  bool cycle_focus = false;
  bool run = false;
  bool cancel_run = false;
  bool reread_page = false;
  bool reread_region = false;
  bool cancel_reread = false;
  // A drag on the page image large enough to mark a region for a re-read.
  std::optional<Region> region;
};

// The confidence classes of the legend and the word boxes.
enum class Band : std::uint8_t { High, Medium, Low };
std::optional<Band> band_of(std::optional<float> confidence);

// What the screen reads besides the review.
struct ScreenView {
  const OcrVerify& review;
  const std::optional<Preview>& preview;
  // The geometry of the document's pages, empty when it is not open.
  const std::vector<quarn_render::inspect::model::PageInfo>* pages = nullptr;
  // The review's `drag_start`, which the page image's pane keeps while a
  // drag lasts; without it the pane marks no region.
  std::optional<weft_ui::tk::Vec2>* drag_start = nullptr;
};

// One frame of the whole screen; `edit_text` is the correction field's
// contents and `draft` the shared recognition choices (the output mode).
VerifyActions show(weft_ui::tk::Ui& ui, const ScreenView& view, std::string& edit_text, ocr_ui::OcrDraft& draft);

// The pixels of the page image (`image_w` × `image_h`, `scale` pixels per
// point of the displayed page) the inspector enlarges for `word`: the word's
// box widened by half its width on each side and 0.6 of its height above
// and below (8 pixels at least each way), cut to the image; x0, y0, x1, y1.
// None when less than a pixel is left.
std::optional<std::array<float, 4>> word_crop(const quarn_render::inspect::model::PageInfo& info, float scale,
                                              std::uint32_t image_w, std::uint32_t image_h,
                                              const quarn_ocr::PlacedWord& word);

// Whether `p` lies inside the quadrilateral of a word's corners on screen,
// whichever way they wind: a word drawn mirrored or turned over winds the
// other way and must still take a click.
bool quad_contains(const std::array<weft_ui::tk::Vec2, 4>& q, weft_ui::tk::Vec2 p);

// "Page 3 · verified · 120".
std::string page_row(const OcrPage& page, bool verified);

}  // namespace quarn_desktop::workflows::ocr_verify
