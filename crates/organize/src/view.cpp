/*
 * Reads how a document asks to be opened into an InitialView, and writes an InitialView back to
 * the document catalog. Both directions translate between enum values and PDF names, with matching
 * helpers for reading and writing, so a new value needs a change on each side. Writing first reads
 * the current view, because the stored open action is touched only when the page or magnification
 * differs. The catalog changes are gathered on a copy and stored in one step after the page and
 * catalog checks have passed.
 */
#include "quarn_organize/view.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include <fmt/format.h>

#include "quarn_organize/import_copy.hpp"
#include "quarn_organize/import_walk.hpp"
#include "quarn_organize/outline.hpp"

namespace quarn_organize::view {

namespace {

using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjectPtr;

// Returns a copy, so the result outlives the resolved object it was read from. A missing value and
// one of another type both give nullopt.
std::optional<Dict> dict_of(const Document& document, const Object* value) {
  if (!value) return std::nullopt;
  auto resolved = document.resolve(*value);
  if (const auto* d = resolved->dict_or_stream_dict()) return *d;
  return std::nullopt;
}

std::optional<std::string> name_of(const Document& document, const Object* value) {
  if (!value) return std::nullopt;
  auto resolved = document.resolve(*value);
  if (auto n = resolved->as_name()) return std::string(*n);
  return std::nullopt;
}

// Unknown names, UseNone among them, fall through to PageOnly. With attachments_allowed false,
// UseAttachments does too, since PDF does not list it among the values of NonFullScreenPageMode.
Navigation navigation_of(std::string_view name, bool attachments_allowed) {
  if (name == "UseOutlines") return Navigation::Bookmarks;
  if (name == "UseThumbs") return Navigation::Pages;
  if (name == "UseAttachments" && attachments_allowed) return Navigation::Attachments;
  if (name == "UseOC") return Navigation::Layers;
  return Navigation::PageOnly;
}

// The inverse of layout_name; the two have to stay in step. An unknown name reads as Default,
// which is written back by removing the key.
Layout layout_of(std::string_view name) {
  if (name == "SinglePage") return Layout::SinglePage;
  if (name == "OneColumn") return Layout::SinglePageContinuous;
  if (name == "TwoPageLeft") return Layout::TwoUp;
  if (name == "TwoColumnLeft") return Layout::TwoUpContinuous;
  if (name == "TwoPageRight") return Layout::TwoUpCoverPage;
  if (name == "TwoColumnRight") return Layout::TwoUpContinuousCoverPage;
  return Layout::Default;
}

// Reads an explicit destination laid out as page, kind, then the kind's parameters. Whatever is
// too short or not understood gives the default magnification instead of an error.
Magnification magnification_of(const Document& document, const quarn_cos::object::Array& dest) {
  using Kind = Magnification::Kind;
  if (dest.size() < 2) return {};
  // The resolved object is held while its name is read.
  auto kind_object = document.resolve(dest[1]);
  auto kind = kind_object->as_name();
  if (!kind) return {};
  if (*kind == "Fit") return {Kind::FitPage};
  if (*kind == "FitH") return {Kind::FitWidth};
  if (*kind == "FitV") return {Kind::FitHeight};
  if (*kind == "FitB" || *kind == "FitBH" || *kind == "FitBV") return {Kind::FitVisible};
  // XYZ carries left, top and zoom after its name, so the zoom is element 4 and five elements are
  // needed. A zoom of 1.25 becomes 125 percent; a zoom of 0 means "unchanged" in PDF and gives the
  // default.
  if (*kind != "XYZ" || dest.size() < 5) return {};
  auto zoom = document.resolve(dest[4])->as_f64();
  if (!zoom || !std::isfinite(*zoom) || *zoom <= 0) return {};
  // The tolerance lets a zoom such as 1.0000005, off by rounding alone, still count as actual
  // size.
  if (std::fabs(*zoom - 1) < 0.000001) return {Kind::ActualSize};
  return {Kind::Percent, *zoom * 100};
}

}  // namespace

// Hands out a copy of the dictionary with its reference, so later changes to the document do not
// reach the copy. A missing root and a root that is no dictionary give the same error.
std::expected<std::pair<quarn_cos::object::ObjRef, Dict>, OrganizeError> catalog(const Document& document) {
  auto root = document.root();
  if (!root) return std::unexpected(OrganizeError::no_page_tree());
  auto object = document.get(*root);
  const auto* dict = object ? object->dict_or_stream_dict() : nullptr;
  if (!dict) return std::unexpected(OrganizeError::no_page_tree());
  return std::pair{*root, *dict};
}

// Cannot report failure: without a usable catalog, or where an entry is missing or of the wrong
// type, the affected fields keep their defaults.
InitialView initial_view(const Document& document) {
  InitialView view;
  auto found = catalog(document);
  if (!found) return view;
  // Points into found, which therefore has to live as long as this pointer is used.
  const Dict* catalog = &found->second;

  if (auto mode = name_of(document, catalog->get("PageMode"))) {
    if (*mode == "FullScreen") {
      view.full_screen = true;
    } else {
      view.navigation = navigation_of(*mode, true);
    }
  }
  if (auto layout = name_of(document, catalog->get("PageLayout"))) view.layout = layout_of(*layout);
  if (const auto* lang = catalog->get("Lang")) {
    auto resolved = document.resolve(*lang);
    if (const auto* s = resolved->as_string()) {
      auto text = s->to_text();
      if (!text.empty()) view.lang = std::move(text);
    }
  }

  if (auto prefs = dict_of(document, catalog->get("ViewerPreferences"))) {
    // A missing key or a value that is not a boolean counts as false.
    auto flag = [&](std::string_view key) {
      const auto* v = prefs->get(key);
      return v && document.resolve(*v)->as_bool().value_or(false);
    };
    view.fit_window = flag("FitWindow");
    view.center_window = flag("CenterWindow");
    view.display_doc_title = flag("DisplayDocTitle");
    view.hide_menubar = flag("HideMenubar");
    view.hide_toolbar = flag("HideToolbar");
    view.hide_window_ui = flag("HideWindowUI");
    // A missing or unreadable /Direction is nullopt and compares unequal, so it means left to
    // right.
    view.right_to_left = name_of(document, prefs->get("Direction")) == std::optional<std::string>("R2L");
    // NonFullScreenPageMode has a meaning only when the document opens in full screen, so it is
    // ignored otherwise.
    if (view.full_screen) {
      if (auto mode = name_of(document, prefs->get("NonFullScreenPageMode"))) {
        view.non_full_screen_navigation = navigation_of(*mode, false);
      }
    }
  }

  const auto* open = catalog->get("OpenAction");
  if (!open) return view;
  auto action = document.resolve(*open);
  std::optional<quarn_cos::object::Array> dest;
  outline::Targets targets;
  // An open action is either a destination itself or an action dictionary. Of the dictionaries
  // only GoTo is followed; other actions leave page and magnification at their defaults.
  if (action->as_array() || action->as_name() || action->as_string()) {
    dest = outline::explicit_dest(document, targets, *action, 0);
  } else if (const auto* d = action->dict_or_stream_dict()) {
    const auto* s = d->get("S");
    const auto* target = d->get("D");
    if (s && s->as_name() == std::optional<std::string_view>("GoTo") && target) {
      dest = outline::explicit_dest(document, targets, *target, 0);
    }
  }
  if (!dest || dest->empty()) return view;

  // The page becomes its zero-based place in the walked list, so a reference to the third page
  // gives 2. A reference not found there leaves the page at its default, yet the magnification is
  // still read.
  if (auto ref = (*dest)[0].as_ref()) {
    auto pages = walk(document);
    if (pages) {
      auto at = std::find_if(pages->begin(), pages->end(), [&](const auto& page) { return page.first == *ref; });
      if (at != pages->end()) view.page = static_cast<std::uint64_t>(at - pages->begin());
    }
  } else if ((*dest)[0].kind() == Object::Kind::Integer) {
    // Only an integer numbers a page; a real there names none.
    if (auto n = (*dest)[0].as_int(); n && *n > 0) view.page = static_cast<std::uint64_t>(*n);
  }
  view.magnification = magnification_of(document, *dest);
  return view;
}

namespace {

// Null stands for PageOnly and makes the caller remove /PageMode, whose default is UseNone.
const char* navigation_name(Navigation n) {
  switch (n) {
    case Navigation::Bookmarks: return "UseOutlines";
    case Navigation::Pages: return "UseThumbs";
    case Navigation::Attachments: return "UseAttachments";
    case Navigation::Layers: return "UseOC";
    case Navigation::PageOnly: break;
  }
  return nullptr;
}

const char* layout_name(Layout l) {
  switch (l) {
    case Layout::SinglePage: return "SinglePage";
    case Layout::SinglePageContinuous: return "OneColumn";
    case Layout::TwoUp: return "TwoPageLeft";
    case Layout::TwoUpContinuous: return "TwoColumnLeft";
    case Layout::TwoUpCoverPage: return "TwoPageRight";
    case Layout::TwoUpContinuousCoverPage: return "TwoColumnRight";
    case Layout::Default: break;
  }
  return nullptr;
}

// The destination that opens `page` at the requested magnification; none
// for the default view of the first page.
std::optional<quarn_cos::object::Array> destination_of(const InitialView& view, quarn_cos::object::ObjRef page) {
  using Kind = Magnification::Kind;
  using quarn_cos::object::Null;
  quarn_cos::object::Array dest{Object(page)};
  switch (view.magnification.kind) {
    case Kind::Default:
      // A later page needs a destination even at default magnification. The nulls in XYZ tell the
      // viewer to keep its current position and zoom.
      if (view.page == 0) return std::nullopt;
      dest.insert(dest.end(), {Object::name("XYZ"), Object(Null{}), Object(Null{}), Object(Null{})});
      break;
    case Kind::ActualSize:
      dest.insert(dest.end(), {Object::name("XYZ"), Object(Null{}), Object(Null{}), Object::real(1.0)});
      break;
    case Kind::FitPage: dest.push_back(Object::name("Fit")); break;
    case Kind::FitWidth: dest.insert(dest.end(), {Object::name("FitH"), Object(Null{})}); break;
    case Kind::FitHeight: dest.insert(dest.end(), {Object::name("FitV"), Object(Null{})}); break;
    case Kind::FitVisible: dest.push_back(Object::name("FitB")); break;
    case Kind::Percent: {
      // Percent becomes a factor held between 0.01 and 64: 150 gives 1.5, 0.5 gives 0.01 and 10000
      // gives 64.
      double f = view.magnification.percent / 100;
      if (!(f >= 0.01)) f = 0.01;  // NaN included
      if (f > 64) f = 64;
      dest.insert(dest.end(), {Object::name("XYZ"), Object(Null{}), Object(Null{}), Object::real(f)});
      break;
    }
  }
  return dest;
}

std::string trimmed(std::string_view s) {
  auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && ws(s.front())) s.remove_prefix(1);
  while (!s.empty() && ws(s.back())) s.remove_suffix(1);
  return std::string(s);
}

}  // namespace

