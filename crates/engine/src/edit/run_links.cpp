// Link edits are carried out by the annotation library's link writer; the
// runner only translates targets and turns "nothing happened" into a refusal.

#include "run_detail.hpp"
#include "run_links.hpp"

#include <algorithm>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

#include "quarn_edit/error.hpp"

namespace quarn_engine::edit::run {

namespace {

using error::EditError;
using quarn_cos::document::Document;
using Done = std::expected<void, EditError>;
namespace links = quarn_annot::links;
using Target = quarn_render::inspect::model::LinkTarget;


Done refused(std::string sentence) {
  return std::unexpected(EditError::edit(quarn_edit::EditError(std::move(sentence))));
}

}  // namespace

// Only the page number of a GoTo survives; the rest of its destination is dropped. Other kinds
// carry just an action name, such as "Launch" or "GoToR" for a remote target. The final std::get
// throws if the target holds a kind not tested above, so a new kind needs its own line before it.
links::LinkAction link_action(const Target& target) {
  if (const auto* go = std::get_if<Target::GoTo>(&target.value)) return links::Page{go->dest.page};
  if (const auto* uri = std::get_if<Target::Uri>(&target.value)) return links::Uri{uri->uri};
  if (std::holds_alternative<Target::Layers>(target.value)) return links::Other{"SetOCGState"};
  if (const auto* remote = std::get_if<Target::Remote>(&target.value))
    return links::Other{remote->launch ? "Launch" : "GoToR"};
  return links::Other{std::get<Target::Action>(target.value).kind};
}

Done run_kind(Document& document, const AddLink& edit, EditCtx&) {
  return annot(links::add(document, edit.page, edit.rect, link_action(edit.target), edit.style));
}

Done run_kind(Document& document, const EditLink& edit, EditCtx&) {
  // Stays empty when the edit names no target, which lets the link writer tell "no target given"
  // from a new one.
  std::optional<links::LinkAction> action;
  if (edit.target) action = link_action(*edit.target);
  return annot(links::set(document, edit.page, edit.index, edit.rect, action, edit.style));
}

Done run_kind(Document& document, const DeleteLinks& edit, EditCtx&) {
  // Last first, so that the positions of the links still to go hold.
  std::vector<std::pair<std::size_t, std::size_t>> places;
  for (const auto& link : edit.links) places.emplace_back(link.page, link.index);
  // Pairs compare by page and then by index, so the order is descending within each page as well.
  // Sorting also brings duplicates together, which std::unique relies on. Index 1, 3 and 1 on page
  // 0 become 3, then 1; without the removal, the second 1 would hit whichever link had moved into
  // that place.
  std::sort(places.begin(), places.end(), std::greater<>());
  places.erase(std::unique(places.begin(), places.end()), places.end());
  for (const auto& [page, index] : places) {
    // The first failure ends the loop and is returned. An empty list never enters it and counts as
    // success, unlike the two steps below, which refuse when nothing was done.
    if (auto done = annot(links::delete_link(document, page, index)); !done) return done;
  }
  return {};
}

Done run_kind(Document& document, const RemoveAllLinks& edit, EditCtx&) {
  auto removed = annot_value(links::remove_all(document, edit.pages));
  // A failure of the library is returned as it is; a count of zero is a separate case with its own
  // sentence.
  if (!removed) return std::unexpected(removed.error());
  if (*removed == 0) return refused("there are no links to remove");
  return {};
}

Done run_kind(Document& document, const CreateLinksFromUrls& edit, EditCtx&) {
  auto made = annot_value(links::add_many(document, edit.urls, edit.style));
  if (!made) return std::unexpected(made.error());
  // Zero links made is reported as a refusal, so the user isn't told of a success that changed
  // nothing.
  if (*made == 0) return refused("no web addresses were found");
  return {};
}

}  // namespace quarn_engine::edit::run
