#pragma once
// Exports of an open document to other kinds of file. The office export
// turns the chosen pages into layout pages (text blocks, pictures,
// sticky-note comments, background) and hands them to the writer of the
// chosen format; it returns the file's bytes and never writes a file.
//
// The namespace is `exports`: `export` is a keyword of the language.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_cos/object.hpp"

namespace quarn_engine::document {
class Document;
}

namespace quarn_engine::exports {

struct OfficeFormat {
  enum Value : std::uint8_t { Docx = 0, Odt = 1, Pptx = 2, Html = 3, HtmlSimple = 4, Rtf = 5, Markdown = 6 };
  Value value = Docx;

  constexpr OfficeFormat(Value v) : value(v) {}
  // docx, odt, pptx, html or htm, rtf, md or markdown, ASCII case ignored;
  // rich HTML for html and htm.
  static std::optional<OfficeFormat> from_extension(std::string_view extension);
  // The name a report gives the format: docx, odt, pptx, html, rtf or md.
  std::string_view name() const;
  bool operator==(const OfficeFormat&) const = default;
};

struct OfficeOptions {
  std::vector<std::size_t> pages;  // 0-based; empty: every page
  std::vector<quarn_cos::object::ObjRef> hide_layers;
  bool text = true;
  bool images = true;  // never for Markdown
  bool annotations = false;
  bool comments = false;
};

struct OfficeExport {
  std::vector<std::uint8_t> bytes;
  // 0-based, in page order: pages on which a limit left content out.
  std::vector<std::size_t> truncated_pages;
};

// What one whole export may hold of picture files.
inline constexpr std::uint64_t kPictureAllowance = 536'870'912;

class Exporter {
 public:
  explicit Exporter(const document::Document& document) : document_(document) {}

  // The chosen pages in the chosen format. Never fails: a page that went
  // past a limit is exported with what could be read and listed as
  // truncated; a document without a parsed structure exports no pages.
  OfficeExport office(OfficeFormat format, const OfficeOptions& options) const;

  // The 0-based pages a Print dialog range ("1-3, 6", page labels too)
  // selects, in the order written; the range parser's message otherwise.
  std::expected<std::vector<std::size_t>, std::string> pages_in(std::string_view range) const;

  // The title an export carries: the document's, or its file name without
  // every trailing ".pdf".
  std::string title() const;

 private:
  const document::Document& document_;
};

}  // namespace quarn_engine::exports
