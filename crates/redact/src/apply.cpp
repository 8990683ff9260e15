// The apply run: every check that can fail without touching anything comes
// first; then each marked page's content is cut and stored as new streams,
// the annotations and fields under the marks go, the overlays are stamped,
// what nothing draws any more is unlinked, and a second walk of every marked
// page must find nothing left under a mark. The whole run works on a copy
// that replaces the caller's document only when all of it succeeded.
#include "quarn_redact/apply.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "quarn_content/interpret.hpp"
#include "quarn_content/ops.hpp"
#include "quarn_edit/place.hpp"
#include "quarn_fonts/win_ansi.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_platform/log.hpp"
#include "quarn_platform/utf8.hpp"
#include "quarn_redact/image.hpp"
#include "quarn_redact/interp.hpp"
#include "quarn_redact/overlay.hpp"
#include "quarn_redact/pattern_guard.hpp"
#include "quarn_redact/prune.hpp"
#include "quarn_redact/tags.hpp"
#include "quarn_redact/type3.hpp"
#include "quarn_xfa/pdf/strip.hpp"
#include "quarn_xfa/xfa.hpp"
#include "under_marks.hpp"

namespace quarn_redact {

using quarn_cos::budget::DecodeBudget;
using quarn_cos::budget::ImageBudget;
using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;

namespace {

// Steps followed along a chain of references from a removed pattern entry.
constexpr std::size_t kPatternChainSteps = 50;

struct Group {
  std::size_t page = 0;
  std::vector<Mark> marks;
  std::vector<Area> areas() const {
    std::vector<Area> out;
    for (const auto& m : marks) out.insert(out.end(), m.areas.begin(), m.areas.end());
    return out;
  }
};

bool chosen(const std::optional<std::vector<std::size_t>>& pages, std::size_t page) {
  return !pages || std::find(pages->begin(), pages->end(), page) != pages->end();
}

// The first character of an overlay text the standard fonts can't write.
std::optional<RedactError> undrawable_overlay(const Mark& mark) {
  std::size_t pos = 0;
  const std::string& text = mark.overlay_text;
  while (pos < text.size()) {
    const char32_t ch = quarn_platform::utf8::next_lossy(text, pos);
    if (ch == U'\t' || ch == U'\n' || ch == U'\r') continue;
    if (quarn_fonts::win_ansi_byte(ch)) continue;
    const std::string place = fmt::format("the overlay text of a redaction mark on page {}", mark.page + 1);
    return RedactError(fmt::format("{}; change or clear that mark's overlay text, then apply again (nothing was "
                                   "redacted)",
                                   quarn_fonts::undrawable_message(ch, place)));
  }
  return std::nullopt;
}

std::string joined(const std::vector<std::string>& pieces) { return quarn_content::Pieces::join(pieces).bytes; }

struct Run {
  Document& doc;
  ImageBudget& images;
  interp::Counters counters;
  // XObjects and shadings the page loop cut: unlinked wherever else they
  // are named but no longer drawn.
  std::vector<ObjRef> removed_xobjects;
  std::vector<Object> retired;
  std::vector<ObjRef> doomed_patterns;
  under::State under;
  Stamped stamped;
  // The pages as walked once the marked pages had resources of their own;
  // each page step changes its own page object only. The pages already
  // cut: a page object listed twice is read again when met the second time.
  std::vector<quarn_model::Page> pages;
  std::unordered_set<ObjRef> pages_cut;
  // The page walks share the fonts they read: no step of the page loop
  // changes a font object.
  quarn_content::FontStore fonts;
  // Without a structure tree no section needs to be compared.
  bool tagged = false;
};

// Removes from the resources' Pattern dictionary the patterns the rewritten
// content selected but no longer paints with.
void drop_unpainted_patterns(Run& run, Dict& resources, const interp::Output& out) {
  const Object* value = resources.get("Pattern");
  if (!value) return;
  Dict patterns;
  {
    auto held = run.doc.resolve(*value);
    const Dict* d = held->dict_or_stream_dict();
    if (!d) return;
    patterns = *d;
  }
  std::unordered_set<std::string> keep;
  if (out.type3_drew)
    keep.insert(out.colour_patterns.begin(), out.colour_patterns.end());
  else
    keep.insert(out.painted_patterns.begin(), out.painted_patterns.end());
  bool removed_any = false;
  std::unordered_set<std::string> seen;
  for (const auto& name : out.colour_patterns) {
    if (keep.contains(name) || !seen.insert(name).second) continue;
    auto gone = patterns.remove(name);
    if (!gone) continue;
    removed_any = true;
    Object cur = std::move(*gone);
    for (std::size_t step = 0; step < kPatternChainSteps; ++step) {
      auto ref = cur.as_ref();
      if (!ref) break;
      run.doomed_patterns.push_back(*ref);
      cur = *run.doc.get(*ref);
    }
  }
  if (!removed_any) return;
  if (patterns.empty())
    resources.remove("Pattern");
  else
    resources.set("Pattern", Object(std::move(patterns)));
}

std::expected<void, RedactError> page_loop(Run& run, const Group& group) {
  Document& doc = run.doc;
  const std::size_t p = group.page;
  if (p < run.pages.size() && run.pages_cut.contains(run.pages[p].id)) run.pages = quarn_model::pages(doc);
  if (p >= run.pages.size()) return std::unexpected(RedactError::unreadable_content(p + 1));
  const quarn_model::Page page = run.pages[p];
  run.pages_cut.insert(page.id);
  const std::vector<Area> areas = group.areas();

  auto budget = DecodeBudget::page();
  auto content = page_streams_within(doc, page.dict, p, budget);
  if (!content) return std::unexpected(content.error());
  Dict resources = interp::prune::category(doc, page.dict, "Resources");
  // What the old content reads its marked-content properties from, before
  // pruning drops those only cut content used.
  const Dict resources_before = resources;

  interp::Scope scope(areas, false, run.counters, budget, run.images);
  scope.page = p;
  scope.fonts = &run.fonts;
  interp::Output out = interp::process(doc, scope, content->decoded, resources);
  if (out.refused) return std::unexpected(*out.refused);
  if (out.error) return std::unexpected(RedactError::cos(*out.error));
  if (out.vertical) return std::unexpected(RedactError::vertical_text(p + 1));
  if (out.unreadable) return std::unexpected(RedactError::unreadable_content(p + 1));
  run.removed_xobjects.insert(run.removed_xobjects.end(), out.removed_refs.begin(), out.removed_refs.end());
  run.retired.insert(run.retired.end(), out.retired.begin(), out.retired.end());

  // New content streams; the old objects are never overwritten (other pages
  // may draw them).
  std::vector<Object> streams = content->elements;
  bool rewrote = false;
  for (std::size_t i = 0; i < streams.size() && i < out.streams.size(); ++i) {
    if (!out.streams[i]) continue;
    rewrote = true;
    Dict dict;
    {
      auto old = doc.resolve(content->elements[i]);
      if (const auto* s = old->as_stream()) dict = s->dict;
    }
    dict.remove("Length");
    dict.remove("TQAdded");
    const std::string& bytes = *out.streams[i];
    auto stream = quarn_cos::object::Stream::flate(
        std::move(dict), std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    streams[i] = Object(doc.add(Object(std::move(stream))));
  }

  if (rewrote || !out.new_xobjects.empty() || !out.removed_names.empty()) {
    // The new content read back as every later step reads it; what can't
    // be read refuses the page.
    Dict changed_page = page.dict;
    changed_page.set("Contents", Object(streams));
    auto read_budget = DecodeBudget::page();
    auto after = page_streams_within(doc, changed_page, p, read_budget);
    if (!after) return std::unexpected(after.error());
    if (!out.new_xobjects.empty() || !out.removed_names.empty()) {
      Dict xobjects = interp::prune::category(doc, resources, "XObject");
      interp::prune::prune(doc, resources, xobjects, out.removed_names, after->decoded);
      for (const auto& [name, ref] : out.new_xobjects) xobjects.set(name, Object(ref));
      resources.set("XObject", Object(std::move(xobjects)));
    }

    drop_unpainted_patterns(run, resources, out);
    auto retired = interp::prune::prune_properties(doc, resources, after->decoded);
    if (!retired) return std::unexpected(RedactError::cos(retired.error()));
    run.retired.insert(run.retired.end(), retired->begin(), retired->end());
    auto shadings = interp::prune::prune_shadings(doc, resources, after->decoded);
    if (!shadings) return std::unexpected(RedactError::cos(shadings.error()));
    run.removed_xobjects.insert(run.removed_xobjects.end(), shadings->begin(), shadings->end());
    if (auto pruned = type3::prune_type3_from_resources(doc, resources, after->decoded); !pruned)
      return std::unexpected(RedactError::cos(pruned.error()));

    if (auto stored = doc.update_dict(page.id.num, page.id.generation,
                                      [&](Dict& d) {
                                        d.set("Contents", Object(streams));
                                        d.set("Resources", Object(resources));
                                      });
        !stored)
      return std::unexpected(RedactError::cos(stored.error()));

    if (run.tagged) {
      auto [changed, emptied] =
          tags::touched(doc, resources_before, joined(content->decoded), joined(after->decoded));
      if (auto cleaned = tags::clean_within(doc, page.id, std::nullopt, changed, emptied); !cleaned)
        return std::unexpected(cleaned.error());
    }
  }
  for (const auto& form : out.form_tags) {
    if (auto cleaned = tags::clean_within(doc, page.id, tags::FormStream{form.old_ref, form.new_ref}, form.changed,
                                          form.emptied);
        !cleaned)
      return std::unexpected(cleaned.error());
  }
  // A thumbnail shows the page as it was, what lies under the marks
  // included; an editor's private data may hold the page's former content.
  if (page.dict.contains("Thumb") || page.dict.contains("PieceInfo"))
    if (auto dropped = doc.update_dict(page.id.num, page.id.generation,
                                       [](Dict& d) {
                                         d.remove("Thumb");
                                         d.remove("PieceInfo");
                                       });
        !dropped)
      return std::unexpected(RedactError::cos(dropped.error()));
  return under::page_step(doc, run.under, p, areas, group.marks);
}

// Nothing drawn under a mark may remain on any marked page; the overlays
// themselves are left out.
std::expected<void, RedactError> verify(Run& run, const std::vector<Group>& groups) {
  std::uint64_t found = 0;
  std::vector<std::string> items;
  const std::unordered_set<ObjRef> overlays(run.stamped.begin(), run.stamped.end());
  auto all_pages = quarn_model::pages(run.doc);
  // Nothing changes while the pages are checked.
  quarn_content::FontStore fonts;
  for (const auto& group : groups) {
    if (group.page >= all_pages.size()) return std::unexpected(RedactError::unreadable_content(group.page + 1));
    const auto& page = all_pages[group.page];
    auto budget = DecodeBudget::page();
    auto content = page_streams_within(run.doc, page.dict, group.page, budget);
    if (!content) return std::unexpected(content.error());
    std::vector<std::string> streams;
    for (std::size_t i = 0; i < content->elements.size(); ++i) {
      auto ref = content->elements[i].as_ref();
      if (ref && overlays.contains(*ref)) continue;
      streams.push_back(std::move(content->decoded[i]));
    }
    Dict resources = interp::prune::category(run.doc, page.dict, "Resources");
    const std::vector<Area> areas = group.areas();
    interp::Counters counters;
    // Verification decodes no image: image samples under the marks were
    // cleared in place by the mark pass.
    ImageBudget no_images;
    interp::Scope scope(areas, true, counters, budget, no_images);
    scope.page = group.page;
    scope.fonts = &fonts;
    interp::Output out = interp::process(run.doc, scope, streams, resources);
    if (out.refused) return std::unexpected(*out.refused);
    if (out.error) return std::unexpected(RedactError::cos(*out.error));
    if (out.unreadable) return std::unexpected(RedactError::unreadable_content(group.page + 1));
    found += out.found;
    for (auto& item : out.found_items)
      if (items.size() < 5) items.push_back(fmt::format("page {}: {}", group.page + 1, std::move(item)));
  }
  if (found == 0) return {};
  quarn_platform::log::warn("quarn_redact", "redaction could not be verified: {} item(s) left under the marks ({})", found,
                 fmt::join(items, "; "));
  return std::unexpected(RedactError::not_verified(static_cast<std::size_t>(found)));
}

}  // namespace

std::expected<Stamped, RedactError> apply_within(Document& copy, const std::optional<std::vector<std::size_t>>& pages,
                                                 ImageBudget& images, bool skip_unusable) {
  // Checks that change nothing.
  auto [all_marks, unusable] = marks_checked(copy);
  const auto unusable_here =
      std::count_if(unusable.begin(), unusable.end(), [&](std::size_t page) { return chosen(pages, page); });
  if (unusable_here > 0 && !skip_unusable) return std::unexpected(RedactError::marks_without_area(unusable_here));
  std::vector<Mark> kept;
  for (auto& m : all_marks)
    if (chosen(pages, m.page)) kept.push_back(std::move(m));
  if (kept.empty()) return std::unexpected(RedactError::no_marks());
  for (const auto& m : kept)
    if (auto bad = undrawable_overlay(m)) return std::unexpected(std::move(*bad));

  std::vector<Group> groups;
  for (auto& m : kept) {
    if (groups.empty() || groups.back().page != m.page) groups.push_back(Group{m.page, {}});
    groups.back().marks.push_back(std::move(m));
  }

  const auto page_list = quarn_model::pages(copy);
  bool pattern_flag = false;
  for (const auto& g : groups) {
    if (g.page >= page_list.size()) continue;
    const Object* value = page_list[g.page].dict.get("Resources");
    if (!value) continue;
    auto held = copy.resolve(*value);
    if (const Dict* d = held->dict_or_stream_dict(); d && d->contains("Pattern")) pattern_flag = true;
  }

  std::uint64_t allowance = overlay::kAllowance;
  std::vector<std::pair<std::size_t, std::string>> overlays;
  for (const auto& g : groups) {
    auto made = overlay::content(copy, g.page, g.marks, allowance);
    if (!made) return std::unexpected(made.error());
    overlays.push_back(std::move(*made));
  }

  std::vector<std::size_t> marked_pages;
  for (const auto& g : groups) marked_pages.push_back(g.page);
  if (auto local = localize_resources(copy, marked_pages); !local) return std::unexpected(RedactError::cos(local.error()));

  auto state = under::prepare(copy);
  if (!state) return std::unexpected(state.error());
  Run run{copy, images, {}, {}, {}, {}, std::move(*state), {}};
  run.pages = quarn_model::pages(copy);
  run.tagged = tags::has_tree(copy);

  const std::uint64_t refused_before = images.refused;
  for (const auto& g : groups)
    if (auto done = page_loop(run, g); !done) return std::unexpected(done.error());
  if (images.refused > refused_before) return std::unexpected(RedactError::image_budget_exceeded());

  if (auto done = under::document_steps(copy, run.under); !done) return std::unexpected(done.error());

  // An XFA form keeps its own copy of the field data (and its own pages to
  // lay out again), which the cut would not reach: it becomes the static
  // form the pages already show.
  if (quarn_xfa::pdf::strip::xfa_shape(copy))
    if (auto stripped = quarn_xfa::pdf::strip::strip(copy); !stripped)
      return std::unexpected(RedactError::edit(quarn_edit::EditError(stripped.error().message())));

  // The page tree walked once for all the stamps: a stamp changes its own
  // page object, never the tree.
  const auto stamped_pages = quarn_model::pages(copy);
  for (std::size_t i = 0; i < groups.size(); ++i) {
    if (overlays[i].second.empty()) continue;
    if (groups[i].page >= stamped_pages.size())
      return std::unexpected(RedactError::edit(quarn_edit::EditError::no_page(groups[i].page)));
    auto placed =
        quarn_edit::place::stamp(copy, stamped_pages[groups[i].page].id, "Redaction", overlays[i].second);
    if (!placed) return std::unexpected(RedactError::edit(placed.error()));
    run.stamped.push_back(*placed);
  }

  if (auto done = interp::prune::unlink_doomed(copy, run.removed_xobjects, run.retired); !done)
    return std::unexpected(done.error());
  if (auto done = interp::prune::unlink_pruned_patterns(copy, run.doomed_patterns); !done)
    return std::unexpected(done.error());
  if (auto done = restore_shared_jbig2(copy, run.removed_xobjects, images); !done)
    return std::unexpected(done.error());

  if (auto done = verify(run, groups); !done) return std::unexpected(done.error());

  // Which pages could show a removed appearance or pattern through a tiling
  // pattern: all of them when that can't be narrowed down.
  bool all = pattern_flag || run.under.appearances_given_up;
  if (!all && !run.under.removed_appearances.empty()) {
    std::unordered_set<std::size_t> in_groups(marked_pages.begin(), marked_pages.end());
    const auto now = quarn_model::pages(copy);
    for (std::size_t i = 0; i < now.size() && !all; ++i) {
      if (in_groups.contains(i)) continue;
      for (const auto& entry : annots_of(copy, now[i])) {
        auto held = copy.resolve(entry);
        const Dict* d = held->dict_or_stream_dict();
        if (!d) continue;
        auto refs = appearance_refs(copy, *d);
        if (!refs) {
          all = true;
          break;
        }
        for (const auto& r : *refs)
          if (run.under.removed_appearances.contains(r)) {
            all = true;
            break;
          }
        if (all) break;
      }
    }
  }
  std::vector<std::size_t> guard_pages;
  if (all) {
    const auto count = quarn_model::pages(copy).size();
    for (std::size_t i = 0; i < count; ++i) guard_pages.push_back(i);
  } else {
    guard_pages = marked_pages;
  }
  const bool tree_scan = pattern_flag || !run.doomed_patterns.empty();
  if (auto ok = pattern_guard::check(copy, guard_pages, tree_scan); !ok) return std::unexpected(ok.error());
  if (auto ok = pattern_guard::check_pruned_unreachable(copy, run.doomed_patterns, groups.front().page + 1); !ok)
    return std::unexpected(ok.error());

  quarn_platform::log::debug("quarn_redact", "redaction applied on {} page(s): {} glyph(s), {} path(s), {} image(s) removed, {} cleared, {} "
                 "form(s) redrawn",
                 groups.size(), run.counters.glyphs_cut, run.counters.paths_dropped, run.counters.images_removed,
                 run.counters.images_cleared, run.counters.forms_rewritten);
  // What was cut must not be traceable to the file it came from.
  copy.needs_full_save = true;
  copy.renew_id = true;
  return std::move(run.stamped);
}

std::expected<Stamped, RedactError> apply(Document& document, const std::optional<std::vector<std::size_t>>& pages) {
  Document copy = document.clone();
  auto images = ImageBudget::new_(copy);
  auto stamped = apply_within(copy, pages, images);
  if (!stamped) return std::unexpected(stamped.error());
  document = std::move(copy);
  return stamped;
}

}  // namespace quarn_redact
