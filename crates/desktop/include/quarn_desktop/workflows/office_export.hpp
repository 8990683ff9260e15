#pragma once
// Exporting the active document to Word, OpenDocument, PowerPoint, HTML or
// RTF from the File menu: the draft the Export dialog edits, the dialog's
// body, and the pure pieces the run is made of. The run itself is the
// dialog part's (workflows/office_export_dialog.hpp): it converts at once on
// the UI thread, then asks where to save the file.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_cos/object.hpp"
#include "quarn_engine/doc_state.hpp"
#include "quarn_engine/export.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_engine::document {
class Document;
}

namespace quarn_desktop::workflows::export_ui {

using quarn_engine::exports::OfficeFormat;

struct OfficeLayer {
  std::string name;
  quarn_cos::object::ObjRef ref;
  bool shown = true;
};

// Made by one of the export commands and used up when the dialog is
// confirmed.
struct OfficeExportDraft {
  quarn_engine::doc_state::DocId document;
  OfficeFormat format = OfficeFormat::Docx;
  bool all_pages = true;
  std::string pages;  // typed range, as in the Print dialog (labels too)
  bool text = true;
  bool images = true;
  bool annotations = true;  // stamps and signatures as pictures
  bool comments = true;     // sticky notes as the file's own comments
  std::vector<OfficeLayer> layers;
};

// A new draft for the document: every page, everything kept, its layers as
// the document shows them.
OfficeExportDraft office_draft(quarn_engine::doc_state::DocId id, const quarn_engine::document::Document& doc,
                               OfficeFormat format);

// The file extension, its filter name ("DOCX") and the dialog's heading.
std::string office_extension(OfficeFormat format);
std::string office_filter_name(OfficeFormat format);
std::string_view office_heading(OfficeFormat format);

// The zero-based pages the draft takes, or the range parser's sentence in
// the UI language.
std::expected<std::vector<std::size_t>, std::string> office_pages(const OfficeExportDraft& draft,
                                                                  const quarn_engine::document::Document& doc);
// What the engine is handed: the pages, the four keep flags and the layers
// switched off.
quarn_engine::exports::OfficeOptions office_options(const OfficeExportDraft& draft, std::vector<std::size_t> pages);

// The counts the keep boxes show: stamps and signature marks; sticky notes
// that start a thread and say something.
std::size_t stamp_count(const quarn_engine::document::Document& doc);
std::size_t text_comment_count(const quarn_engine::document::Document& doc);

struct OfficeBodyResult {
  bool export_ = false;
  bool cancel = false;
};
// One frame of the dialog's body over the draft's document.
OfficeBodyResult office_body(weft_ui::tk::Ui& ui, OfficeExportDraft& draft, const quarn_engine::document::Document& doc,
                             float text_size);

}  // namespace quarn_desktop::workflows::export_ui
