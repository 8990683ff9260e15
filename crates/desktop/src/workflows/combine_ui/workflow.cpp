/*
 * Keeps the list of files staged for combining into one PDF: adds to it, edits it, undoes edits
 * and hands it to the engine session. Files come in through stage(), from open documents or
 * through the host after a folder scan; row actions then go through apply(). A staged entry has
 * its own entry_id, while entries cut from the same file share a source_id. Page edits flatten the
 * list into items with combine_parts(), reorder or drop items, and write it back through
 * put_items(). List edits call record() before they touch files, because record() takes the undo
 * snapshot and moves tab.revision on, which caches and drags compare against. combine() empties
 * the list only after the result has opened.
 */
#include "quarn_desktop/workflows/combine_ui/workflow.hpp"

#include <algorithm>
#include <map>
#include <system_error>

#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/workflows/combine_ui/grid.hpp"
#include "quarn_platform/ascii.hpp"
#include "quarn_platform/utf8.hpp"
#include "quarn_print/range.hpp"

namespace quarn_desktop::workflows::combine_ui {

namespace fs = std::filesystem;

namespace {

// A folder scan looks at no more entries than this, whatever the tree
// holds: the file cap and the depth bound alone leave wide trees unbounded.
constexpr std::size_t kScanEntryBudget = 200'000;

// For showing, matching extensions and sorting only. The conversion may lose characters, so code
// that opens a file must keep the fs::path itself, as scan_folder does in out.paths.
std::string shown_path(const fs::path& path) { return quarn_platform::utf8::lossy(path.native()); }

// A path with a trailing slash has an empty filename, so "/home/scans/" falls back to its parent
// path and gives "scans". A bare root such as "/" has no name even then and is shown whole.
std::string folder_label(const fs::path& folder) {
  fs::path last = folder.filename();
  if (last.empty()) last = folder.parent_path().filename();
  return shown_path(last.empty() ? folder : last);
}

// The size test comes first because size() - 4 would wrap around for shorter names. Case is
// ignored, so "A.PDF" passes.
bool ends_with_pdf(std::string_view name) {
  return name.size() >= 4 && quarn_platform::ascii::equal_fold(name.substr(name.size() - 4), ".pdf");
}

}  // namespace

// ---- Folder scan ----

FolderScan scan_folder(const fs::path& folder, bool subfolders) {
  // Walks the tree with an explicit stack instead of recursion. A folder that can't be opened is
  // passed over and the rest of the scan goes on, so a result without cut_short may still lack the
  // files of such a folder.
  FolderScan out;
  std::vector<std::pair<fs::path, std::size_t>> stack{{folder, 0}};
  // Counts every directory entry met, across all folders, not just the files that are kept. A tree
  // that holds exactly 200,000 entries and is fully listed is not reported as cut short.
  std::size_t examined = 0;
  while (!stack.empty() && !out.cut_short && examined < kScanEntryBudget) {
    auto [dir, depth] = std::move(stack.back());
    stack.pop_back();
    std::error_code ec;
    fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
    if (ec) continue;
    for (; it != fs::directory_iterator() && examined < kScanEntryBudget; it.increment(ec)) {
      if (ec) break;
      ++examined;
      const fs::path path = it->path();
      const std::string name = shown_path(path.filename());
      std::error_code sec;
      // symlink_status looks at the link itself, so a link to a folder is not seen as a folder
      // here and is never pushed on the stack. That keeps link loops out of the walk.
      const fs::file_status own = fs::symlink_status(path, sec);
      if (sec) continue;
      if (fs::is_directory(own)) {
        if (subfolders && !name.starts_with(".") && depth <= kFolderDepth) stack.emplace_back(path, depth + 1);
        continue;
      }
      if (!files::combinable_extension(name)) continue;
      // status follows links, unlike the check above: a link to a file is kept under its own path,
      // while a broken link or a link to a folder named like a file is dropped.
      const fs::file_status target = fs::status(path, sec);
      if (sec || fs::is_directory(target)) continue;
      // Tested before the push, so cut_short is set only when one more usable file turns up beyond
      // the cap. A folder with exactly kFolderFileCap files counts as complete.
      if (out.paths.size() == kFolderFileCap) {
        out.cut_short = true;
        break;
      }
      out.paths.push_back(path);
    }
    // A folder tree past the listing budget was not looked through to its
    // end: what was found is only the first part of it.
    if (examined == kScanEntryBudget && (!stack.empty() || it != fs::directory_iterator())) out.cut_short = true;
  }
  // Directory iteration has no promised order, so the paths are put in natural order here. After a
  // cut the sort covers only the files that were met, which need not be the first by name in the
  // tree.
  std::stable_sort(out.paths.begin(), out.paths.end(), [](const fs::path& a, const fs::path& b) {
    return parts::natural(shown_path(a), shown_path(b)) < 0;
  });
  return out;
}

// ---- Adding files ----

void Workflow::stage(CombineHost& host, std::vector<Incoming> incoming) {
  // New entries are gathered here first, so that files, the undo history and the ids change only
  // if at least one of them is to be staged.
  std::vector<CombineFile> made;
  for (auto& in : incoming) {
    CombineFile f;
    f.document = in.document;
    f.name = std::move(in.name);
    f.note = std::move(in.note);
    f.modified = in.modified;
    f.file_bytes = in.bytes;
    f.page_sizes = std::make_shared<const std::vector<std::pair<float, float>>>();
    // The session gets the chance to turn the input into a PDF. file_bytes keeps what came in, and
    // bytes holds what will be combined; when conversion fails, bytes falls back to the input and
    // the entry is staged with its problem shown.
    auto converted = host.session().as_pdf(f.name, in.bytes);
    if (!converted) {
      std::string e = converted.error().message();
      // The entry shows its own name: a sentence that opens with it need not
      // repeat it.
      if (const std::string prefix = f.name + ": "; e.starts_with(prefix)) e.erase(0, prefix.size());
      f.bytes = in.bytes;
      f.problem = i18n::fmt(i18n::t("Can't be read: {e}"), {{"e", e}});
      if (f.note) f.warnings.push_back(*f.note);
      made.push_back(std::move(f));
      continue;
    }
    f.bytes = *converted;
    // No password is known at this point, so both the assessment and the verdict are asked for
    // without one. unlock() repeats the pair later with the password the user typed.
    auto read = files::assess(f.bytes, std::nullopt, host.source_verdict(f.bytes, std::nullopt));
    if (std::holds_alternative<files::WrongPassword>(read)) {
      // This is the one outcome that stages nothing for the input. Conversion failures and
      // unreadable files do become entries, so that the list can show what is wrong with them.
      host.notify_fmt("Couldn't add {name}: {e}", {{"name", f.name}, {"e", i18n::t("the password is wrong")}});
      continue;
    }
    if (auto* unreadable = std::get_if<files::Unreadable>(&read)) {
      f.problem = i18n::fmt(i18n::t("Can't be read: {e}"), {{"e", unreadable->sentence}});
      if (f.note) f.warnings.push_back(*f.note);
      made.push_back(std::move(f));
      continue;
    }
    f.take(std::move(std::get<files::Assessed>(read)), std::nullopt);
    made.push_back(std::move(f));
  }
  if (!made.empty()) {
    // One record() covers the whole batch, so a single undo removes all files added together.
    record();
    for (auto& f : made) {
      // A fresh file is its own source, so both ids start equal. Entries split off later by
      // put_parts() get a new entry_id but copy the source_id, which is how parts of one file are
      // recognised.
      f.entry_id = f.source_id = tab.next_id++;
      files.push_back(std::move(f));
    }
    // Keeps the list in the order the user last sorted by. sort_by() does not record, so the sort
    // belongs to the same undo step as the adding.
    if (tab.sort) sort_by(tab.sort->first, tab.sort->second);
  }
  host.show_combine_tab();
}

// tabs holds positions in the host's tab list. Positions out of range, documents the session no
// longer has and documents already staged are skipped without a message.
void Workflow::add_open_documents(CombineHost& host, const std::vector<std::size_t>& tabs) {
  const auto docs = host.document_tabs();
  std::vector<Incoming> incoming;
  for (std::size_t position : tabs) {
    if (position >= docs.size()) continue;
    const auto* doc = host.session().get(docs[position]);
    if (!doc) continue;
    const bool staged = std::any_of(files.begin(), files.end(), [&](const CombineFile& f) {
      return f.document == docs[position];
    });
    // The same tab position may occur twice in one request, and files does not hold the first one
    // yet, so the batch itself is searched as well.
    const bool again = std::any_of(incoming.begin(), incoming.end(), [&](const Incoming& i) {
      return i.document == docs[position];
    });
    if (staged || again) continue;
    Incoming in;
    in.document = docs[position];
    in.name = doc->name();
    // A document named "scan.png" is listed as "scan.png.pdf", while "scan.PDF" keeps its name.
    if (!ends_with_pdf(in.name)) in.name += ".pdf";
    in.bytes = doc->current_bytes();
    // A modification time is given only for an unmodified document with a path. With unsaved
    // changes the time on disk would not describe the bytes being staged, so the entry gets a note
    // instead.
    if (doc->is_modified()) {
      in.note = i18n::t("Includes unsaved changes");
    } else if (doc->path()) {
      in.modified = files::modified_time(*doc->path());
    }
    incoming.push_back(std::move(in));
  }
  stage(host, std::move(incoming));
}

// The callback holds this and a reference to host, so both must still exist when the folder is
// picked.
void Workflow::add_folder_dialog(CombineHost& host, bool subfolders) {
  host.pick_folder(subfolders ? i18n::t("Add folder and subfolders") : i18n::t("Add folder"),
                   [this, &host, subfolders](fs::path folder) { add_folder(host, folder, subfolders); });
}

// Hands the paths found to the host rather than staging them here. The number in the message about
// the listing budget is written out as text, so it has to be changed together with
// kScanEntryBudget.
void Workflow::add_folder(CombineHost& host, const fs::path& folder, bool subfolders) {
  FolderScan scan = scan_folder(folder, subfolders);
  const std::string label = folder_label(folder);
  if (scan.paths.empty()) {
    // An empty result of a scan the listing budget stopped says nothing of
    // the rest of the tree, so it must not read as an empty folder.
    if (scan.cut_short)
      host.notify_fmt("Stopped after 200,000 entries of {folder} without finding a PDF, image or text file",
                      {{"folder", label}});
    else
      host.notify_fmt("No PDFs, images or text files found in {folder}", {{"folder", label}});
    host.show_combine_tab();
    return;
  }
  // Counted before the move, since scan.paths can't be relied on afterwards.
  const std::size_t found = scan.paths.size();
  host.use_paths(std::move(scan.paths));
  if (scan.cut_short)
    host.notify_fmt("Added the first {n} files in {folder}", {{"n", std::to_string(found)}, {"folder", label}});
}

// Tries one password on the locked files behind the given entries. Returns false, with nothing
// recorded, when no entry is locked or the password opens none of them. Unknown ids are ignored.
bool Workflow::unlock(CombineHost& host, const std::vector<std::uint64_t>& entries, const std::string& password) {
  // A set of sources, not entries: a locked file that is staged as several parts is assessed just
  // once.
  std::set<std::uint64_t> sources;
  for (std::uint64_t id : entries)
    if (auto at = position_of(id); at && files[*at].locked()) sources.insert(files[*at].source_id);
  if (sources.empty()) return false;
  std::vector<std::pair<std::uint64_t, files::Assessed>> opened;
  for (std::uint64_t source : sources) {
    // This always finds an entry, because each source id was read from files just above and the
    // list has not changed since.
    auto first = std::find_if(files.begin(), files.end(), [&](const CombineFile& f) { return f.source_id == source; });
    auto read = files::assess(first->bytes, password, host.source_verdict(first->bytes, password));
    if (auto* assessed = std::get_if<files::Assessed>(&read)) opened.emplace_back(source, std::move(*assessed));
  }
  if (opened.empty()) return false;
  // Placed after all the assessments, so a wrong password leaves no undo step, and before the
  // first take(), so undo brings back the locked state.
  record();
  std::size_t unlocked = 0;
  for (auto& [source, assessed] : opened) {
    // All parts of one source share the new reading, revision included.
    std::optional<std::uint64_t> revision;
    bool now_open = false;
    for (auto& f : files) {
      if (f.source_id != source) continue;
      f.take(assessed, password);
      if (revision) f.revision = *revision;
      revision = f.revision;
      now_open = now_open || !f.locked();
    }
    if (now_open) ++unlocked;
  }
  // Counts sources, not entries. With three locked files of which the password opens one, the
  // message says 1 of 3; for a single file there is no message.
  if (sources.size() > 1)
    host.notify_fmt("Unlocked {n} of {m} files",
                    {{"n", std::to_string(unlocked)}, {"m", std::to_string(sources.size())}});
  return true;
}

// ---- The list ----

std::optional<std::size_t> Workflow::position_of(std::uint64_t id) const {
  // Ids outlive reordering while positions do not, so selection, anchor and cursor hold ids and
  // come through here. An id whose entry is gone gives nullopt, which callers have to handle.
  for (std::size_t i = 0; i < files.size(); ++i)
    if (files[i].entry_id == id) return i;
  return std::nullopt;
}

// Describes the list as parts for page edits, one per entry and in list order. A part without
// pages stands for the whole entry as a single block.
std::vector<parts::Part> Workflow::combine_parts() const {
  std::vector<parts::Part> out;
  for (const auto& f : files) {
    parts::Part part{std::nullopt, f.entry_id, f.source_id};
    // Locked entries, entries with a problem, and those whose range fails or takes no page keep
    // pages empty. Page moves then carry them along as a unit.
    if (f.lock == files::FileLock::Unlocked && !f.problem) {
      auto pages = f.pages_taken();
      if (auto* list = std::get_if<std::vector<std::size_t>>(&pages); list && !list->empty())
        part.pages = std::move(*list);
    }
    out.push_back(std::move(part));
  }
  return out;
}

// Gives the sentence that explains why combining can't start, or nullopt when it can. Checks run
// from the list as a whole to the single entries, and the first obstacle in list order wins.
std::optional<std::string> Workflow::readiness() {
  if (files.empty()) return i18n::t("Add at least two files");
  // Distinct sources are counted: one file split into three parts is still one file and does not
  // reach the two that are needed.
  std::set<std::uint64_t> sources;
  for (const auto& f : files)
    if (!f.unreadable()) sources.insert(f.source_id);
  if (sources.size() < 2) {
    // With too few usable files, an unreadable one is a more helpful reason than the general
    // request to add files. Once two sources are usable, unreadable entries no longer hold
    // anything up.
    for (const auto& f : files)
      if (f.unreadable())
        return i18n::fmt(i18n::t("{name} can't be combined: {why}"), {{"name", f.name}, {"why", *f.problem}});
    return i18n::t("Add at least two files");
  }
  for (auto& f : files) {
    if (f.unreadable()) continue;
    if (!f.problem)
      if (auto check = f.checked_range(); auto* why = std::get_if<std::string>(&check))
        return i18n::fmt(i18n::t("Check the pages of {name}: {why}"), {{"name", f.name}, {"why", *why}});
    if (f.locked())
      return i18n::fmt(i18n::t("{name} can't be combined: {why}"),
                       {{"name", f.name}, {"why", f.problem.value_or("")}});
  }
  return std::nullopt;
}

// Flags, by position in files, the entries whose name and content equal those of an entry from
// another source. The reference points into tab.duplicates, so don't keep it across a change to
// the list.
const std::vector<bool>& Workflow::duplicate_flags() {
  // The cache is good only for the same revision and length. Code that reorders files must
  // therefore move tab.revision on, normally through record(), or the flags would sit on the wrong
  // rows.
  if (tab.duplicates && tab.duplicates->first == tab.revision && tab.duplicates->second.size() == files.size())
    return tab.duplicates->second;
  std::vector<bool> flags(files.size(), false);
  // Name and size together are a cheap first filter, so file contents are compared only within
  // groups that already agree on both.
  std::map<std::pair<std::string, std::size_t>, std::vector<std::size_t>> by_name;
  for (std::size_t i = 0; i < files.size(); ++i)
    by_name[{files[i].name, files[i].file_bytes ? files[i].file_bytes->size() : 0}].push_back(i);
  // True when a group spans more than one source. Parts cut from one file share name and bytes,
  // and without this test they would be flagged as duplicates of each other.
  auto mixed = [&](const std::vector<std::size_t>& group) {
    for (std::size_t i : group)
      if (files[i].source_id != files[group.front()].source_id) return true;
    return false;
  };
  for (const auto& [key, group] : by_name) {
    if (!mixed(group)) continue;
    std::vector<std::vector<std::size_t>> same;
    for (std::size_t i : group) {
      auto it = std::find_if(same.begin(), same.end(), [&](const std::vector<std::size_t>& s) {
        const auto& a = files[s.front()].file_bytes;
        const auto& b = files[i].file_bytes;
        // Equal pointers settle it without reading the bytes. Two entries that both have no file
        // bytes also count as equal.
        return a == b || (a && b && *a == *b);
      });
      if (it == same.end())
        same.push_back({i});
      else
        it->push_back(i);
    }
    for (const auto& s : same)
      if (mixed(s))
        for (std::size_t i : s) flags[i] = true;
  }
  tab.duplicates = std::pair{tab.revision, std::move(flags)};
  return tab.duplicates->second;
}

// Returns one rename list per entry, in list order. The conflicts are computed per source and then
// handed to each entry of that source, so its parts all show the same renames.
const std::vector<quarn_engine::session::FieldRenames>& Workflow::field_renames(CombineHost& host) {
  std::vector<std::uint64_t> ids;
  std::vector<bool> passwords;
  for (const auto& f : files) {
    ids.push_back(f.entry_id);
    passwords.push_back(f.password.has_value());
  }
  // The cache key is the order of the ids plus whether each entry has a password, so a reorder or
  // an unlock leads to a new computation. A changed page range does not, and the inputs below
  // leave the range out as well.
  if (conflicts.ids == ids && conflicts.passwords == passwords && conflicts.renames.size() == files.size())
    return conflicts.renames;
  std::vector<quarn_engine::session::CombineInput> inputs;
  std::vector<std::uint64_t> kept;
  for (const auto& f : files) {
    if (std::find(kept.begin(), kept.end(), f.source_id) != kept.end()) continue;
    kept.push_back(f.source_id);
    inputs.push_back({f.name, f.bytes, std::nullopt});
  }
  const auto lists = host.session().combine_field_conflicts(inputs);
  conflicts.renames.clear();
  for (const auto& f : files) {
    const auto k = static_cast<std::size_t>(std::find(kept.begin(), kept.end(), f.source_id) - kept.begin());
    // If the session returns fewer lists than inputs, the remaining entries get an empty one, so
    // renames stays as long as files.
    conflicts.renames.push_back(k < lists.size() ? lists[k] : quarn_engine::session::FieldRenames{});
  }
  conflicts.ids = std::move(ids);
  conflicts.passwords = std::move(passwords);
  return conflicts.renames;
}

// Moves the entries in ids, in their present order, into the gap before position gap, counted in
// the list as it is before the move. A gap past the end means the end, and a move that changes
// nothing leaves no undo step.
void Workflow::move_to_gap(std::set<std::uint64_t> ids, std::size_t gap) {
  const std::size_t n = files.size();
  const std::size_t g = std::min(gap, n);
  std::size_t before = 0;
  std::vector<std::uint64_t> moved, kept, order;
  for (std::size_t i = 0; i < n; ++i) {
    const bool in = ids.contains(files[i].entry_id);
    if (in && i < g) ++before;
    (in ? moved : kept).push_back(files[i].entry_id);
  }
  if (moved.empty()) return;
  // Turns the gap into a position among the entries that stay. For A B C D with B moving to gap 3,
  // one moved entry lies before the gap, so at is 3 - 1 = 2 and the result is A C B D.
  const std::size_t at = std::min(kept.size(), g - before);
  order.insert(order.end(), kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(at));
  order.insert(order.end(), moved.begin(), moved.end());
  order.insert(order.end(), kept.begin() + static_cast<std::ptrdiff_t>(at), kept.end());
  bool same = true;
  for (std::size_t i = 0; i < n && same; ++i) same = order[i] == files[i].entry_id;
  if (same) return;
  record();
  std::vector<CombineFile> next;
  next.reserve(n);
  // position_of() still searches files while its entries are being moved out, which relies on a
  // moved-from entry keeping its entry_id.
  for (std::uint64_t id : order) next.push_back(std::move(files[*position_of(id)]));
  files = std::move(next);
  std::set<std::uint64_t> still;
  for (std::uint64_t id : moved) still.insert(id);
  tab.selection = std::move(still);
  tab.sort.reset();
}

// Rebuilds files from parts and leaves recording to the caller. Parts with a known entry_id reuse
// that entry; a new id is filled in from the first old entry of the same source, and a part with
// neither is dropped.
void Workflow::put_parts(const std::vector<parts::Part>& list) {
  std::vector<CombineFile> old = std::exchange(files, {});
  // Remembered by source, so that when an expanded entry is split, the new entries show their page
  // cards too.
  std::set<std::uint64_t> expanded_sources;
  for (const auto& f : old)
    if (tab.expanded.contains(f.entry_id)) expanded_sources.insert(f.source_id);
  for (const auto& part : list) {
    auto model = std::find_if(old.begin(), old.end(), [&](const CombineFile& f) { return f.entry_id == part.entry_id; });
    if (model == old.end())
      model = std::find_if(old.begin(), old.end(), [&](const CombineFile& f) { return f.source_id == part.source_id; });
    if (model == old.end()) continue;
    // A copy, not a move, because one old entry can be the model for several parts.
    CombineFile entry = *model;
    entry.entry_id = part.entry_id;
    if (part.pages) {
      auto taken = entry.pages_taken();
      const auto* now = std::get_if<std::vector<std::size_t>>(&taken);
      // The range text is rewritten only when it no longer gives the wanted pages, so what the
      // user typed survives edits elsewhere. The cached check has to go with the old text.
      if (!now || *now != *part.pages) {
        entry.range = parts::range_of(*part.pages, entry.page_count);
        entry.range_check.reset();
      }
    }
    if (expanded_sources.contains(entry.source_id)) tab.expanded.insert(entry.entry_id);
    files.push_back(std::move(entry));
  }
  std::erase_if(tab.selection, [&](std::uint64_t id) { return !position_of(id); });
}

// Sorts files in place and remembers key and direction. It neither records nor changes
// tab.revision, so callers must record() first.
void Workflow::sort_by(SortKey key, bool ascending) {
  // Problems and bad ranges rank 0, warnings 1 and the rest 2, so an ascending sort by warnings
  // brings the entries that need attention to the top.
  auto rank = [](CombineFile& f) {
    if (f.problem || std::holds_alternative<std::string>(f.checked_range())) return 0;
    return f.warnings.empty() ? 2 : 1;
  };
  // Ranks are worked out beforehand, since the range check needs a non-const entry and the
  // comparison sees const ones.
  std::vector<int> ranks;
  for (auto& f : files) ranks.push_back(rank(f));
  std::vector<std::size_t> order(files.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  auto cmp3 = [](auto a, auto b) { return a < b ? -1 : (b < a ? 1 : 0); };
  std::stable_sort(order.begin(), order.end(), [&](std::size_t ia, std::size_t ib) {
    const CombineFile& a = files[ia];
    const CombineFile& b = files[ib];
    int c = 0;
    bool reversible = true;
    switch (key) {
      case SortKey::Name: {
        const auto o = parts::natural(a.name, b.name);
        c = o < 0 ? -1 : (o > 0 ? 1 : 0);
        break;
      }
      case SortKey::Pages: c = cmp3(a.page_count, b.page_count); break;
      case SortKey::Size: c = cmp3(a.size(), b.size()); break;
      case SortKey::Modified:
        if (a.modified && b.modified)
          c = cmp3(*a.modified, *b.modified);
        else if (a.modified || b.modified) {
          c = a.modified ? -1 : 1;  // a time before none, either way
          reversible = false;
        }
        break;
      case SortKey::Warnings: c = cmp3(ranks[ia], ranks[ib]); break;
    }
    // Flipping the result rather than the finished order keeps entries without a time at the
    // bottom in both directions, and lets ties below stay in ascending name order.
    if (!ascending && reversible) c = -c;
    if (c != 0) return c < 0;
    return parts::natural(a.name, b.name) < 0;
  });
  std::vector<CombineFile> next;
  next.reserve(files.size());
  for (std::size_t i : order) next.push_back(std::move(files[i]));
  files = std::move(next);
  tab.sort = std::pair{key, ascending};
}

namespace {

// Puts the page list `items` back as the staged entries, as one undo step,
// and drops the sort it no longer follows; false, with nothing recorded,
// when it comes out as `current` already was.
bool put_items(Workflow& wf, const std::vector<parts::Part>& current, const std::vector<parts::Item>& items) {
  // New ids are drawn even if the result turns out unchanged. That only leaves gaps in the
  // numbering, as next_id just has to keep growing.
  const auto rebuilt = parts::parts_of(items, current, [&] { return wf.tab.next_id++; });
  if (rebuilt == current) return false;
  wf.record();
  wf.put_parts(rebuilt);
  wf.tab.sort.reset();
  return true;
}

}  // namespace

// Returns true when the revision, the order of entries or the selection changed. Changes to just
// the cursor, marks, expansion or preview return false.
bool Workflow::apply(const RowAction& row_action) {
  const std::uint64_t before = tab.revision;
  const auto order_before = [&] {
    std::vector<std::uint64_t> ids;
    for (const auto& f : files) ids.push_back(f.entry_id);
    return ids;
  }();
  const auto selection_before = tab.selection;
  auto select_range = [&](std::size_t a, std::size_t b) {
    tab.selection.clear();
    for (std::size_t i = std::min(a, b); i <= std::max(a, b) && i < files.size(); ++i)
      tab.selection.insert(files[i].entry_id);
  };
  // A return inside this lambda ends only the handling of the action; the comparison at the end of
  // apply() still runs.
  std::visit(
      [&](const auto& a) {
        using A = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<A, action::Select>) {
          if (a.position >= files.size()) return;
          const std::uint64_t id = files[a.position].entry_id;
          if (a.shift) {
            // The range runs from the anchor, or from the click itself when
            // there is none; with command it joins the selection.
            const std::size_t from = (tab.anchor ? position_of(*tab.anchor) : std::nullopt).value_or(a.position);
            if (!a.command) tab.selection.clear();
            for (std::size_t i = std::min(from, a.position); i <= std::max(from, a.position); ++i)
              tab.selection.insert(files[i].entry_id);
          } else if (a.command) {
            // erase() returns 0 when the id was not selected, so this one line toggles it.
            if (!tab.selection.erase(id)) tab.selection.insert(id);
            tab.anchor = id;
          } else {
            tab.selection = {id};
            tab.anchor = id;
          }
          tab.cursor = id;
          // A file selection and page marks exclude each other.
          tab.marked.clear();
          tab.page_anchor.reset();
        } else if constexpr (std::is_same_v<A, action::SelectAll>) {
          for (const auto& f : files) tab.selection.insert(f.entry_id);
          tab.marked.clear();
          tab.page_anchor.reset();
        } else if constexpr (std::is_same_v<A, action::Step>) {
          const auto reached = step_target(files.size(), tab.cursor ? position_of(*tab.cursor) : std::nullopt,
                                           a.count, a.forward, tab.grid_card_files);
          if (!reached) return;
          const std::size_t at = *reached;
          const std::uint64_t id = files[at].entry_id;
          const auto anchored = tab.anchor ? position_of(*tab.anchor) : std::nullopt;
          if (a.extend) {
            // The anchor stays where it is, so repeated extending steps grow or shrink the range
            // from the same end.
            select_range(anchored.value_or(at), at);
          } else {
            tab.selection = {id};
            tab.anchor = id;
          }
          // Page marks and a file selection exclude each other.
          tab.marked.clear();
          tab.cursor = id;
          tab.scroll_to = id;
        } else if constexpr (std::is_same_v<A, action::MoveUp> || std::is_same_v<A, action::MoveDown>) {
          constexpr bool up = std::is_same_v<A, action::MoveUp>;
          const std::size_t n = files.size();
          if (n < 2) return;
          auto sel = [&](std::size_t i) { return tab.selection.contains(files[i].entry_id); };
          // With no file selected, Alt+Up and Alt+Down move the marked pages.
          if (std::none_of(files.begin(), files.end(),
                           [&](const CombineFile& f) { return tab.selection.contains(f.entry_id); })) {
            if (!tab.marked.empty()) nudge_pages(up);
            return;
          }
          bool can = false;
          // Looks for a selected entry with an unselected neighbour on the side it is to move to.
          // If the selection already sits against that edge, nothing can move and no undo step is
          // made.
          for (std::size_t i = 1; i < n && !can; ++i) can = up ? (sel(i) && !sel(i - 1)) : (sel(i - 1) && !sel(i));
          if (!can) return;
          record();
          if (up) {
            // Going from the top lets a selected block move as one. With b and c selected in A b c
            // D, the first swap gives b A c D and the second b c A D.
            for (std::size_t i = 1; i < n; ++i)
              if (sel(i) && !sel(i - 1)) std::swap(files[i - 1], files[i]);
          } else {
            // The downward move runs from the end for the same reason. The decrement sits in the
            // condition, so the first i is n - 2 and the unsigned counter stops cleanly after 0.
            for (std::size_t i = n - 1; i-- > 0;)
              if (sel(i) && !sel(i + 1)) std::swap(files[i], files[i + 1]);
          }
          tab.sort.reset();
        } else if constexpr (std::is_same_v<A, action::RemoveSelected>) {
          std::optional<std::size_t> first;
          for (std::size_t i = 0; i < files.size() && !first; ++i)
            if (tab.selection.contains(files[i].entry_id)) first = i;
          // With no file selected, Delete takes the marked pages instead.
          if (!first) {
            if (!tab.marked.empty()) remove_pages(std::set(tab.marked));
            return;
          }
          // Has to come before the selection is taken out of tab, so that undo restores the
          // selection along with the files.
          record();
          const auto gone = std::exchange(tab.selection, {});
          std::erase_if(files, [&](const CombineFile& f) { return gone.contains(f.entry_id); });
          if (files.empty()) {
            tab.anchor.reset();
            tab.cursor.reset();
          } else {
            // Selects the entry that moved into the first freed place, or the last one. Removing
            // positions 3 and 4 of five files leaves three, so min(3, 2) picks position 2.
            const std::uint64_t id = files[std::min(*first, files.size() - 1)].entry_id;
            tab.selection = {id};
            tab.anchor = tab.cursor = id;
          }
        } else if constexpr (std::is_same_v<A, action::Remove>) {
          if (!position_of(a.entry_id)) return;
          record();
          std::erase_if(files, [&](const CombineFile& f) { return f.entry_id == a.entry_id; });
          tab.selection.erase(a.entry_id);
          if (tab.anchor == a.entry_id) tab.anchor.reset();
          if (tab.cursor == a.entry_id) tab.cursor.reset();
        } else if constexpr (std::is_same_v<A, action::DragRows>) {
          // A drag that began on another list says nothing about this one.
          if (a.revision != tab.revision || a.from >= files.size() || a.to >= files.size()) return;
          const std::uint64_t from_id = files[a.from].entry_id;
          // Dragging a selected row takes the whole selection along; dragging any other row takes
          // that row alone. Dropping on a row that is itself moving does nothing.
          std::set<std::uint64_t> moving =
              tab.selection.contains(from_id) ? tab.selection : std::set<std::uint64_t>{from_id};
          if (moving.contains(files[a.to].entry_id)) return;
          // Going down, the row lands after the target, going up before it. Dragged from 1 to 3 it
          // goes to gap 4, from 3 to 1 to gap 1.
          move_to_gap(std::move(moving), a.from < a.to ? a.to + 1 : a.to);
        } else if constexpr (std::is_same_v<A, action::Unlock>) {
          files::UnlockPrompt prompt;
          prompt.anchor = a.anchor;
          const std::optional<std::uint64_t> row =
              a.position && *a.position < files.size() ? std::optional(files[*a.position].entry_id) : std::nullopt;
          if (row && !tab.selection.contains(*row)) {
            // A row's own unlock link works on that row alone and selects it.
            tab.selection = {*row};
            tab.anchor = tab.cursor = *row;
            prompt.targets.push_back(*row);
          } else {
            for (const auto& f : files)
              if (f.locked() && tab.selection.contains(f.entry_id)) prompt.targets.push_back(f.entry_id);
          }
          // While tab.unlock is set, history_step() refuses to undo or redo, so it is set only
          // when the prompt has something to unlock.
          if (!prompt.targets.empty()) tab.unlock = std::move(prompt);
        } else if constexpr (std::is_same_v<A, action::SelectPage>) {
          const std::pair<std::uint64_t, std::size_t> key{a.entry_id, a.slot};
          if (!position_of(a.entry_id)) return;
          // Page marks and a file selection exclude each other; the cursor
          // follows the page's file, so Space previews it.
          tab.selection.clear();
          tab.cursor = a.entry_id;
          // Shift marks the run of page cards from the anchor to this one,
          // across files, in the order the grid shows them; the anchor
          // stays. An anchor or card no longer shown makes it a plain click.
          if (a.shift && tab.page_anchor) {
            const auto order = page_order();
            const auto from = std::find(order.begin(), order.end(), *tab.page_anchor);
            const auto to = std::find(order.begin(), order.end(), key);
            if (from != order.end() && to != order.end()) {
              if (!a.command) tab.marked.clear();
              // Both iterators point at real elements by now, so hi + 1 is at most end() and the
              // run includes its last card, whichever way it was marked.
              const auto [lo, hi] = std::minmax(from, to);
              tab.marked.insert(lo, hi + 1);
              return;
            }
          }
          if (!a.command) tab.marked = {key};
          else if (!tab.marked.erase(key)) tab.marked.insert(key);
          tab.page_anchor = key;
        } else if constexpr (std::is_same_v<A, action::RemovePages>) {
          if (a.page) remove_pages({*a.page});
          else if (!tab.marked.empty()) remove_pages(std::set(tab.marked));
        } else if constexpr (std::is_same_v<A, action::Expand>) {
          const auto at = position_of(a.entry_id);
          if (!at) return;
          if (!a.expand) {
            // The entry's marks stay here; the screen lets go of marks
            // without a card before it draws the next frame.
            tab.expanded.erase(a.entry_id);
            tab.scroll_to = a.entry_id;
            return;
          }
          if (can_expand(files[*at])) tab.expanded.insert(a.entry_id);
        } else if constexpr (std::is_same_v<A, action::ExpandAll>) {
          if (!a.expand) {
            tab.expanded.clear();
            tab.scroll_to = tab.cursor;
            return;
          }
          tab.expanded.clear();
          for (auto& f : files)
            if (can_expand(f)) tab.expanded.insert(f.entry_id);
        } else if constexpr (std::is_same_v<A, action::Preview>) {
          if (!position_of(a.entry_id)) return;
          tab.preview = files::Preview{a.entry_id, 0, std::nullopt, std::nullopt};
        } else if constexpr (std::is_same_v<A, action::PreviewPage>) {
          if (!position_of(a.entry_id)) return;
          tab.preview = files::Preview{a.entry_id, a.slot, std::nullopt, std::nullopt};
        } else if constexpr (std::is_same_v<A, action::PreviewFocused>) {
          // The entry: the cursor's when it is selected, else the first
          // selected; with pages marked instead, the focused card's when it
          // is marked, else the first mark in list order.
          std::optional<std::uint64_t> entry;
          std::optional<std::size_t> mark;
          if (tab.cursor && tab.selection.contains(*tab.cursor) && position_of(*tab.cursor)) entry = tab.cursor;
          for (std::size_t i = 0; i < files.size() && !entry; ++i)
            if (tab.selection.contains(files[i].entry_id)) entry = files[i].entry_id;
          if (!entry && !tab.marked.empty()) {
            if (tab.focused_card && tab.marked.contains(*tab.focused_card)) {
              entry = tab.focused_card->first;
            } else {
              for (std::size_t i = 0; i < files.size() && !entry; ++i) {
                // Marks are ordered by entry id and then slot, so searching from slot 0 finds the
                // lowest marked slot of this entry, if it has one.
                const auto first = tab.marked.lower_bound({files[i].entry_id, 0});
                if (first != tab.marked.end() && first->first == files[i].entry_id) {
                  entry = files[i].entry_id;
                  mark = first->second;
                }
              }
            }
          }
          if (!entry) return;
          // The entry may come from the focused card, which can name an entry that has since left
          // the list, so it is looked up before use.
          const auto at = position_of(*entry);
          if (!at) return;
          const CombineFile& f = files[*at];
          if (f.locked() || f.problem || !f.page_sizes || f.page_sizes->empty()) return;
          // The page: the focused card's when it shows this entry, else the
          // mark's when the entry came from one, else the first taken.
          std::size_t slot = 0;
          if (tab.focused_card) slot = tab.focused_card->first == *entry ? tab.focused_card->second : 0;
          else if (mark) slot = *mark;
          tab.preview = files::Preview{*entry, slot, std::nullopt, std::nullopt};
        } else if constexpr (std::is_same_v<A, action::DropCards>) {
          if (a.revision != tab.revision || !position_of(a.entry_id)) return;
          std::set<std::uint64_t> moving =
              tab.selection.contains(a.entry_id) ? tab.selection : std::set<std::uint64_t>{a.entry_id};
          move_to_gap(std::move(moving), a.target);
        } else if constexpr (std::is_same_v<A, action::MovePages>) {
          if (a.revision != tab.revision) return;
          const std::pair<std::uint64_t, std::size_t> dragged{a.entry_id, a.slot};
          // Dragging a marked card moves all marked pages; dragging an unmarked one moves just
          // that page and ignores the marks.
          const auto moving = tab.marked.contains(dragged) ? tab.marked : std::set{dragged};
          const auto current = combine_parts();
          const auto items = parts::items_of(current);
          auto in_moving = [&](const parts::Item& item) {
            const auto* page = std::get_if<parts::Item::Page>(&item.value);
            return page && moving.contains({page->entry_id, page->position});
          };
          const std::size_t gap = std::min(items.size(), a.gap);
          // Same arithmetic as in move_to_gap(), counted in items: a page is one item, and so is
          // an entry without a page list.
          std::size_t below = 0;
          std::vector<parts::Item> moved, kept;
          for (std::size_t i = 0; i < items.size(); ++i) {
            const bool in = in_moving(items[i]);
            if (in && i < gap) ++below;
            (in ? moved : kept).push_back(items[i]);
          }
          if (moved.empty()) return;
          const std::size_t at = std::min(kept.size(), gap - below);
          std::vector<parts::Item> next(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(at));
          next.insert(next.end(), moved.begin(), moved.end());
          next.insert(next.end(), kept.begin() + static_cast<std::ptrdiff_t>(at), kept.end());
          // A drop that leaves the list as it was also leaves the marks. After a real change they
          // must go, because their entry ids and slots describe the old list.
          if (!put_items(*this, current, next)) return;
          tab.marked.clear();
          tab.page_anchor.reset();
        } else if constexpr (std::is_same_v<A, action::Sort>) {
          // The first sort by a key is ascending, the second turns it to descending, and the third
          // goes back to ascending. Any edit that cleared tab.sort starts this over.
          const bool ascending = !(tab.sort && tab.sort->first == a.key && tab.sort->second);
          record();
          sort_by(a.key, ascending);
        }
      },
      row_action);
  std::vector<std::uint64_t> order_after;
  for (const auto& f : files) order_after.push_back(f.entry_id);
  return tab.revision != before || order_after != order_before || tab.selection != selection_before;
}

// Lists the page cards as entry id and slot in the order they are shown, which is what a shift
// selection runs along. Collapsed, locked and problem entries add nothing.
std::vector<std::pair<std::uint64_t, std::size_t>> Workflow::page_order() const {
  std::vector<std::pair<std::uint64_t, std::size_t>> out;
  for (const auto& f : files) {
    if (!tab.expanded.contains(f.entry_id) || f.locked() || f.problem) continue;
    const auto taken = f.pages_taken();
    const auto* pages = std::get_if<std::vector<std::size_t>>(&taken);
    // The grid shows no page cards for more pages than it expands.
    if (!pages || pages->size() > combine_grid::kMaxExpandedPages) continue;
    // The slot is the place within the pages taken, not a page number: an entry taking three pages
    // gives slots 0, 1 and 2 whichever pages they are.
    for (std::size_t s = 0; s < pages->size(); ++s) out.emplace_back(f.entry_id, s);
  }
  return out;
}

// Each marked page moves one place past one unmarked neighbour in the page
// list (a whole file counts as one place), as marked files do in the table.
// The marks follow the pages into the entries they land in, so the keys can
// be pressed again.
void Workflow::nudge_pages(bool up) {
  const auto current = combine_parts();
  auto items = parts::items_of(current);
  // Items carry the address they had before the move, so this test stays right while they are
  // being swapped.
  auto marked = [&](const parts::Item& item) {
    const auto* page = std::get_if<parts::Item::Page>(&item.value);
    return page && tab.marked.contains({page->entry_id, page->position});
  };
  const std::size_t m = items.size();
  if (m < 2) return;
  if (up) {
    for (std::size_t i = 1; i < m; ++i)
      if (marked(items[i]) && !marked(items[i - 1])) std::swap(items[i - 1], items[i]);
  } else {
    for (std::size_t i = m - 1; i-- > 0;)
      if (marked(items[i]) && !marked(items[i + 1])) std::swap(items[i], items[i + 1]);
  }
  // items keeps the old addresses after this call, and the mapping below depends on that. If
  // nothing moved, the marks are still correct and stay.
  if (!put_items(*this, current, items)) return;
  // The rebuilt page list stands item for item where the moved one did;
  // carry the marks and the anchor across to the pages' new addresses.
  const auto placed = parts::items_of(combine_parts());
  using Key = std::pair<std::uint64_t, std::size_t>;
  std::map<Key, Key> moved_to;
  // Old and new items can be paired by position only if there are equally many. Otherwise the map
  // stays empty, and the marks and the page anchor are dropped rather than put on the wrong pages.
  if (placed.size() == items.size()) {
    for (std::size_t i = 0; i < items.size(); ++i) {
      const auto* was = std::get_if<parts::Item::Page>(&items[i].value);
      const auto* now = std::get_if<parts::Item::Page>(&placed[i].value);
      if (was && now) moved_to[{was->entry_id, was->position}] = {now->entry_id, now->position};
    }
  }
  std::set<Key> marks;
  for (const auto& key : tab.marked)
    if (const auto it = moved_to.find(key); it != moved_to.end()) marks.insert(it->second);
  tab.marked = std::move(marks);
  if (tab.page_anchor) {
    const auto it = moved_to.find(*tab.page_anchor);
    tab.page_anchor = it != moved_to.end() ? std::optional<Key>(it->second) : std::nullopt;
  }
}

// Drops the given pages from the list. Entries that count as one block are kept, as are all pages
// that gone does not name; if gone matches nothing, there is no undo step and the marks stay.
void Workflow::remove_pages(const std::set<std::pair<std::uint64_t, std::size_t>>& gone) {
  const auto current = combine_parts();
  std::vector<parts::Item> kept;
  for (const auto& item : parts::items_of(current)) {
    const auto* page = std::get_if<parts::Item::Page>(&item.value);
    if (!page || !gone.contains({page->entry_id, page->position})) kept.push_back(item);
  }
  if (!put_items(*this, current, kept)) return;
  tab.marked.clear();
  tab.page_anchor.reset();
}

// ---- Staging history ----

files::Snapshot Workflow::snapshot() const { return files::Snapshot{files, tab.selection, tab.sort}; }

// Starts a new revision and a new branch of history, so the redo steps no longer apply and are
// cleared. It leaves tab.pending alone, unlike record().
void Workflow::push_undo(files::Snapshot step) {
  ++tab.revision;
  tab.undo.push_back(std::move(step));
  // One step is added per call, so dropping the oldest one is enough to hold the limit.
  if (tab.undo.size() > kHistorySteps) tab.undo.erase(tab.undo.begin());
  tab.redo.clear();
}

// Must run before the change it covers, because the snapshot is taken from the list as it stands.
void Workflow::record() {
  push_undo(snapshot());
  tab.pending.reset();
}

// Undo and redo are the same step with the two stacks exchanged. Returns false if there is nothing
// to step to.
bool Workflow::history_step(bool undo) {
  // The list stays as the open unlock prompt sees it.
  if (tab.unlock) return false;
  auto& from = undo ? tab.undo : tab.redo;
  auto& to = undo ? tab.redo : tab.undo;
  if (from.empty()) return false;
  files::Snapshot step = std::move(from.back());
  from.pop_back();
  // The present list goes to the other stack before it is replaced. No trimming is needed here: a
  // step only passes from one stack to the other, so together they hold no more than push_undo()
  // allowed.
  to.push_back(snapshot());
  files = std::move(step.files);
  tab.selection = std::move(step.selection);
  // Marks name pages of the list that was: none carries over.
  tab.marked.clear();
  tab.page_anchor.reset();
  tab.sort = step.sort;
  tab.pending.reset();
  // The revision moves on even when undoing, so a cache or a drag from an earlier state can't
  // match the restored list by chance.
  ++tab.revision;
  return true;
}

// ---- Combining ----

bool Workflow::combine(CombineHost& host) {
  // Refuses only a list without a single readable entry. The stricter conditions, such as two
  // distinct sources, are in readiness(), which is not called here.
  if (files.empty() || std::all_of(files.begin(), files.end(), [](const CombineFile& f) { return f.unreadable(); }))
    return false;
  std::vector<quarn_engine::session::CombineInput> inputs;
  // Runs parallel to inputs: groups[i] is the source of inputs[i], which tells the session which
  // parts come from the same file. Both must be filled in the same pass.
  std::vector<std::uint64_t> groups;
  std::set<std::uint64_t> sources;
  for (const auto& f : files) {
    if (f.unreadable()) continue;
    sources.insert(f.source_id);
    std::optional<std::string> range;
    // A range of nothing but blanks is passed on as no range at all. Any other text goes through
    // unchanged.
    if (!quarn_print::range::trim_blanks(f.range).empty()) range = f.range;
    inputs.push_back({files::part_name(f.name), f.bytes, std::move(range)});
    groups.push_back(f.source_id);
  }
  auto combined = host.session().combine_grouped(inputs, groups);
  if (!combined) {
    host.notify_fmt("Couldn't combine files: {e}", {{"e", combined.error().message()}});
    return false;
  }
  // The list goes only once the result is open: a result that does not
  // open leaves everything staged for another try.
  const std::string notice =
      i18n::fmt(i18n::t("Combined {n} files"), {{"n", std::to_string(sources.size())}});
  if (!host.open_created("Combined.pdf", *combined, notice)) return false;
  close();
  host.hide_combine_tab();
  return true;
}

namespace {

// One step along a list of n places: forward unless already in the last
// run of k places, back unless within the first k.
std::size_t step_index(std::size_t n, std::size_t at, std::size_t k, bool forward) {
  // Needs n and k of at least 1. With n = 10 and k = 4 the last run starts at 9 - 9 % 4 = 8: from
  // 5 the step reaches 9, from 6 it is held at 9, and from 8 it stays. Going back, 5 leads to 1
  // and 3 stays.
  if (forward) return at >= (n - 1) - ((n - 1) % k) ? at : std::min(n - 1, at + k);
  return at >= k ? at - k : at;
}

}  // namespace

// Finds the file the cursor reaches after a step of count places. card_files gives the file
// position behind each grid card, in card order, so a file shown as pages occurs several times.
std::optional<std::size_t> step_target(std::size_t n, std::optional<std::size_t> cursor, std::size_t count,
                                       bool forward, std::span<const std::size_t> card_files) {
  if (n == 0) return std::nullopt;
  // Without a usable cursor, a forward step starts at the first file and a backward one at the
  // last.
  if (!cursor || *cursor >= n) return forward ? 0 : n - 1;
  const std::size_t k = std::max<std::size_t>(1, count);
  // Steps of one go from file to file even across page cards. Without more cards than files there
  // is nothing extra to count, so plain positions will do.
  if (k < 2 || card_files.size() <= n) return step_index(n, *cursor, k, forward);
  // Some files are page cards: rows are counted in cards.
  const auto first = std::find(card_files.begin(), card_files.end(), *cursor);
  if (first == card_files.end()) return cursor;
  const auto last = std::find(card_files.rbegin(), card_files.rend(), *cursor);
  // Forward counts from the file's last card, back from its first. For cards 0 1 1 1 2 3, cursor 1
  // and count 2, forward goes from card 3 to card 5, which is file 3; back starts at card 1, in
  // the first row, and stays.
  const std::size_t from = forward ? static_cast<std::size_t>(card_files.rend() - last - 1)
                                   : static_cast<std::size_t>(first - card_files.begin());
  const std::size_t to = card_files[step_index(card_files.size(), from, k, forward)];
  // The card list is the last grid frame's; a file gone since then stays put.
  return to < n ? to : *cursor;
}

// Takes a non-const entry because it runs the range check. A locked entry, one with a problem or
// one whose range fails can't expand, and the checked count must lie between 2 and 2000 inclusive.
bool can_expand(CombineFile& f) {
  if (f.locked() || f.problem) return false;
  const files::RangeCheck check = f.checked_range();
  const auto* ok = std::get_if<std::pair<std::uint64_t, std::size_t>>(&check);
  return ok && ok->first >= 2 && ok->first <= 2000;
}

void Workflow::close() {
  // The revision is carried over and moved on, because a fresh tab would start again from its
  // initial value and a drag begun on the old list could then match the new one.
  const std::uint64_t revision = tab.revision;
  tab = CombineTab{};
  tab.revision = revision + 1;
  files.clear();
  // Renames of files no longer staged must never show for new ones.
  conflicts = ConflictPreview{};
}

}  // namespace quarn_desktop::workflows::combine_ui
