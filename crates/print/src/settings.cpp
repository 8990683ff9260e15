/*
 * Supplies the fixed display texts of the print settings, the grid for several pages per sheet and
 * the media option for a paper. The enum switches return an empty view for a value outside their
 * cases, and the views point at string literals, so they stay valid. media_option builds on
 * cups_media, and both give nothing for an index past PAPERS.
 */
#include "quarn_print/settings.hpp"

#include <algorithm>
#include <cmath>

namespace quarn_print::settings {

std::string_view label(const SizeMode& mode) {
  switch (mode.kind) {
    case SizeMode::Kind::Fit: return "Fit";
    case SizeMode::Kind::Actual: return "Actual size";
    case SizeMode::Kind::Shrink: return "Shrink oversized pages";
    case SizeMode::Kind::Custom: return "Custom scale";
  }
  return {};
}

std::string_view label(PageOrder order) {
  switch (order) {
    case PageOrder::Horizontal: return "Horizontal";
    case PageOrder::HorizontalReversed: return "Horizontal reversed";
    case PageOrder::Vertical: return "Vertical";
    case PageOrder::VerticalReversed: return "Vertical reversed";
    case PageOrder::CutAndStack: return "Cut and stack";
  }
  return {};
}

std::string_view label(BookletSubset subset) {
  switch (subset) {
    case BookletSubset::Both: return "Both sides";
    case BookletSubset::Front: return "Front side only";
    case BookletSubset::Back: return "Back side only";
  }
  return {};
}

std::string_view label(Binding binding) { return binding == Binding::Left ? "Left" : "Right"; }

std::string_view label(Orientation orientation) {
  switch (orientation) {
    case Orientation::Auto: return "Auto portrait/landscape";
    case Orientation::Portrait: return "Portrait";
    case Orientation::Landscape: return "Landscape";
  }
  return {};
}

std::string_view label(Content content) {
  switch (content) {
    case Content::Document: return "Document";
    case Content::DocumentAndMarkups: return "Document and markups";
    case Content::DocumentAndStamps: return "Document and stamps";
    case Content::FormFieldsOnly: return "Form fields only";
  }
  return {};
}

// The fixed cases matter for 2 and 6, where the general rule would give 2 by 1 and 3 by 2 instead
// of 1 by 2 and 2 by 3. Other counts take the smallest square side as rows: for 12, the root 3
// grows to 4, and (12 + 3) / 4 gives 3 columns.
Layout Layout::multiple(std::uint32_t n) {
  Multiple m;
  m.per_sheet = std::max<std::uint32_t>(n, 1);
  switch (n) {
    case 2: m.landscape_rows = 1, m.landscape_columns = 2; break;
    case 4: m.landscape_rows = 2, m.landscape_columns = 2; break;
    case 6: m.landscape_rows = 2, m.landscape_columns = 3; break;
    case 9: m.landscape_rows = 3, m.landscape_columns = 3; break;
    case 16: m.landscape_rows = 4, m.landscape_columns = 4; break;
    default: {
      // The smallest r with r * r >= n, found in integers so that large n
      // does not round.
      std::uint64_t r = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(n)));
      while (r * r < n) ++r;
      while (r > 1 && (r - 1) * (r - 1) >= n) --r;
      // With n = 0 both loops leave r at 0, and the division below needs at least 1.
      r = std::max<std::uint64_t>(r, 1);
      m.landscape_rows = static_cast<std::uint32_t>(r);
      // Division rounded up, so that rows times columns holds all n pages: 5 gives 3 rows and 2
      // columns.
      m.landscape_columns = static_cast<std::uint32_t>(std::max<std::uint64_t>((n + r - 1) / r, 1));
    }
  }
  return Layout{m};
}

std::optional<std::string_view> cups_media(std::size_t paper) {
  if (paper >= PAPERS.size()) return std::nullopt;
  return PAPERS[paper].media;
}

std::optional<std::pair<std::string, std::string>> media_option(std::size_t paper) {
  const auto media = cups_media(paper);
  if (!media) return std::nullopt;
  return std::pair<std::string, std::string>{"media", std::string(*media)};
}

}  // namespace quarn_print::settings
