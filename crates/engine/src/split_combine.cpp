// New documents cut from an open one (extracting, splitting) or joined from
// several files (combining). Each hands back the bytes of the new documents
// and leaves every open document as it was.

#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "quarn_engine/session.hpp"
#include "quarn_engine/sources.hpp"
#include "quarn_organize/combine.hpp"
#include "quarn_organize/extract.hpp"
#include "quarn_organize/import_walk.hpp"
#include "quarn_organize/import_fields.hpp"
#include "quarn_organize/organize.hpp"
#include "quarn_print/range.hpp"
#include "text_util.hpp"

namespace quarn_engine::session {

namespace {

namespace combine = quarn_organize::import::combine;

// The object-layer document of an open document that can be edited.
std::expected<const quarn_cos::document::Document*, EditError> editable(const Session& session, DocId id) {
  const auto* doc = session.get(id);
  if (!doc) return std::unexpected(EditError::no_such_document());
  if (!doc->editor) return std::unexpected(EditError::read_only(doc->read_only_reason.value_or("")));
  return &doc->editor->doc;
}

}  // namespace

std::expected<SharedBytes, EditError> Session::extract(DocId id, const std::vector<std::size_t>& pages) const {
  auto source = editable(*this, id);
  if (!source) return std::unexpected(source.error());
  auto extracted = combine::extract_pages(**source, pages);
  if (!extracted) return std::unexpected(EditError::organize(extracted.error()));
  return write_new(*extracted);
}

std::expected<std::vector<SplitPart>, EditError> Session::split(DocId id, const SplitRule& rule) const {
  auto source = editable(*this, id);
  if (!source) return std::unexpected(source.error());
  // One walk of the source serves every part.
  auto pages = quarn_organize::walk(**source);
  if (!pages) return std::unexpected(EditError::organize(pages.error()));
  std::vector<SplitPart> parts;
  for (const auto& range : combine::split_ranges(pages->size(), rule)) {
    std::vector<std::size_t> indices;
    for (auto page = range.start; page < range.end; ++page) indices.push_back(page);
    auto extracted = combine::extract_pages(**source, *pages, indices);
    if (!extracted) return std::unexpected(EditError::organize(extracted.error()));
    auto bytes = write_new(*extracted);
    if (!bytes) return std::unexpected(bytes.error());
    parts.push_back(SplitPart{range.start + 1, range.end, std::move(*bytes)});
  }
  return parts;
}

std::expected<SharedBytes, EditError> Session::combine(
    const std::vector<std::pair<std::string, SharedBytes>>& inputs) const {
  std::vector<std::pair<std::string, quarn_cos::document::Document>> documents;
  documents.reserve(inputs.size());
  for (const auto& [name, bytes] : inputs) {
    auto opened = sources::open_source_with(name, bytes);
    if (!opened) return std::unexpected(opened.error());
    documents.emplace_back(name, std::move(*opened));
  }
  auto combined = combine::combine(documents);
  if (!combined) return std::unexpected(EditError::organize(combined.error()));
  return write_new(*combined);
}

std::expected<std::pair<FieldRenames, SharedBytes>, EditError> Session::combine_unlocked_reporting(
    const std::vector<CombineInput>& inputs, bool merge_fields) const {
  std::vector<quarn_cos::document::Document> documents;
  documents.reserve(inputs.size());
  for (const auto& input : inputs) {
    auto opened = sources::open_source_with(input.name, input.bytes);
    if (!opened) return std::unexpected(opened.error());
    documents.push_back(std::move(*opened));
  }
  std::vector<combine::SelectedDocument> selected;
  selected.reserve(inputs.size());
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const auto& input = inputs[i];
    std::optional<std::vector<std::size_t>> pages;
    std::string range = input.pages ? detail::trim(*input.pages) : std::string();
    if (!range.empty()) {
      auto count = quarn_organize::page_count(documents[i]);
      if (!count) return std::unexpected(EditError::organize(count.error()));
      auto chosen = quarn_print::range::select_pages(*count, range, {}, quarn_print::range::Subset::All, false);
      if (!chosen) return std::unexpected(EditError::failed(fmt::format("{}: {}", input.name, chosen.error().message())));
      pages.emplace(chosen->begin(), chosen->end());
    }
    selected.push_back(combine::SelectedDocument{input.name, std::cref(documents[i]), std::move(pages)});
  }
  auto combined = combine::combine_selected_with(selected, merge_fields);
  if (!combined) return std::unexpected(EditError::organize(combined.error()));
  auto bytes = write_new(combined->document);
  if (!bytes) return std::unexpected(bytes.error());
  return std::pair(std::move(combined->renames), std::move(*bytes));
}

std::vector<FieldRenames> Session::combine_field_conflicts(const std::vector<CombineInput>& inputs) const {
  // An unreadable input is only left out of the plan here: the combine
  // itself is what reports it.
  std::vector<std::optional<quarn_cos::document::Document>> opened;
  opened.reserve(inputs.size());
  for (const auto& input : inputs) {
    auto doc = sources::open_source_with(input.name, input.bytes);
    opened.push_back(doc ? std::optional(std::move(*doc)) : std::nullopt);
  }
  std::vector<const quarn_cos::document::Document*> readable;
  for (const auto& doc : opened) {
    if (doc) readable.push_back(&*doc);
  }
  auto planned = quarn_organize::import::fields::combine_field_conflicts(readable);
  std::vector<FieldRenames> out(inputs.size());
  std::size_t next = 0;
  for (std::size_t i = 0; i < opened.size(); ++i) {
    if (!opened[i]) continue;
    if (next < planned.size()) out[i] = std::move(planned[next]);
    ++next;
  }
  return out;
}

}  // namespace quarn_engine::session
