// New documents from nothing, from images and from text; staged files turned
// into PDF; and an open document's form data and comments in an exchange
// format. Every new document is written in full and reopened by write_new.

#include <algorithm>
#include <cctype>

#include "quarn_create/pages.hpp"
#include "document_access.hpp"
#include "quarn_create/text.hpp"
#include "quarn_engine/open.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_engine/sources.hpp"
#include "quarn_organize/organize.hpp"
#include "quarn_print/sheets.hpp"
#include "quarn_xfa/data_import.hpp"
#include "quarn_xfdf/comments.hpp"
#include "quarn_xfdf/data.hpp"
#include "quarn_xfdf/fdf.hpp"
#include "quarn_xfdf/xfdf.hpp"
#include "quarn_platform/ascii.hpp"

namespace quarn_engine::session {

namespace {

using convert::ConvertedSource;
using quarn_create::SourceKind;

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// The size is tested first because the subtraction after it would wrap round for a name shorter
// than the extension. Case does not matter: "Scan.PDF" passes.
bool ends_with_pdf(std::string_view name) {
  constexpr std::string_view kExt = ".pdf";
  return name.size() >= kExt.size() && quarn_platform::ascii::equal_fold(name.substr(name.size() - kExt.size()), kExt);
}

// The name up to its last full stop; the whole name when it has none.
std::string_view title_of(std::string_view name) {
  // "notes.v2.txt" gives "notes.v2", and ".txt" gives an empty title. The result views the
  // caller's string and must not outlive it.
  const auto dot = name.rfind('.');
  return dot == std::string_view::npos ? name : name.substr(0, dot);
}

// The object-layer document an export reads: a copy of the editor's, else
// the current bytes parsed again (a read-only document).
std::expected<quarn_cos::document::Document, EditError> object_document(const document::Document& doc) {
  // Returned by value in both cases, so the caller holds a document of its own and need not know
  // which way it came.
  if (DocumentAccess::editor(doc)) return DocumentAccess::editor(doc)->doc;
  auto parsed = quarn_cos::document::Document::open_as(doc.current_bytes(), open::kDecodeLimit);
  if (!parsed) return std::unexpected(EditError::write_failed(parsed.error().message()));
  return std::move(*parsed);
}

}  // namespace

// The page size and count are passed on unchecked; if they are refused, the reason comes back as a
// create error and nothing is written.
std::expected<SharedBytes, EditError> Session::create_blank(double width, double height, std::uint32_t count) const {
  auto made = quarn_create::blank(width, height, count);
  if (!made) return std::unexpected(EditError::create(made.error()));
  return write_new(*made);
}

// Page size and font size come from the shared conversion constants, so text typed in and text
// files turned into PDF by convert_to_pdf look alike.
std::expected<SharedBytes, EditError> Session::create_from_text(std::string_view title, std::string_view text) const {
  auto made = quarn_create::from_text(title, text, convert::kTextPageWidth, convert::kTextPageHeight,
                                      convert::kTextFontSize);
  if (!made) return std::unexpected(EditError::create(made.error()));
  return write_new(*made);
}

std::expected<SharedBytes, EditError> Session::create_from_images(const std::vector<convert::ImageInput>& images) const {
  return create_from_images_with_resolution(images, std::nullopt);
}

std::expected<SharedBytes, EditError> Session::create_from_images_with_resolution(
    const std::vector<convert::ImageInput>& images, std::optional<double> resolution) const {
  auto made = quarn_create::from_images_with_resolution(images, resolution);
  if (!made) return std::unexpected(EditError::create(made.error()));
  return write_new(*made);
}

// Finds out what the file is from its name and bytes, then passes a PDF through or builds a new
// one from an image or text. The kind is returned with the bytes, so the caller can tell which of
// these happened.
std::expected<ConvertedSource, EditError> Session::convert_to_pdf(std::string_view name,
                                                                  const SharedBytes& bytes) const {
  // The work sits in a lambda so that the guard below can run it as a whole and catch what the
  // parsers and decoders throw.
  auto run = [&]() -> std::expected<ConvertedSource, EditError> {
    const auto kind = quarn_create::source_kind(name, *bytes);
    if (!kind) {
      return std::unexpected(EditError::couldnt_use(
          std::string(name) + ": this file type can't be converted; use a PDF, an image or a .txt file"));
    }
    switch (*kind) {
      case SourceKind::Pdf: {
        // Parsed only to prove that it can be used; the bytes travel as given.
        if (auto parsed = sources::open_source_with(name, bytes); !parsed) return std::unexpected(parsed.error());
        return ConvertedSource{SourceKind::Pdf, bytes};
      }
      case SourceKind::Image: {
        // The image input takes bytes of its own, so the shared buffer is copied.
        auto written = create_from_images({{std::string(name), bytes->copy()}});
        if (!written) return std::unexpected(written.error());
        return ConvertedSource{SourceKind::Image, std::move(*written)};
      }
      case SourceKind::Text: {
        // The file name without its extension becomes the title, and the bytes are decoded to text
        // before layout.
        auto written = create_from_text(title_of(name), quarn_create::decode_text(*bytes));
        if (!written) return std::unexpected(written.error());
        return ConvertedSource{SourceKind::Text, std::move(*written)};
      }
    }
    // Reached only by a kind outside the cases above; without it the lambda could end without
    // returning a value.
    return std::unexpected(EditError::couldnt_use(std::string(name) + ": the file could not be read"));
  };
  // Two results are nested here: the outer one says whether the lambda ran to its end, the inner
  // one holds its own value or error. The last line hands on the inner one, so a precise message
  // such as the unsupported file type survives.
  auto guarded = doc_state::guard(run);
  // The guard has logged what it caught; the user is told only that the file could not be read.
  if (!guarded) return std::unexpected(EditError::couldnt_use(std::string(name) + ": the file could not be read"));
  return std::move(*guarded);
}

// Gives back a PDF's bytes without parsing them and converts the rest.
std::expected<SharedBytes, EditError> Session::as_pdf(std::string_view name, const SharedBytes& bytes) const {
  const auto kind = quarn_create::source_kind(name, *bytes);
  // Bytes of no known kind still pass if the name ends in .pdf, instead of being refused as a type
  // that can't be converted; whoever opens them next then reports what is wrong. A known kind
  // outweighs the name, so bytes recognised as an image are converted whatever the extension.
  if (kind == SourceKind::Pdf || (!kind && ends_with_pdf(name))) return bytes;
  auto converted = convert_to_pdf(name, bytes);
  if (!converted) return std::unexpected(converted.error());
  return std::move(converted->bytes);
}

// Opens the bytes as a PDF source for this one count and keeps nothing. Other file types have to
// go through as_pdf first.
std::expected<std::size_t, EditError> Session::page_count_of(std::string_view name, const SharedBytes& bytes) const {
  auto parsed = sources::open_source_with(name, bytes);
  if (!parsed) return std::unexpected(parsed.error());
  auto count = quarn_organize::page_count(*parsed);
  if (!count) return std::unexpected(EditError::organize(count.error()));
  return static_cast<std::size_t>(*count);
}

// Returns one flag for each page of the document, indexed by page number and not by position in
// the request: asking for page 2 of 4 gives four flags, of which only the third can be true. False
// also stands for a page that was not asked about. An unknown or unreadable document gives an
// empty vector, so check the size before indexing.
std::vector<bool> Session::print_text_up(DocId id, const std::vector<std::size_t>& pages) const {
  const auto* doc = get(id);
  if (doc == nullptr) return {};
  std::optional<quarn_cos::document::Document> parsed;
  if (!doc->editor_) {
    auto reread = quarn_cos::document::Document::open_as(doc->current_bytes_, open::kDecodeLimit);
    if (!reread) return {};
    parsed = std::move(*reread);
  }
  // A reference is enough because the pages are only read, which saves the copy that
  // object_document makes. It points into the editor or into the local above, which therefore has
  // to live until the end of the method.
  const auto& object = doc->editor_ ? doc->editor_->doc : *parsed;
  std::vector<bool> up(doc->info_.pages.size(), false);
  for (std::size_t page : pages) {
    // Page numbers past the end are ignored, and a repeated page already found to read up is not
    // examined again.
    if (page < up.size() && !up[page]) up[page] = quarn_print::sheets::text_reads_up(object, page);
  }
  return up;
}

// Picks the writer by format. The two include flags affect only XFDF and FDF; the other formats
// take no notice of them.
std::expected<std::vector<std::uint8_t>, EditError> Session::export_data(DocId id, quarn_xfdf::Format format,
                                                                         bool include_comments,
                                                                         bool include_fields) const {
  const auto* doc = get(id);
  if (doc == nullptr) return std::unexpected(EditError::no_such_document());
  auto object = object_document(*doc);
  if (!object) return std::unexpected(object.error());
  // The presence of the value is what counts: a form for which it holds false is an XFA form too.
  const bool has_xfa = doc->info_.xfa_dynamic.has_value();
  // Refused before the switch, since XDP would otherwise fall through to the general writer at the
  // end.
  if (format == quarn_xfdf::Format::Xdp && !has_xfa) return std::unexpected(EditError::failed(std::string(convert::kNotXfa)));

  auto run = [&]() -> std::expected<std::vector<std::uint8_t>, EditError> {
    switch (format) {
      case quarn_xfdf::Format::Xfdf:
        return bytes_of(quarn_xfdf::xfdf::export_xfdf(*object, include_comments, include_fields, doc->name_));
      case quarn_xfdf::Format::Fdf: {
        auto fdf = quarn_xfdf::fdf::export_fdf(*object, include_comments, include_fields, doc->name_);
        // A passed cap means no file could be written; the writer's sentence says which cap.
        if (!fdf) return std::unexpected(EditError::write_failed(fdf.error().message()));
        return std::move(*fdf);
      }
      case quarn_xfdf::Format::Xml:
      case quarn_xfdf::Format::Xdp:
        // An XFA form's data comes from the XFA layer. XML from a document without one breaks out
        // to the general writer, as CSV and text do.
        if (has_xfa) {
          auto data =
              quarn_xfa::data::import::export_data(*object, format == quarn_xfdf::Format::Xdp, doc->name_);
          if (!data) return std::unexpected(EditError::write_failed(data.error().message()));
          return bytes_of(*data);
        }
        break;
      case quarn_xfdf::Format::Csv:
      case quarn_xfdf::Format::Text:
        break;
    }
    return bytes_of(quarn_xfdf::export_data(*object, format));
  };
  // Whatever the writers throw becomes a write error here, while errors they return pass through
  // unchanged in the inner result.
  auto guarded = doc_state::guard(run);
  if (!guarded) return std::unexpected(EditError::write_failed(guarded.error()));
  return std::move(*guarded);
}

// Exports the chosen annotations as XFDF. A reference that matches no entry is passed over without
// an error, and one that stands on two pages is exported for both.
std::expected<std::string, EditError> Session::export_comments(
    DocId id, const std::vector<quarn_cos::object::ObjRef>& annotations) const {
  const auto* doc = get(id);
  if (doc == nullptr) return std::unexpected(EditError::no_such_document());
  auto object = object_document(*doc);
  if (!object) return std::unexpected(object.error());
  // The writer names annotations by position: every /Annots element that
  // refers to a chosen annotation is chosen.
  std::vector<std::pair<std::size_t, std::size_t>> chosen;
  for (const auto& entry : quarn_xfdf::xfdf::annots_with_replies::entries(*object)) {
    // An entry without a reference of its own can't be chosen, and the test comes first because
    // the search reads that reference.
    if (entry.own && std::ranges::find(annotations, *entry.own) != annotations.end()) {
      chosen.emplace_back(entry.page, entry.index);
    }
  }
  return quarn_xfdf::xfdf::export_xfdf_comments(*object, chosen, doc->name_);
}

}  // namespace quarn_engine::session
