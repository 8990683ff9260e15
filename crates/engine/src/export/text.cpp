// The text export of a snapshot's pages, read through the document's page
// text: one reading of each page for the export and every other reader.
#include <fmt/format.h>

#include <algorithm>

#include "quarn_engine/export.hpp"
#include "quarn_platform/utf8.hpp"
#include "quarn_platform/white_space.hpp"

namespace quarn_engine::exports {

namespace {

page_text::Reader reader_of(const ExportSource& source) {
  if (source.text) return *source.text;
  // A snapshot made without its document reads the text for itself.
  return page_text::Store{}.reader(source.bytes, source.config, source.sizes.size());
}

std::string does_not_exist(std::size_t page) { return fmt::format("page {} does not exist", page + 1); }

// A page's reading as the export tells it: the reader's failure after the
// page's number, "no text layer" for a page it got nothing from.
std::expected<page_text::Text, std::string> told(std::size_t page, page_text::Result read) {
  if (read) return std::move(*read);
  if (read.error() == page_text::kNotRead) return std::unexpected(fmt::format("page {}: no text layer", page + 1));
  return std::unexpected(fmt::format("page {}: {}", page + 1, read.error()));
}

}  // namespace

std::expected<std::string, std::string> Exporter::text(std::size_t page, const page_text::Flag& stop) const {
  if (page >= source_.sizes.size()) return std::unexpected(does_not_exist(page));
  auto read = told(page, std::move(reader_of(source_).read({page}, stop).front()));
  if (!read) return std::unexpected(std::move(read.error()));
  return (*read)->text_of(0, (*read)->glyphs.size());
}

std::expected<std::string, std::string> Exporter::text_of(std::span<const std::size_t> pages,
                                                          const page_text::Flag& stop,
                                                          ReadInPart* read_in_part) const {
  // Only the pages before the first one beyond the document are read: that
  // one fails the call unless a page before it does.
  const auto beyond = std::find_if(pages.begin(), pages.end(),
                                   [&](std::size_t page) { return page >= source_.sizes.size(); });
  const std::vector<std::size_t> wanted(pages.begin(), beyond);
  std::vector<page_text::Result> texts;
  if (!wanted.empty()) texts = reader_of(source_).read(wanted, stop);
  std::string out;
  ReadInPart partial;
  for (std::size_t k = 0; k < wanted.size(); ++k) {
    auto read = told(wanted[k], std::move(texts[k]));
    if (!read) return std::unexpected(std::move(read.error()));
    const auto& page = **read;
    if (!page.notes.empty()) partial.emplace_back(wanted[k], page.notes);
    std::string body = page.text_of(0, page.glyphs.size());
    // Trailing white space in the Unicode sense (no-break and ideographic
    // spaces too) ends no page.
    while (!body.empty()) {
      const auto last = quarn_platform::utf8::decode_before(body, body.size());
      if (!quarn_platform::utf8::is_white_space(last.cp)) break;
      body.resize(body.size() - last.len);
    }
    if (k > 0) out += '\f';
    out += body;
    out += '\n';
  }
  if (beyond != pages.end()) return std::unexpected(does_not_exist(*beyond));
  if (read_in_part) *read_in_part = std::move(partial);
  return out;
}

}  // namespace quarn_engine::exports
