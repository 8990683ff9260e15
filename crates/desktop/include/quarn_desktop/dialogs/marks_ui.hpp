#pragma once
// The marks dialog: a header and footer, a watermark or a background added
// to (or updated on) a range of pages. One draft serves the three kinds for
// the whole run, so the texts and choices of the last use are offered again;
// OK turns it into the one edit of its kind.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_desktop/canvas/background_renders.hpp"
#include "quarn_desktop/prefs/values.hpp"
#include "quarn_edit/mark_settings.hpp"
#include "quarn_engine/doc_state.hpp"
#include "quarn_engine/edit.hpp"
#include "quarn_engine/pictures.hpp"
#include "quarn_engine/text_preview.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::dialogs::marks_ui {

using quarn_edit::marks::MarkKind;
using DocId = quarn_engine::doc_state::DocId;

enum class PageSubset : std::uint8_t { All, Even, Odd };

// Which pages receive the marks; `from` and `to` are one-based.
struct PageRange {
  bool all = true;
  std::uint32_t from = 1;
  std::uint32_t to = std::numeric_limits<std::uint32_t>::max();
  PageSubset subset = PageSubset::All;

  // The selected pages, ascending and zero-based; the subset applies to
  // "All pages" too.
  std::vector<std::size_t> pages(std::size_t page_count) const;
  // The row of controls: all pages or from .. to, and the subset.
  void ui(weft_ui::tk::Ui& ui, std::size_t page_count);
  bool operator==(const PageRange&) const = default;
};

// What one look at the backdrops found among the requested pages.
struct BackdropReport {
  std::vector<std::size_t> white_pages;    // pages painting their own white backdrop
  std::vector<std::size_t> picture_pages;  // pages a picture covers
  std::size_t unchecked = 0;               // requested pages not examined yet
  std::optional<std::string> failure;      // why the pages could not be examined
};

// The backdrop kinds of a document's pages, examined a batch at a time over
// successive frames and kept until the document changes.
struct BackdropCheck {
  static constexpr std::uint8_t kUnchecked = 255;
  static constexpr std::uint8_t kWhite = 0;
  static constexpr std::uint8_t kPicture = 1;
  static constexpr std::uint8_t kNeither = 2;
  static constexpr std::size_t kBatch = 24;

  bool ready = false;
  DocId document{};
  std::uint64_t changes = 0;
  std::vector<std::uint8_t> codes;  // one per page of the document
  std::optional<std::string> failure;

  // Reads the kinds of the listed pages (the document's own reader).
  using Reader = std::function<std::expected<std::vector<std::uint8_t>, std::string>(
      const std::vector<std::size_t>&)>;
  // Starts again for another document, change or page count; examines at
  // most one batch of the requested pages not examined yet, then reports on
  // all of them. A failed read is kept and reported, never taken for pages
  // without a backdrop.
  BackdropReport update(DocId doc, std::uint64_t doc_changes, std::size_t page_count, const Reader& read,
                        const std::vector<std::size_t>& requested);
  // The page's code for that document state; none when it holds none.
  std::optional<std::uint8_t> code(DocId doc, std::uint64_t doc_changes, std::size_t page) const;
};

// The macros the insert row offers, in their drop-down order.
inline constexpr std::array<std::string_view, 5> kNumberMacros{"<<1>>", "<<1 of n>>", "<<1/n>>", "<<Page 1>>",
                                                               "<<Page 1 of n>>"};
inline constexpr std::array<std::string_view, 11> kDateMacros{
    "<<m/d/yyyy>>", "<<mm/dd/yyyy>>", "<<d/m/yyyy>>", "<<yyyy-mm-dd>>", "<<m/d/yy>>",  "<<mmmm d, yyyy>>",
    "<<yyyy/mm/dd>>", "<<yyyy/m/d>>", "<<dd.mm.yyyy>>", "<<d.m.yyyy>>", "<<dd.mm.yy>>"};
