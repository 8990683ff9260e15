#include "quarn_organize/combine.hpp"
#include "quarn_organize/import_fields.hpp"

#include <unordered_map>

#include "quarn_organize/dedup.hpp"
#include "quarn_organize/import_pages.hpp"
#include "quarn_organize/import_walk.hpp"
#include "quarn_organize/page_index.hpp"
#include "quarn_organize/organize.hpp"

namespace quarn_organize::import::combine {

using quarn_cos::object::Dict;

namespace {

// The pages to take: the given indices, each checked against the source's
// count in list order, or every page in order.
std::expected<std::vector<std::size_t>, OrganizeError> selection(
    std::size_t count, const std::optional<std::vector<std::size_t>>& pages) {
  if (pages) {
    if (auto checked = check_page_indices(*pages, count); !checked) return std::unexpected(checked.error());
    return *pages;
  }
  std::vector<std::size_t> all(count);
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  return all;
}

// What a combine gathers from its sources until it finishes.
struct Gathered {
  std::vector<carry::Mark> marks;
  std::vector<carry::AttachmentEntry> attachments;
  std::vector<Rename> renames;
  bool same_standard = true;
};

// Takes in the outcome of importing one source: its renames, a heading at
// its first new page (none when no page came in) and its attachments.
std::expected<void, OrganizeError> gather(Document& combined, const Document& source, const std::string& name,
                                          const ImportOutcome& outcome, std::vector<carry::Mark>& marks,
                                          std::vector<carry::AttachmentEntry>& attachments,
                                          std::vector<Rename>& renames) {
  renames.insert(renames.end(), outcome.renames.begin(), outcome.renames.end());
  if (!outcome.pages.empty())
    marks.push_back({name, carry::source_outline(source, outcome.page_map), outcome.pages.front()});
  return carry::collect_attachments(combined, source, attachments);
}

// The finishing steps every combine shares. `source` and `map` belong to the
// first source; the standard is carried only when all sources agreed on it.
std::expected<void, OrganizeError> finish_document(Document& combined, Gathered& gathered,
                                                   const pdfx::PrintStandard* standard,
                                                   const Document* source, const RefMap& map) {
  if (standard && gathered.same_standard) {
    if (auto carried = pdfx::carry(combined, source, *standard, map); !carried) return carried;
  }
  // The bookmarks and attachments are written before equal resources are
  // merged: a file specification the name tree holds as a direct value is
  // no object of the document until the tree is written, so a merge before
  // would leave it pointing at a freed copy of an attachment whose bytes
  // another source shares.
  if (auto written = carry::add_outline(combined, gathered.marks); !written) return written;
  if (auto written = carry::set_attachments(combined, std::move(gathered.attachments)); !written) return written;
  // Equal resources are merged once over the whole result rather than once
  // per source, so that what several sources share ends up stored once.
  std::vector<ObjRef> everything;
  for (std::uint32_t num : combined.object_numbers())
    everything.push_back(ObjRef{num, combined.generation(num)});
  dedupe::dedupe_resources(combined, everything, false);
  return {};
}

}  // namespace

Combiner::Combiner() : combined_(Document::new_empty()) {}

std::expected<void, OrganizeError> Combiner::add(const std::string& name, const Document& source,
                                                 const std::optional<std::vector<std::size_t>>& pages) {
  auto source_pages = walk(source);
  if (!source_pages) return std::unexpected(source_pages.error());
  auto indices = selection(source_pages->size(), pages);
  if (!indices) return std::unexpected(indices.error());
  // The combiner is the only writer of its document, so it keeps the page
  // list itself instead of walking a longer and longer tree for every source.
  auto outcome =
      import_pages_listed(combined_, pages_, source, *source_pages, *indices, pages_.size(), keep_field_names_);
  if (!outcome) return std::unexpected(outcome.error());

  if (auto taken = gather(combined_, source, name, *outcome, marks_, attachments_, renames_); !taken)
    return taken;

  auto standard = pdfx::PrintStandard::of(source);
  if (!standard_) {
    std::optional<Document> kept;
    // The copy is needed only to copy the stored output intents from later.
    if (standard.output_intents) kept = source.clone();
    standard_ = Standard{std::move(standard), std::move(kept), std::move(outcome->object_map)};
  } else if (same_standard_ && !standard_->print_standard.same_as(standard)) {
    same_standard_ = false;
  }
  return {};
}

std::expected<CombineOutcome, OrganizeError> Combiner::finish_with_renames() && {
  Gathered gathered{std::move(marks_), std::move(attachments_), std::move(renames_), same_standard_};
  const pdfx::PrintStandard* standard = standard_ ? &standard_->print_standard : nullptr;
  const Document* source = standard_ && standard_->source ? &*standard_->source : nullptr;
  static const RefMap kNoMap;
  const RefMap& map = standard_ ? standard_->object_map : kNoMap;
  if (auto done = finish_document(combined_, gathered, standard, source, map); !done)
    return std::unexpected(done.error());
  if (keep_field_names_)
    if (auto merged = fields::merge_same_named_fields(combined_); !merged) return std::unexpected(merged.error());
  return CombineOutcome{std::move(combined_), std::move(gathered.renames)};
}

std::expected<Document, OrganizeError> Combiner::finish() && {
  auto outcome = std::move(*this).finish_with_renames();
  if (!outcome) return std::unexpected(outcome.error());
  return std::move(outcome->document);
}

std::expected<CombineOutcome, OrganizeError> combine_selected_with(
    const std::vector<SelectedDocument>& documents, bool keep_field_names) {
  Combiner combiner;
  combiner.set_keep_field_names(keep_field_names);
  for (const auto& selected : documents) {
    if (auto added = combiner.add(selected.name, selected.document.get(), selected.pages); !added)
      return std::unexpected(added.error());
  }
  return std::move(combiner).finish_with_renames();
}

std::expected<CombineOutcome, OrganizeError> combine_with(
    const std::vector<std::pair<std::string, Document>>& documents, bool keep_field_names) {
  std::vector<SelectedDocument> selected;
  selected.reserve(documents.size());
  for (const auto& [name, document] : documents)
    selected.push_back({name, std::cref(document), std::nullopt});
  return combine_selected_with(selected, keep_field_names);
}

std::expected<Document, OrganizeError> combine(
    const std::vector<std::pair<std::string, Document>>& documents) {
  auto outcome = combine_with(documents, false);
  if (!outcome) return std::unexpected(outcome.error());
  return std::move(outcome->document);
}

namespace {

// One distinct source of a grouped combine.
struct File {
  std::vector<std::size_t> pages;
  std::string name;
  const Document* document = nullptr;
  std::vector<ObjRef> new_pages;
  // The file's pages, walked once however many selections take from it.
  std::optional<PageList> walked;
};

// Where one selection's pages stand among its file's pages.
struct Slice {
  std::size_t file = 0;
  std::size_t start = 0;
  std::size_t count = 0;
};

}  // namespace

std::expected<CombineOutcome, OrganizeError> combine_grouped_with(
    const std::vector<CombineSource>& selections, bool keep_field_names) {
  std::vector<File> files;
  std::unordered_map<std::size_t, std::size_t> file_of_key;
  std::vector<Slice> plan;
  for (const auto& selected : selections) {
    auto [found, fresh] = file_of_key.try_emplace(selected.source_key, files.size());
    if (fresh) files.push_back({{}, selected.name, &selected.document.get(), {}, std::nullopt});
    File& file = files[found->second];
    if (!file.walked) {
      auto walked = walk(*file.document);
      if (!walked) return std::unexpected(walked.error());
      file.walked = std::move(*walked);
    }
    auto indices = selection(file.walked->size(), selected.pages);
    if (!indices) return std::unexpected(indices.error());
    plan.push_back({found->second, file.pages.size(), indices->size()});
    file.pages.insert(file.pages.end(), indices->begin(), indices->end());
  }

  Document combined = Document::new_empty();
  Gathered gathered;
  std::optional<pdfx::PrintStandard> first_standard;
  const Document* first_source = nullptr;
  RefMap first_map;
  PageList combined_pages;
  for (File& file : files) {
    auto outcome = import_pages_listed(combined, combined_pages, *file.document, *file.walked, file.pages,
                                       combined_pages.size(), keep_field_names);
    if (!outcome) return std::unexpected(outcome.error());
    file.new_pages = outcome->pages;
    if (auto taken = gather(combined, *file.document, file.name, *outcome, gathered.marks,
                            gathered.attachments, gathered.renames);
        !taken)
      return std::unexpected(taken.error());
    auto standard = pdfx::PrintStandard::of(*file.document);
    if (!first_standard) {
      first_standard = std::move(standard);
      first_source = file.document;
      first_map = std::move(outcome->object_map);
    } else if (gathered.same_standard && !first_standard->same_as(standard)) {
      gathered.same_standard = false;
    }
  }

  // Each source came in as one run of pages; the page tree now lists them
  // in the order the selections asked for.
  std::vector<std::pair<ObjRef, Dict>> ordered;
  for (const Slice& slice : plan) {
    const auto& pages = files[slice.file].new_pages;
    if (slice.start > pages.size() || slice.count > pages.size() - slice.start) continue;
    for (std::size_t i = 0; i < slice.count; ++i) ordered.emplace_back(pages[slice.start + i], Dict{});
  }
  if (auto rebuilt = rebuild(combined, ordered); !rebuilt) return std::unexpected(rebuilt.error());

  if (auto done = finish_document(combined, gathered, first_standard ? &*first_standard : nullptr,
                                  first_source, first_map);
      !done)
    return std::unexpected(done.error());
  if (keep_field_names)
    if (auto merged = fields::merge_same_named_fields(combined); !merged) return std::unexpected(merged.error());
  return CombineOutcome{std::move(combined), std::move(gathered.renames)};
}

}  // namespace quarn_organize::import::combine
