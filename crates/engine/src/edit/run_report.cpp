// What a run did to pages and annotation lists. Each kind that changes them
// is looked at around its own run, so a batch is followed step by step and
// the report speaks of the document as it was before the whole edit.

#include "run_report.hpp"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <variant>

#include "quarn_annot/lookup.hpp"
#include "quarn_cos/fingerprint.hpp"
#include "quarn_engine/change_report.hpp"
#include "quarn_engine/history.hpp"

namespace quarn_engine::edit::run {

using quarn_cos::document::Document;
using quarn_cos::object::ObjRef;

PageObjects page_objects(const Document& document) {
  auto refs = quarn_annot::lookup::page_refs(document);
  if (!refs) return std::nullopt;
  return std::move(*refs);
}

void follow_pages(EditCtx& ctx, const PageObjects& before, const PageObjects& after) {
  // Comment places are kept by the page the comment edit found them on; a
  // later step that moves pages leaves them unfollowed.
  for (auto& [page, trail] : ctx.comment_trails) trail.followed = false;
  std::vector<std::optional<std::size_t>> step;
  if (before && after) {
    std::unordered_map<ObjRef, std::size_t> now;
    for (std::size_t i = after->size(); i-- > 0;) now[(*after)[i]] = i;
    step.reserve(before->size());
    for (const auto& ref : *before) {
      auto found = now.find(ref);
      step.push_back(found == now.end() ? std::nullopt : std::optional<std::size_t>(found->second));
    }
  } else if (before) {
    // A page tree that can't be read after the run keeps no page.
    step.assign(before->size(), std::nullopt);
  }
  if (!ctx.page_map) {
    ctx.page_map = std::move(step);
    return;
  }
  for (auto& place : *ctx.page_map) {
    if (place) place = *place < step.size() ? step[*place] : std::nullopt;
  }
}

namespace {

Identity identity_of(const quarn_cos::object::Object& entry) {
  if (auto ref = entry.as_ref()) return Identity{*ref, 0};
  return Identity{std::nullopt, quarn_cos::fingerprint::of(entry)};
}

bool same(const Identity& a, const Identity& b) { return a.object == b.object && a.fingerprint == b.fingerprint; }

// The places of `longer` that are not in `shorter`, when `shorter` is
// `longer` with entries left out; none otherwise.
std::optional<std::vector<std::size_t>> left_out(const std::vector<Identity>& longer,
                                                 const std::vector<Identity>& shorter) {
  std::vector<std::size_t> out;
  std::size_t j = 0;
  for (std::size_t i = 0; i < longer.size(); ++i) {
    if (j < shorter.size() && same(longer[i], shorter[j])) {
      ++j;
    } else {
      out.push_back(i);
    }
  }
  if (j != shorter.size()) return std::nullopt;
  return out;
}

bool changes_comments(const Edit& edit) {
  return history::scope_of(edit) == history::Scope::Comments || std::holds_alternative<AddComment>(edit.value);
}

// The pages whose lists a comment kind may change: its page, the pages of
// the comments it deletes, or every page.
std::optional<std::vector<std::size_t>> pages_of(const Edit& edit, std::size_t page_count) {
  if (!changes_comments(edit)) return std::nullopt;
  std::set<std::size_t> pages;
  if (auto page = session::single_page(edit)) {
    pages.insert(*page);
  } else if (const auto* deleted = std::get_if<DeleteComments>(&edit.value)) {
    for (const auto& target : deleted->comments) pages.insert(target.page);
  } else {
    for (std::size_t p = 0; p < page_count; ++p) pages.insert(p);
  }
  std::vector<std::size_t> out;
  for (std::size_t p : pages)
    if (p < page_count) out.push_back(p);
  return out;
}

}  // namespace

std::optional<CommentLists> comment_lists(const Document& document, const Edit& edit) {
  if (!changes_comments(edit)) return std::nullopt;
  auto refs = quarn_annot::lookup::page_refs(document);
  const std::size_t count = refs ? refs->size() : 0;
  auto pages = pages_of(edit, count);
  if (!pages) return std::nullopt;
  CommentLists lists;
  lists.pages = std::move(*pages);
  for (std::size_t page : lists.pages) {
    const ObjRef object = (*refs)[page];
    std::vector<Identity> ids;
    for (const auto& entry : quarn_annot::lookup::annots(document, object)) ids.push_back(identity_of(entry));
    lists.objects.push_back(object);
    lists.entries.push_back(std::move(ids));
  }
  return lists;
}

void follow_comments(EditCtx& ctx, const Document& document, const CommentLists& before) {
  // The kinds that change comments leave every page where it was (those
  // that move pages are followed by follow_pages), so each page's list is
  // read again from the page object it was read from, without walking the
  // page tree once more for every comment of a batch.
  for (std::size_t k = 0; k < before.pages.size(); ++k) {
    const std::size_t page = before.pages[k];
    const auto& was = before.entries[k];
    std::vector<Identity> now;
    for (const auto& entry : quarn_annot::lookup::annots(document, before.objects[k])) now.push_back(identity_of(entry));
    auto [at, fresh] = ctx.comment_trails.try_emplace(page);
    CommentTrail& trail = at->second;
    if (fresh) {
      trail.origin.resize(was.size());
      for (std::size_t i = 0; i < was.size(); ++i) trail.origin[i] = i;
    }
    if (!trail.followed || trail.origin.size() != was.size()) {
      trail.followed = false;
      continue;
    }
    // A list as long as it was had entries rewritten where they stood (a
    // comment stored as an object of its own): every place is kept.
    if (now.size() == was.size()) continue;
    if (auto gone = left_out(was, now)) {
      for (auto it = gone->rbegin(); it != gone->rend(); ++it) {
        if (trail.origin[*it]) trail.removed.push_back(*trail.origin[*it]);
        trail.origin.erase(trail.origin.begin() + static_cast<std::ptrdiff_t>(*it));
      }
    } else if (auto came = left_out(now, was)) {
      for (std::size_t place : *came)
        trail.origin.insert(trail.origin.begin() + static_cast<std::ptrdiff_t>(place), std::nullopt);
    } else {
      trail.followed = false;
    }
  }
}

}  // namespace quarn_engine::edit::run
