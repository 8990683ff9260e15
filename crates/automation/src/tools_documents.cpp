// Document tools: listing and describing the open documents, metadata and
// attachments, undo and redo, saved revisions, the initial view, size
// reduction and the space audit. A tool that changes the document reads and
// checks every argument first and then applies one edit, so a refused call
// leaves nothing behind and an accepted one is a single undo step.
#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "families.hpp"
#include "quarn_automation/automation.hpp"
#include "quarn_automation/json.hpp"
#include "quarn_automation/paths.hpp"
#include "quarn_automation/report.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_engine/edit.hpp"
#include "quarn_optimize/audit.hpp"
#include "quarn_organize/attachments.hpp"
#include "quarn_organize/view.hpp"

namespace quarn_automation::families {

namespace {

using dispatch::Output;
using error::ToolError;
using json::Args;
namespace edit = quarn_engine::edit;
namespace view = quarn_organize::view;

// Turns the result of an edit into a tool's reply, for the tools that have nothing to add to what
// apply() answers.
Output with(std::expected<Json, ToolError> applied) {
  if (!applied) return std::unexpected(applied.error());
  return one(std::move(*applied));
}

// A document the engine could not read for editing has no revisions, view
// settings or audit to report: saying so beats answering made-up defaults.
std::expected<void, ToolError> readable(const quarn_engine::document::Document& d) {
  if (!d.has_object_layer()) return std::unexpected(error::failed(d.no_editor()));
  return {};
}

// ---- listing and information ----

Output doc_list(Automation& a, const Json&) {
  // Starts as an array so that a session with no open documents answers [] and not null. The
  // arguments are ignored.
  Json documents = Json::array();
  for (const auto& d : a.session.documents) documents.push_back(json::summary(d));
  return one(Json{{"documents", std::move(documents)}});
}

Output doc_info(Automation& a, const Json& args) {
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  a.session.refresh_fonts((*d)->id());
  // The refresh may have replaced the document's summary.
  auto after = a.doc(args);
  if (!after) return std::unexpected(after.error());
  return one(json::info(**after));
}

Output doc_set_info(Automation& a, const Json& args) {
  // Only the check counts here; apply() finds the document again from the same arguments. It puts
  // a missing document ahead of a missing key or value in what the caller is told.
  // attachment_delete and standards_remove_id begin the same way.
  if (auto d = a.doc(args); !d) return std::unexpected(d.error());
  auto key = Args(args).str("key");
  if (!key) return std::unexpected(key.error());
  auto value = Args(args).str("value");
  if (!value) return std::unexpected(value.error());
  return with(a.apply(args, edit::SetDocumentInfo{std::string(*key), std::string(*value)}));
}

// ---- attachments ----

Output attachment_add(Automation& a, const Json& args) {
  // The arguments are read before the file, so a wrongly typed name or description is refused
  // without touching the disk.
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  auto text = Args(args).str("path");
  if (!text) return std::unexpected(text.error());
  auto given = Args(args).opt_str("name");
  if (!given) return std::unexpected(given.error());
  auto description = Args(args).opt_str("description");
  if (!description) return std::unexpected(description.error());
  auto path = a.resolve_for(*text, false, false);
  if (!path) return std::unexpected(path.error());
  auto bytes = a.read_input(*path);
  if (!bytes) return std::unexpected(bytes.error());

  // The given name wins, then the last component of the path; a path without one leaves the name
  // empty.
  std::string name;
  if (*given)
    name = std::string(**given);
  else if (path->has_filename())
    name = path_text(path->filename());
  edit::AddAttachment attach;
  // Looked up by the chosen name, not by the path, so a file attached under another extension gets
  // the type of that extension. With no match the media type stays unset.
  if (auto mime = quarn_organize::attachments::mime_for_name(name)) attach.media_type = std::string(*mime);
  if (*description) attach.description = std::string(**description);
  attach.file_name = name;
  attach.bytes = std::make_shared<const quarn_cos::Contents>(std::move(*bytes));

  // The engine makes the name unique in the document; the key it chose is
  // the one the attachment list did not hold before.
  const auto before = json::document_attachment_keys((*d)->info().attachments);
  auto applied = a.apply(args, std::move(attach));
  if (!applied) return std::unexpected(applied.error());
  auto after = a.doc(args);
  if (!after) return std::unexpected(after.error());
  // Compares the key lists from before and after the edit. With a and b before, and a, b and c
  // after, the answer is c, which may differ from the name asked for. If no new key turns up, the
  // name is returned empty.
  std::string key;
  for (const auto& k : json::document_attachment_keys((*after)->info().attachments))
    if (std::find(before.begin(), before.end(), k) == before.end()) {
      key = k;
      break;
    }
  return one(Json{{"document", std::move(*applied)}, {"name", std::move(key)}});
}

Output attachment_delete(Automation& a, const Json& args) {
  if (auto d = a.doc(args); !d) return std::unexpected(d.error());
  auto name = Args(args).str("name");
  if (!name) return std::unexpected(name.error());
  return with(a.apply(args, edit::DeleteAttachment{std::string(*name)}));
}

// ---- standards ----

Output standards_remove_id(Automation& a, const Json& args) {
  if (auto d = a.doc(args); !d) return std::unexpected(d.error());
  auto standard = Args(args).str("standard");
  if (!standard) return std::unexpected(standard.error());
  // The edit takes a number: 0 for pdfa and 1 for pdfx. The words are matched exactly, so "PDFA"
  // is refused.
  std::uint8_t which = 0;
  if (*standard == "pdfa")
    which = 0;
  else if (*standard == "pdfx")
    which = 1;
  else
    return std::unexpected(ToolError::invalid(fmt::format("standard must be pdfa or pdfx, not {}", *standard)));
  return with(a.apply(args, edit::RemoveStandardId{which}));
}

// ---- undo and redo ----

Output step(Automation& a, const Json& args, bool forward) {
  // Serves both undo and redo. The id is copied out first, and the document is looked up again
  // after the step so that the summary shows the new state. The reply names the step under
  // "undone" or "redone", depending on the direction.
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  auto id = (*d)->id();
  auto label = forward ? a.session.redo(id) : a.session.undo(id);
  if (!label) return std::unexpected(error::failed(label.error()));
  auto after = a.doc(args);
  if (!after) return std::unexpected(after.error());
  return one(Json{{"document", json::summary(**after)}, {forward ? "redone" : "undone", label->text}});
}

// ---- revisions ----

Output doc_revisions(Automation& a, const Json& args) {
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  if (auto ok = readable(**d); !ok) return std::unexpected(ok.error());
  Json revisions = Json::array();
  // Each end is an offset in the file, and a revision's size is the distance from the end before
  // it. Ends of 1000 and 1500 give revision 1 with 1000 bytes and revision 2 with 500. The ends
  // must come in ascending order, as an unsigned difference would wrap otherwise.
  std::uint64_t previous = 0;
  std::size_t number = 0;
  auto ends = (*d)->revision_ends();
  if (!ends) return std::unexpected(error::failed(ends.error()));
  for (auto end : *ends) {
    revisions.push_back(
        Json{{"bytes", end - previous}, {"end", end}, {"revision", ++number}, {"signed_by", Json::array()}});
    previous = end;
  }
  return one(Json{{"revisions", std::move(revisions)}, {"unsaved_changes", (*d)->is_modified()}});
}

Output doc_open_revision(Automation& a, const Json& args) {
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  // Read as optional so that a missing number gets its own sentence below, apart from the error
  // for a wrong type.
  auto revision = Args(args).opt_int("revision");
  if (!revision) return std::unexpected(revision.error());
  if (!*revision) return std::unexpected(ToolError::invalid("revision is required"));
  // Numbers below 1 go to the engine as 0, which it refuses with the count
  // of revisions the file has.
  const auto number = **revision < 1 ? std::size_t{0} : static_cast<std::size_t>(**revision);
  // An earlier revision is no larger than the file that holds it.
  if (auto room = a.room_for((*d)->current_bytes() ? (*d)->current_bytes()->size() : 0); !room)
    return std::unexpected(room.error());
  auto opened = a.session.open_revision((*d)->id(), number);
  if (!opened) return std::unexpected(ToolError::failure(opened.error()));
  // The reply describes the newly opened document, so the caller learns the id to use for it. The
  // lookup can give null, which is tested before use.
  const auto* fresh = a.session.get(*opened);
  if (!fresh) return std::unexpected(ToolError::failure("the document vanished"));
  return one(json::summary(*fresh));
}

// ---- size ----

Output doc_reduce(Automation& a, const Json& args) {
  // Applies no edit to the open document: the reduced form goes to a new file, and the reply
  // compares the two sizes.
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  const auto id = (*d)->id();
  // Counts as 0 when the document has no current bytes. Nothing can be smaller than that, so no
  // file is written in that case.
  const std::uint64_t before = (*d)->current_bytes() ? (*d)->current_bytes()->size() : 0;
  auto text = Args(args).str("path");
  if (!text) return std::unexpected(text.error());
  auto path = a.resolve_for(*text, true, true);
  if (!path) return std::unexpected(path.error());
  // The output path is settled before the reduction runs, so a refused path does not cost the work
  // of reducing the document.
  if (auto claimed = claim_copy(a, *text, *path, **d); !claimed) return std::unexpected(claimed.error());
  auto reduced = a.session.reduced_bytes(id);
  if (!reduced) return std::unexpected(error::failed(reduced.error()));
  const std::uint64_t after = reduced->bytes ? reduced->bytes->size() : 0;
  // A copy that saves nothing is not worth a file.
  const bool written = reduced->bytes && after < before;
  if (written)
    if (auto w = write_new_output(a, *path, *reduced->bytes); !w) return std::unexpected(w.error());
  // The path is answered even when no file was made, so a caller has to look at written before
  // opening it.
  return one(Json{{"bytes_after", after},
                  {"bytes_before", before},
                  {"images_refused", reduced->images_refused},
                  {"merged_objects", reduced->merged_objects},
                  {"path", path_text(*path)},
                  {"written", written}});
}

// Two decimals, halves away from zero; null when it is not a number.
Json two_decimals(double value) {
  // The scaled value is tested, not the input, because the multiplication can overflow: 1e307
  // times 100 is infinite and becomes null. JSON has no way to write infinity or NaN.
  const double scaled = std::round(value * 100.0) / 100.0;
  return std::isfinite(scaled) ? Json(scaled) : Json(nullptr);
}

Output doc_audit_space(Automation& a, const Json& args) {
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  auto rows = (*d)->audit_space();
  if (!rows) return std::unexpected(error::failed(rows.error()));
  Json categories = Json::array();
  for (const auto& row : *rows)
    categories.push_back(Json{{"bytes", row.bytes},
                              {"category", std::string(quarn_optimize::audit::automation_name(row.category))},
                              {"percent", two_decimals(row.percent)}});
  return one(Json{{"categories", std::move(categories)}});
}

// ---- initial view ----

constexpr std::pair<std::string_view, view::Navigation> kNavigation[] = {
    {"page", view::Navigation::PageOnly},
    {"bookmarks", view::Navigation::Bookmarks},
    {"pages", view::Navigation::Pages},
    {"attachments", view::Navigation::Attachments},
    {"layers", view::Navigation::Layers},
};
// Indexed by the enumerator's number in view_json, so the order here has to follow the
// enumeration, and a new enumerator needs an entry or the read goes past the end. These are the
// words shown in replies; the words accepted as arguments are in the table above, so "page" goes
// in and "PageOnly" comes out.
constexpr std::string_view kNavigationShown[] = {"PageOnly", "Bookmarks", "Pages", "Attachments", "Layers"};

// Searched by name, so its order is free, unlike that of the table of shown names below.
constexpr std::pair<std::string_view, view::Layout> kLayout[] = {
    {"default", view::Layout::Default},
    {"single", view::Layout::SinglePage},
    {"continuous", view::Layout::SinglePageContinuous},
    {"two_up", view::Layout::TwoUp},
    {"two_up_continuous", view::Layout::TwoUpContinuous},
    {"two_up_cover", view::Layout::TwoUpCoverPage},
    {"two_up_continuous_cover", view::Layout::TwoUpContinuousCoverPage},
};
constexpr std::string_view kLayoutShown[] = {"Default",         "SinglePage",     "SinglePageContinuous",
                                             "TwoUp",           "TwoUpContinuous", "TwoUpCoverPage",
                                             "TwoUpContinuousCoverPage"};

using Zoom = view::Magnification::Kind;
// Percent has no word here because a percentage is given as a number, which doc_initial_view
// handles apart.
constexpr std::pair<std::string_view, Zoom> kZoom[] = {
    {"default", Zoom::Default},     {"actual", Zoom::ActualSize},    {"fit_page", Zoom::FitPage},
    {"fit_width", Zoom::FitWidth},  {"fit_height", Zoom::FitHeight}, {"fit_visible", Zoom::FitVisible},
};
// Holds no entry for Percent, so that kind must be dealt with before this table is indexed, as
// view_json does.
constexpr std::string_view kZoomShown[] = {"Default",   "ActualSize", "FitPage",
                                           "FitWidth",  "FitHeight",  "FitVisible"};

// A word of the table for a string argument. Nothing when the argument is
// absent; the unknown word or the wrong type is an argument error.
template <typename T, std::size_t N>
std::expected<std::optional<T>, ToolError> word(const Json& args, std::string_view key,
                                                const std::pair<std::string_view, T> (&table)[N]) {
  // The value type and table length are deduced from the table, so navigation and layout share
  // this code. Words are compared exactly, and an absent argument leaves the caller's present
  // setting alone.
  const Json* v = Args(args).get(key);
  if (!v) return std::optional<T>();
  if (!v->is_string()) return std::unexpected(Args::wrong(key, "a string"));
  const auto& text = v->get_ref<const std::string&>();
  for (const auto& [name, value] : table)
    if (name == text) return std::optional<T>(value);
  return std::unexpected(ToolError::invalid(fmt::format("unknown {} {}", key, quote_name(text))));
}

// A percentage in its shortest round-trip form, with at least one decimal.
std::string percent_text(double value) {
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text = ec == std::errc() ? std::string(buffer, end) : fmt::format("{}", value);
  // 100 comes out as "100" and gains a decimal, giving Percent(100.0), while 62.5 stays
  // Percent(62.5). The letters in the search keep ".0" off exponents and, through the n, off "inf"
  // and "nan".
  if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
  return "Percent(" + text + ")";
}

Json view_json(const view::InitialView& v) {
  Json out = Json::object();
  out["binding"] = v.right_to_left ? "right" : "left";
  out["center_window"] = v.center_window;
  out["display_title"] = v.display_doc_title;
  out["fit_window"] = v.fit_window;
  out["full_screen"] = v.full_screen;
  out["hide_menubar"] = v.hide_menubar;
  out["hide_toolbar"] = v.hide_toolbar;
  out["hide_window_ui"] = v.hide_window_ui;
  out["language"] = v.lang ? Json(*v.lang) : Json(nullptr);
  out["layout"] = std::string(kLayoutShown[static_cast<std::size_t>(v.layout)]);
  // The percentage is tested first because the table of shown names has no entry for it.
  out["magnification"] = v.magnification.kind == Zoom::Percent
                             ? percent_text(v.magnification.percent)
                             : std::string(kZoomShown[static_cast<std::size_t>(v.magnification.kind)]);
  out["navigation"] = std::string(kNavigationShown[static_cast<std::size_t>(v.navigation)]);
  // Pages are held from 0 and shown from 1; the page argument is turned the other way in
  // doc_initial_view.
  out["page"] = v.page + 1;
  return out;
}

// Settings are equal member by member; two percentages by their number only.
bool same_view(const view::InitialView& x, const view::InitialView& y) {
  // Works on copies because the unused percentage has to be cleared. A fit-page setting carrying
  // 50 and one carrying 0 mean the same; without this, naming the present magnification again
  // could count as a change and cost an undo step.
  view::InitialView a = x, b = y;
  if (a.magnification.kind != Zoom::Percent) a.magnification.percent = 0;
  if (b.magnification.kind != Zoom::Percent) b.magnification.percent = 0;
  return a == b;
}

Output doc_initial_view(Automation& a, const Json& args) {
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  // A document that can't be edited still answers with the default
  // settings; only a change to it is refused, by the edit itself.
  view::InitialView current;
  if ((*d)->has_object_layer()) {
    const auto read = (*d)->initial_view();
    if (!read) return std::unexpected(error::failed(read.error()));
    current = *read;
  }
  // Starts as the present settings, so each argument overrides one of them and the rest are
  // carried over. current stays untouched for the comparison at the end.
  view::InitialView next = current;

  auto navigation = word(args, "navigation", kNavigation);
  if (!navigation) return std::unexpected(navigation.error());
  if (*navigation) next.navigation = **navigation;
  auto layout = word(args, "layout", kLayout);
  if (!layout) return std::unexpected(layout.error());
  if (*layout) next.layout = **layout;

  if (const Json* v = Args(args).get("magnification")) {
    if (v->is_string()) {
      const auto& text = v->get_ref<const std::string&>();
      auto found = std::find_if(std::begin(kZoom), std::end(kZoom), [&](const auto& e) { return e.first == text; });
      if (found == std::end(kZoom))
        return std::unexpected(ToolError::invalid(fmt::format("unknown magnification {}", quote_name(text))));
      // A named magnification carries the percentage 0, which same_view leaves out of the
      // comparison.
      next.magnification = view::Magnification{found->second, 0};
    } else if (v->is_number()) {
      // Out-of-range numbers are pulled in and not refused: 0.5 becomes 1 and 10000 becomes 6400.
      next.magnification = view::Magnification{Zoom::Percent, std::clamp(v->get<double>(), 1.0, 6400.0)};
    } else {
      return std::unexpected(ToolError::invalid("magnification is a name or a percentage"));
    }
  }

  auto page = Args(args).opt_int("page");
  if (!page) return std::unexpected(page.error());
  // 1, 0 and negative numbers all mean the first page, and 3 is stored as 2. Handling values below
  // 2 apart keeps a negative number from reaching the unsigned cast. The number is not compared
  // with the page count here.
  if (*page) next.page = **page < 2 ? 0 : static_cast<std::uint64_t>(**page - 1);

  // Pairs each argument with the member it sets, so a further flag needs one more row here. Its
  // value still has to be added to view_json to show up in the reply.
  const std::pair<std::string_view, bool view::InitialView::*> flags[] = {
      {"fit_window", &view::InitialView::fit_window},
      {"center_window", &view::InitialView::center_window},
      {"full_screen", &view::InitialView::full_screen},
      {"display_title", &view::InitialView::display_doc_title},
      {"hide_menubar", &view::InitialView::hide_menubar},
      {"hide_toolbar", &view::InitialView::hide_toolbar},
      {"hide_window_ui", &view::InitialView::hide_window_ui},
  };
  for (const auto& [key, member] : flags) {
    auto flag = Args(args).opt_bool(key);
    if (!flag) return std::unexpected(flag.error());
    // An explicit false is stored too, so a flag can be switched off; an absent one keeps its
    // value.
    if (*flag) next.*member = **flag;
  }

  auto language = Args(args).opt_str("language");
  if (!language) return std::unexpected(language.error());
  if (*language) {
    std::string_view text = **language;
    // Trims white space from both ends, so " en-GB " is stored as "en-GB". For blank text nothing
    // is found at either end: the view becomes empty, the second search returns npos, and npos + 1
    // wraps to 0, so the cut stays empty. An empty result removes the language setting.
    const auto first = text.find_first_not_of(" \t\r\n\f\v");
    text = first == std::string_view::npos ? std::string_view() : text.substr(first);
    text = text.substr(0, text.find_last_not_of(" \t\r\n\f\v") + 1);
    next.lang = text.empty() ? std::nullopt : std::optional<std::string>(std::string(text));
  }

  auto binding = Args(args).opt_str("binding");
  if (!binding) return std::unexpected(binding.error());
  if (*binding) {
    if (**binding == "left")
      next.right_to_left = false;
    else if (**binding == "right")
      next.right_to_left = true;
    else
      return std::unexpected(
          ToolError::invalid(fmt::format("binding is left or right, not {}", quote_name(**binding))));
  }

  Json out = Json::object();
  // A call that changes nothing applies no edit and adds no undo step, which makes the tool usable
  // for just reading the settings. The reply then holds initial_view alone; otherwise it is added
  // to what the edit answered.
  if (!same_view(current, next)) {
    auto applied = a.apply(args, edit::SetInitialView{next});
    if (!applied) return std::unexpected(applied.error());
    out = std::move(*applied);
  }
  out["initial_view"] = view_json(next);
  return one(std::move(out));
}

}  // namespace

// The table's functions take the automation object and the arguments, so undo and redo are wrapped
// in lambdas that supply the direction step() needs.
void add_documents(Table& t) {
  t.insert({
      {"doc_list", doc_list},
      {"doc_info", doc_info},
      {"doc_set_info", doc_set_info},
      {"attachment_add", attachment_add},
      {"attachment_delete", attachment_delete},
      {"standards_remove_id", standards_remove_id},
      {"edit_undo", [](Automation& a, const Json& args) { return step(a, args, false); }},
      {"edit_redo", [](Automation& a, const Json& args) { return step(a, args, true); }},
      {"doc_revisions", doc_revisions},
      {"doc_open_revision", doc_open_revision},
      {"doc_reduce", doc_reduce},
      {"doc_audit_space", doc_audit_space},
      {"doc_initial_view", doc_initial_view},
  });
}

}  // namespace quarn_automation::families
