#pragma once
// Building one new document out of several: each source's chosen pages are
// appended in turn, with one closed bookmark heading per source holding its
// own bookmarks, its attachments, and the print standard when every source
// declares the same one. Clashing form-field names are renamed on the way in
// unless the caller asks to keep them, and every rename is reported.

#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_organize/carry.hpp"
#include "quarn_organize/error.hpp"
#include "quarn_organize/import_copy.hpp"
#include "quarn_organize/import_pages.hpp"
#include "quarn_organize/pdfx.hpp"

namespace quarn_organize::import::combine {

// (old full name, new full name) of a renamed form field.
using Rename = std::pair<std::string, std::string>;

// The first source's print standard, with what carrying it needs later.
struct Standard {
  pdfx::PrintStandard print_standard;
  // A copy of the first source, kept only when its standard holds stored
  // output intents to copy from.
  std::optional<Document> source;
  // The first source's objects and their copies, so the carry reuses them.
  RefMap object_map;
};

struct CombineOutcome {
  Document document;
  std::vector<Rename> renames;
};

class Combiner {
 public:
  // An empty combiner over a new empty document.
  Combiner();

  // When true, incoming fields keep clashing names (fields of one name
  // become one field) and no renames are made.
  void set_keep_field_names(bool keep) { keep_field_names_ = keep; }

  // Appends `pages` of `source` (zero-based, in this order, repeats allowed;
  // none: every page). `name` titles the source's heading. An index past the
  // source's end is refused before anything changes. After any error the
  // combiner must be dropped.
  std::expected<void, OrganizeError> add(const std::string& name, const Document& source,
                                         const std::optional<std::vector<std::size_t>>& pages);

  // Carries the common print standard, merges equal resources, writes the
  // headings and attachments and hands the document over.
  std::expected<CombineOutcome, OrganizeError> finish_with_renames() &&;
  std::expected<Document, OrganizeError> finish() &&;

 private:
  Document combined_;
  // The combined document's pages, in order, as the page walk lists them.
  PageList pages_;
  std::vector<carry::Mark> marks_;
  std::vector<carry::AttachmentEntry> attachments_;
  std::vector<Rename> renames_;
  std::optional<Standard> standard_;
  bool same_standard_ = true;
  bool keep_field_names_ = false;
};

// A source borrowed for one call, with the pages to take from it (none:
// every page in order).
struct SelectedDocument {
  std::string name;
  std::reference_wrapper<const Document> document;
  std::optional<std::vector<std::size_t>> pages;
};

// Every page of every document, in order; `keep_field_names` as for the
// combiner.
std::expected<CombineOutcome, OrganizeError> combine_selected_with(
    const std::vector<SelectedDocument>& documents, bool keep_field_names);
std::expected<CombineOutcome, OrganizeError> combine_with(
    const std::vector<std::pair<std::string, Document>>& documents, bool keep_field_names);
// Clashing field names renamed, the renames dropped.
std::expected<Document, OrganizeError> combine(
    const std::vector<std::pair<std::string, Document>>& documents);

// One page selection of a grouped combine. Selections with equal
// `source_key` are one source, imported once; they must name the same
// document, and the first one's name and document are used.
struct CombineSource {
  std::string name;
  std::reference_wrapper<const Document> document;
  std::size_t source_key = 0;
  std::optional<std::vector<std::size_t>> pages;
};

// The selected pages in selection order, each distinct source imported once
// with all the pages asked of it, so what its selections share is copied
// once and its bookmarks, attachments and print standard come along once.
// Every selection is checked before anything is imported.
std::expected<CombineOutcome, OrganizeError> combine_grouped_with(
    const std::vector<CombineSource>& selections, bool keep_field_names);

}  // namespace quarn_organize::import::combine
