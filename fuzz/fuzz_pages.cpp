// The readers of page content and document structure over arbitrary bytes:
// text lines and paragraphs, page images and objects, backgrounds,
// bookmarks, comments and links, form fields, measurements, hidden
// information, the space audit and the accessibility check. Whatever the
// file, each answers a result or an error and never crashes.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "quarn_a11y/alt.hpp"
#include "quarn_a11y/check.hpp"
#include "quarn_a11y/tags.hpp"
#include "quarn_annot/info.hpp"
#include "quarn_annot/links.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_edit/backdrop.hpp"
#include "quarn_edit/images.hpp"
#include "quarn_edit/objects.hpp"
#include "quarn_edit/text/blocks.hpp"
#include "quarn_edit/text/lines.hpp"
#include "quarn_forms/calc_order.hpp"
#include "quarn_forms/read.hpp"
#include "quarn_measure/measure.hpp"
#include "quarn_optimize/audit.hpp"
#include "quarn_organize/organize.hpp"
#include "quarn_organize/outline.hpp"
#include "quarn_organize/outline_io.hpp"
#include "quarn_redact/sanitize.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto bytes = std::make_shared<const quarn_cos::Contents>(data, data + size);
  auto opened = quarn_cos::document::Document::open_as(bytes, 64 << 20);
  if (!opened) return 0;
  const auto& doc = *opened;
  auto count = quarn_organize::page_count(doc);
  std::size_t pages = count ? std::min<std::size_t>(*count, 4) : 1;
  std::vector<std::size_t> all;
  for (std::size_t page = 0; page < pages; ++page) {
    all.push_back(page);
    (void)quarn_edit::text::lines::text_lines(doc, page);
    (void)quarn_edit::text::blocks::text_blocks(doc, page);
    (void)quarn_edit::images::page_images(doc, page);
    (void)quarn_edit::objects::editable_objects(doc, page);
    (void)quarn_measure::snap::geometry(doc, page);
  }
  (void)quarn_edit::backdrop::page_backdrops(doc, all);
  (void)quarn_organize::outline::list(doc, 8, 0, 200);
  (void)quarn_organize::outline_io::outline_tree(doc, {});
  (void)quarn_annot::info::summaries(doc);
  (void)quarn_annot::links::list(doc);
  if (auto fields = quarn_forms::read::enumerate(doc)) {
    (void)quarn_forms::calc_order::calculation_order(doc, fields->fields);
  }
  (void)quarn_measure::list(doc);
  (void)quarn_redact::sanitize::scan(doc);
  (void)quarn_optimize::audit::audit_space(doc, size);
  (void)quarn_a11y::check(doc, quarn_a11y::Options::defaults());
  (void)quarn_a11y::tags::tags(doc);
  (void)quarn_a11y::alt::figures(doc);
  return 0;
}