// The right footer band's text that Bates numbering starts with.
inline constexpr std::string_view kBatesMacro = "<<Bates Number#6#1##>>";

struct MarksDraft {
  quarn_edit::marks::HeaderFooter header_footer;
  quarn_edit::marks::Watermark watermark;
  std::array<double, 3> background_colour{1.0, 0.95, 0.7};
  double background_opacity = 1.0;
  double background_scale = 1.0;
  bool replace_backdrops = true;
  bool from_file = false;
  std::optional<quarn_engine::pictures::MarkFile> file;  // shared by watermark and background
  std::uint32_t file_page = 1;                           // one-based, when the file is a PDF
  bool fit_to_page = true;
  std::size_t insert_band = 1;
  std::size_t number_format = 0;
  std::size_t date_format = 0;
  PageRange range;
  std::optional<std::size_t> preview_page;
  bool update = false;
  BackdropCheck backdrop_check;

  // The band by index: header left, centre, right, then footer left, centre, right.
  std::string& band(std::size_t index);
  // Appends the macro to the end of the insert band, whatever the caret.
  void insert(std::string_view macro);
  // The draft as the Bates numbering command leaves it.
  void prepare_bates();
};

// "Page {pages} …" for one page, else the plural text, with the pages as
// ranges ("2-4, 9"), at most eight of them and then "…".
std::string pages_phrase(const std::vector<std::size_t>& pages, std::string_view singular,
                         std::string_view plural);

// The first character the chosen font can't draw: for a header and footer,
// and for a watermark made of text.
std::optional<char32_t> first_undrawable(const MarksDraft& draft, MarkKind kind);
// Whether OK may be pressed: something to draw, every character drawable,
// and at least one page.
bool can_confirm(const MarksDraft& draft, MarkKind kind, std::size_t page_count);
// The edit OK hands on for the document's page count.
quarn_engine::edit::Edit edit_for(const MarksDraft& draft, MarkKind kind, std::size_t page_count);

// The preview's page drawn without the marks of the kind being updated, on a
// one-worker render pool over a copy of the document without them.
struct UnmarkedPage {
  struct Key {
    DocId doc{};
    std::uint64_t changes = 0;
    MarkKind kind = MarkKind::HeaderFooter;
    bool operator==(const Key&) const = default;
  };
  std::optional<Key> key;
  std::optional<quarn_engine::text_preview::UnmarkedPages> copy;
  canvas::background::PreviewRender render{"marks-preview-unmarked"};
  std::optional<std::size_t> page;  // the page the render is for
  std::optional<std::string> failure;
};

// What the body shows of the document.
struct BodyInput {
  DocId doc{};
  std::uint64_t changes = 0;
  std::size_t page_count = 0;
  // The page shown on the canvas: the preview's page until one is chosen.
  std::size_t current_page = 0;
  // The size of a page in points (612 × 792 for a page that isn't there).
  std::function<std::array<float, 2>(std::size_t)> page_size;
  // The page's picture: its thumbnail when adding, the page without the
  // marks when updating; none while neither is ready.
  std::function<std::optional<weft_ui::tk::TextureId>(std::size_t)> picture;
  BackdropCheck::Reader backdrops;
  prefs::Unit unit = prefs::Unit::Millimetres;
};

struct BodyResult {
  bool confirm = false;
  bool cancel = false;
  bool browse = false;  // "Browse…" was pressed
  std::optional<std::size_t> preview_page;  // the page the preview showed
};

// The title, the kind's section, the page range, the preview and the
// buttons.
BodyResult body(weft_ui::tk::Ui& ui, MarksDraft& draft, MarkKind kind, const BodyInput& input);

// The two file rows of a watermark or background; true when "Browse…" was
// pressed.
bool file_source(weft_ui::tk::Ui& ui, MarksDraft& draft, MarkKind kind);

}  // namespace quarn_desktop::dialogs::marks_ui