// Replaces the settings InitialView covers and keeps other catalog entries.
std::expected<void, OrganizeError> set_initial_view(Document& document, const InitialView& view) {
  auto current = initial_view(document);
  // Compared with the view as stored, before anything changes. Reading drops details such as the
  // left and top of an XYZ destination, so rewriting an equal target would lose them.
  bool same_target = view.page == current.page && view.magnification == current.magnification;

  auto found = catalog(document);
  if (!found) return std::unexpected(found.error());
  const auto root = std::optional(found->first);
  const Dict* catalog = &found->second;
  auto pages = walk(document);
  if (!pages) return std::unexpected(pages.error());
  // Has to come before the page list is indexed below. With an empty list even page 0 is refused.
  if (view.page >= pages->size()) return std::unexpected(OrganizeError::no_such_page(view.page));

  // Starting from the existing preferences keeps the keys that are not set here.
  Dict prefs;
  if (auto existing = dict_of(document, catalog->get("ViewerPreferences"))) prefs = std::move(*existing);
  const std::pair<const char*, bool> flags[] = {
      {"FitWindow", view.fit_window},       {"CenterWindow", view.center_window},
      {"DisplayDocTitle", view.display_doc_title}, {"HideMenubar", view.hide_menubar},
      {"HideToolbar", view.hide_toolbar},   {"HideWindowUI", view.hide_window_ui},
  };
  // False is the default for these flags, so turning one off removes its key rather than storing
  // false.
  for (const auto& [key, on] : flags) {
    if (on) prefs.set(key, Object(true));
    else prefs.remove(key);
  }
  if (view.right_to_left) prefs.set("Direction", Object::name("R2L"));
  else prefs.remove("Direction");

  auto dest = destination_of(view, (*pages)[view.page].first);
  // Decides whether the default view may remove the open action. Destinations and GoTo actions
  // only choose a view and may go; another kind of action does something else and is kept.
  bool replaceable = true;
  if (const auto* open = catalog->get("OpenAction")) {
    auto action = document.resolve(*open);
    if (action->as_string() || action->as_name() || action->as_array()) {
      replaceable = true;
    } else if (const auto* d = action->dict_or_stream_dict()) {
      const auto* s = d->get("S");
      replaceable = s && s->as_name() == std::optional<std::string_view>("GoTo");
    } else {
      replaceable = false;
    }
  }

  // The catalog is taken afresh and changed on a copy, stored at the end.
  auto fresh = document.get(*root);
  Object copy = *fresh;
  Dict* cat = copy.dict_or_stream_dict_mut();
  if (!cat) return std::unexpected(OrganizeError::cos(quarn_cos::CosError::not_dictionary(*root)));
  // Full screen and the navigation panes share /PageMode, so full screen takes precedence over
  // view.navigation.
  if (view.full_screen) {
    cat->set("PageMode", Object::name("FullScreen"));
  } else if (const char* mode = navigation_name(view.navigation)) {
    cat->set("PageMode", Object::name(mode));
  } else {
    cat->remove("PageMode");
  }
  if (const char* layout = layout_name(view.layout)) cat->set("PageLayout", Object::name(layout));
  else cat->remove("PageLayout");
  if (prefs.size() > 0) cat->set("ViewerPreferences", Object(std::move(prefs)));
  else cat->remove("ViewerPreferences");
  // A language of nothing but whitespace counts as none and removes /Lang, while " en-US " is
  // stored as "en-US".
  std::string lang = view.lang ? trimmed(*view.lang) : std::string();
  if (!lang.empty()) cat->set("Lang", Object(quarn_cos::object::PdfString::text(lang)));
  else cat->remove("Lang");
  if (!same_target) {
    // A destination to write replaces whatever open action is there; replaceable matters only when
    // there is none to write.
    if (dest) cat->set("OpenAction", Object(std::move(*dest)));
    else if (replaceable) cat->remove("OpenAction");
  }
  auto stored = document.set_existing(root->num, root->generation, std::move(copy));
  if (!stored) return std::unexpected(OrganizeError::cos(stored.error()));
  return {};
}

}  // namespace quarn_organize::view
