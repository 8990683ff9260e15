#pragma once
// Page text extraction: the interpreter drives the text device over one
// page, replacement texts are finished across the page, and the glyphs are
// assembled into reading order.

#include <cstddef>
#include <expected>
#include <string>
#include <vector>

#include "quarn_render/raster.hpp"
#include "quarn_render/text.hpp"

namespace quarn_render::text {

struct ExtractFailure {
  std::string message;
  bool crashed = false;    // the interpreter failed unexpectedly
  bool cancelled = false;
};

// `notes`, when given, gets what was left out of the page (the sentences of
// RenderedPage::notes), and `cut` whether the walk stopped at the page's
// work budget. With `text_only`, the page is read for its plain
// text alone: ligature glyphs are spelled out rather than split, so their
// quads are not those of the letters.
std::expected<PageText, ExtractFailure> extract_page_filtered(raster::Interpreter& pages, std::size_t index,
                                                              const raster::InterpreterSettings& settings,
                                                              TextFilter filter,
                                                              std::vector<std::string>* notes = nullptr,
                                                              bool text_only = false, bool* cut = nullptr);

}  // namespace quarn_render::text
