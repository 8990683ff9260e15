/*
 * Writes header and footer text onto the listed pages and can shrink the page content to make room
 * for it. Settings, number ranges and pages are checked and the shrink matrices worked out before
 * old marks are removed or new ones written. Each page then gets one tagged content stream holding
 * the text of its six bands, followed by the shrink matrix when one was asked for. The public
 * entry point runs all this on a clone and hands the clone over only on success.
 */
#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "apply_detail.hpp"
#include "quarn_edit/apply.hpp"
#include "quarn_edit/marks.hpp"
#include "quarn_edit/place.hpp"
#include "quarn_geom/matrix.hpp"
#include "quarn_model/page_tree.hpp"

namespace quarn_edit::apply {

using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::ObjectPtr;
using detail::Done;

namespace {

// Page numbers are cast to 32 bits before expansion, so the last one must fit.
constexpr std::uint64_t kMaxPage = 4294967295u;
constexpr std::uint64_t kMaxBates = std::numeric_limits<std::uint64_t>::max();

// The first number of the Bates sequence: field 2 of the first Bates macro
// in band order; 1 when there is none or it can't be read.
std::uint64_t bates_start(const marks::HeaderFooter& settings) {
  // A band without the macro, or with one that is never closed, is passed over and the next band
  // is tried. Once a closed macro is found it alone decides the result: a missing or malformed
  // start gives 1 and later bands aren't looked at.
  for (const std::string* band : settings.band_texts()) {
    const std::size_t open = band->find("<<Bates Number");
    if (open == std::string::npos) continue;
    const std::size_t close = band->find(">>", open + 2);
    if (close == std::string::npos) continue;
    const std::string_view inner = std::string_view(*band).substr(open + 2, close - open - 2);
    std::vector<std::string_view> fields;
    std::size_t from = 0;
    while (true) {
      const std::size_t at = inner.find('#', from);
      fields.push_back(inner.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
      if (at == std::string_view::npos) break;
      from = at + 1;
    }
    // "<<Bates Number#6#100>>" splits into "Bates Number", "6" and "100", so the start is 100.
    // With fewer than three fields no start was given.
    if (fields.size() < 3) return 1;
    std::string_view f = fields[2];
    if (!f.empty() && f.front() == '+') f.remove_prefix(1);
    if (f.empty()) return 1;
    std::uint64_t v = 0;
    for (char c : f) {
      if (c < '0' || c > '9') return 1;
      const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
      // Tested before multiplying, because an unsigned overflow would wrap silently to a small
      // number.
      if (v > (kMaxBates - digit) / 10) return 1;
      v = v * 10 + digit;
    }
    return v;
  }
  return 1;
}

// The width table has four rows for each family, the upright regular face first, so Times starts
// at row 4.
std::size_t font_row(added::types::Family family) { return 4 * static_cast<std::size_t>(family); }

std::pair<std::string_view, std::string_view> family_font(added::types::Family family) {
  return place::kStandardFonts[std::min<std::size_t>(static_cast<std::size_t>(family), 2)];
}

bool blank(const std::string& text) { return marks::trimmed(text).empty(); }

// The transformation that shrinks the page's own content into the room
// between header and footer, in the page's own coordinates.
std::expected<quarn_geom::Matrix, EditError> shrinking(const Document& document, const quarn_model::Page& page,
                                                       const marks::HeaderFooter& settings) {
  // On a page 600 by 800 with bands of 100 and 60 the room is 640 and the scale 0.8. The content
  // becomes 480 wide and is moved right by 60 to centre it and up by 60 to clear the footer; its
  // top lands at 700, just under the header.
  const auto [w, h] = page.display_size(document);
  const auto [header, footer] = settings.bands();
  const double room = h - header - footer;
  if (!(std::isfinite(w) && w > 0) || !std::isfinite(room) || room < 1)
    return std::unexpected(EditError("the header and footer margins leave no room for the page content to shrink into"));
  const auto v = page.view_matrix(document);
  // The negated isfinite test comes first because a NaN determinant would pass the comparison that
  // follows it.
  const double det = v.a * v.d - v.b * v.c;
  if (!std::isfinite(det) || std::fabs(det) <= 1e-12)
    return std::unexpected(EditError("the page can't be shrunk: its view matrix is degenerate"));
  // The inverse of the view matrix, worked out here so that only the
  // determinant decides whether it exists.
  const quarn_geom::Matrix inverse{v.d / det,  -v.b / det, -v.c / det, v.a / det, (v.c * v.f - v.d * v.e) / det,
                                   (v.b * v.e - v.a * v.f) / det};
  const double s = room / h;
  const quarn_geom::Matrix shrink{s, 0, 0, s, (w - w * s) * 0.5, footer};
  // Applied left to right: page space to display space, shrink there, then back to page space.
  // Shrinking in display space keeps header and footer at the visible top and bottom of a rotated
  // page.
  return inverse.then(shrink).then(v);
}

}  // namespace

Done add_header_footer_in_place(Document& document, std::span<const std::size_t> pages,
                                const marks::HeaderFooter& settings, bool replace, const marks::Date& date) {
  auto all = detail::checked_pages(document, pages);
  if (!all) return std::unexpected(all.error());
  const auto bands = settings.band_texts();
  if (std::all_of(bands.begin(), bands.end(), [](const std::string* b) { return blank(*b); }))
    return std::unexpected(EditError("type the header or footer text first"));
  if (auto c = settings.first_undrawable()) return std::unexpected(place::undrawable(*c));
  const auto& m = settings.margins;
  if (!std::isfinite(settings.font_size) || !(settings.font_size > 0) || settings.font_size > 200 ||
      std::any_of(m.begin(), m.end(), [](double v) { return !std::isfinite(v) || v < 0; }))
    return std::unexpected(EditError("invalid font size or margins"));
  // Numbers run over the listed pages, so the last one is the start plus count - 1: a start of 10
  // on 3 pages ends at 12. An empty list must not make the subtraction wrap.
  const std::uint64_t count = pages.size();
  const std::uint64_t extra = count == 0 ? 0 : count - 1;
  if (settings.start_number + extra > kMaxPage)
    return std::unexpected(EditError(fmt::format(
        "the header start number {} leaves no room for {} pages (page numbers stop at {})", settings.start_number,
        count, kMaxPage)));
  const std::uint64_t bates = bates_start(settings);
  // Compared by subtraction, since bates + extra could itself overflow 64 bits.
  if (bates > kMaxBates - extra)
    return std::unexpected(EditError(fmt::format(
        "the Bates start number {} leaves no room for {} pages (Bates numbers stop at {})", bates, count, kMaxBates)));
  // Worked out for all pages up front, so a page without room is refused before any mark is
  // removed or written. Entries stay empty when shrinking is off.
  std::vector<std::optional<quarn_geom::Matrix>> shrinks(pages.size());
  if (settings.shrink) {
    for (std::size_t i = 0; i < pages.size(); ++i) {
      auto matrix = shrinking(document, (*all)[pages[i]], settings);
      if (!matrix) return std::unexpected(matrix.error());
      shrinks[i] = *matrix;
    }
  }
  // What each page's check read is handed to its placing, so the content
  // is parsed once; removing earlier marks rewrites it, so then it is read
  // again.
  std::vector<std::optional<place::Checked>> read(replace ? 0 : pages.size());
  for (std::size_t i = 0; i < pages.size(); ++i)
    if (auto checked = place::check_on_top(document, (*all)[pages[i]].id, replace ? nullptr : &read[i]); !checked)
      return std::unexpected(checked.error());
  // Has to come before the placing loop, or the new marks would be removed along with the old
  // ones.
  if (replace)
    if (auto removed = remove_marks(document, pages, marks::MarkKind::HeaderFooter); !removed)
      return std::unexpected(removed.error());

  const auto [preferred, base_font] = family_font(settings.font);
  const std::size_t row = font_row(settings.font);
  const double size = settings.font_size;
  const std::uint64_t page_count = all->size();
  for (std::size_t p = 0; p < pages.size(); ++p) {
    const quarn_model::Page& record = (*all)[pages[p]];
    // Must come before the fonts are read and added: a Resources entry created on the page itself
    // would otherwise hide the inherited one.
    detail::own_resources(document, record);
    const auto [w, h] = record.display_size(document);
    ObjectPtr page_object = document.get(record.id);
    const Dict* page_dict = page_object->dict_or_stream_dict();
    const Dict fonts = place::page_fonts(document, page_dict ? *page_dict : record.dict);
    page_object.reset();
    // The preferred name may already stand for another font on this page, so the name is settled
    // per page and the text below must use this result.
    const std::string font = place::free_font_name(document, fonts, preferred, base_font);

    std::string text = fmt::format("BT\n/{} {} Tf\n{}\n", font, marks::n(size), marks::rgb(settings.color));
    std::string bars;
    // Bands 0 to 2 are the header's left, centre and right, bands 3 to 5 the footer's in the same
    // order. Thus b % 3 picks the horizontal place and b < 3 the edge.
    for (std::size_t b = 0; b < 6; ++b) {
      if (blank(*bands[b])) continue;
      // Numbering follows the position in the list, not the page's place in the document: with a
      // start of 5 the third listed page gets 7. The Bates number advances in the same step.
      const std::string expanded =
          marks::expand(*bands[b], static_cast<std::uint32_t>(settings.start_number + p), page_count, bates + p, date);
      const auto lines = detail::lines_of(expanded);
      const double n = static_cast<double>(lines.size());
      for (std::size_t i = 0; i < lines.size(); ++i) {
        const double width = detail::width_em(lines[i], row) * size;
        const double x = b % 3 == 0 ? m[2] : b % 3 == 1 ? (w - width) * 0.5 : w - m[3] - width;
        // Header lines run down from the top margin and footer lines are stacked so that the last
        // one rests on the bottom margin. At size 10, height 800 and margins of 36, two header
        // lines have baselines at 756 and 744, two footer lines at 48 and 36.
        const double y = b < 3 ? h - m[0] - 0.8 * size - static_cast<double>(i) * 1.2 * size
                               : m[1] + (n - 1 - static_cast<double>(i)) * 1.2 * size;
        text += place::text_op(x, y, lines[i]);
        // Underlines are collected apart and written after ET, because PDF doesn't allow path
        // operators inside a text object. Their thickness is 6% of the font size but at least 0.4,
        // so small text keeps a visible line.
        if (settings.underline)
          bars += fmt::format("{} {} {} {} re f\n", marks::n(x), marks::n(y - 0.15 * size), marks::n(width),
                              marks::n(std::max(0.06 * size, 0.4)));
      }
    }
    text += "ET\n";
    if (!bars.empty()) text += marks::rgb(settings.color) + "\n" + bars;
    const std::string content = place::begin(place::kHeaderFooter, "Header", detail::view_of(document, record)) +
                                text + "EMC\nQ\n";
    // When the chosen name is already among the page's fonts nothing needs adding.
    if (!fonts.contains(font))
      if (auto added = place::add_page_resources(document, record.id, false, 1,
                                                 {{font, std::string(base_font)}});
          !added)
        return std::unexpected(added.error());
    // The list is empty when old marks were replaced, so the placing gets null and nothing read
    // before the removal is reused.
    const place::Checked* checked = p < read.size() && read[p] ? &*read[p] : nullptr;
    if (auto placed = place::place_tagged(document, record.id, "HeaderFooter", content, false, checked); !placed)
      return std::unexpected(placed.error());
    // Written only after the mark is placed, and inside the wrapper, so that the matrix acts on
    // the wrapped page content and not on the header and footer.
    if (const auto& matrix = shrinks[p]) {
      const std::string cm = fmt::format("{} {} {} {} {} {} cm\n", marks::matrix_number(matrix->a),
                                         marks::matrix_number(matrix->b), marks::matrix_number(matrix->c),
                                         marks::matrix_number(matrix->d), marks::matrix_number(matrix->e),
                                         marks::matrix_number(matrix->f));
      if (auto inside = place::place_inside_wrapper(document, record.id, cm); !inside)
        return std::unexpected(inside.error());
    }
  }
  return {};
}

Done add_header_footer(Document& document, std::span<const std::size_t> pages, const marks::HeaderFooter& settings,
                       bool replace, const marks::Date& date) {
  // The in-place version can fail after some pages are already written. Working on a clone leaves
  // the caller's document as it was in that case.
  Document copy = document.clone();
  if (auto done = add_header_footer_in_place(copy, pages, settings, replace, date); !done) return done;
  document = std::move(copy);
  return {};
}

}  // namespace quarn_edit::apply
