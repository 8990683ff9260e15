#include "quarn_organize/view.hpp"

#include <cmath>
#include <unordered_set>

#include "quarn_model/page_tree.hpp"

namespace quarn_organize::view {

namespace {

using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjectPtr;

// Name trees deeper than this are treated as damaged rather than followed.
constexpr int kMaxNameTreeDepth = 32;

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

Navigation navigation_of(std::string_view name, bool attachments_allowed) {
  if (name == "UseOutlines") return Navigation::Bookmarks;
  if (name == "UseThumbs") return Navigation::Pages;
  if (name == "UseAttachments" && attachments_allowed) return Navigation::Attachments;
  if (name == "UseOC") return Navigation::Layers;
  return Navigation::PageOnly;
}

Layout layout_of(std::string_view name) {
  if (name == "SinglePage") return Layout::SinglePage;
  if (name == "OneColumn") return Layout::SinglePageContinuous;
  if (name == "TwoPageLeft") return Layout::TwoUp;
  if (name == "TwoColumnLeft") return Layout::TwoUpContinuous;
  if (name == "TwoPageRight") return Layout::TwoUpCoverPage;
  if (name == "TwoColumnRight") return Layout::TwoUpContinuousCoverPage;
  return Layout::Default;
}

// The value stored under `key` in a name tree; the walk never enters a node
// twice, so a cyclic tree ends.
ObjectPtr name_tree_find(const Document& document, const Dict& node, std::string_view key, int depth,
                         std::unordered_set<const Dict*>& seen) {
  if (depth > kMaxNameTreeDepth || !seen.insert(&node).second) return nullptr;
  if (const auto* names = node.get("Names")) {
    auto resolved = document.resolve(*names);
    if (const auto* array = resolved->as_array()) {
      for (std::size_t i = 0; i + 1 < array->size(); i += 2) {
        auto k = document.resolve((*array)[i]);
        const auto* s = k->as_string();
        if (s && s->bytes == key) return document.resolve((*array)[i + 1]);
      }
    }
  }
  if (const auto* kids = node.get("Kids")) {
    auto resolved = document.resolve(*kids);
    if (const auto* array = resolved->as_array()) {
      for (const auto& kid : *array) {
        auto child = document.resolve(kid);
        const auto* d = child->dict_or_stream_dict();
        if (!d) continue;
        if (auto found = name_tree_find(document, *d, key, depth + 1, seen)) return found;
      }
    }
  }
  return nullptr;
}

// A named destination is looked up in the catalog's name tree and in the
// older /Dests dictionary, whether it is written as a string or a name.
ObjectPtr named_dest(const Document& document, const Dict& catalog, std::string_view key) {
  if (auto names = dict_of(document, catalog.get("Names"))) {
    if (auto tree = dict_of(document, names->get("Dests"))) {
      std::unordered_set<const Dict*> seen;
      if (auto found = name_tree_find(document, *tree, key, 0, seen)) return found;
    }
  }
  if (auto dests = dict_of(document, catalog.get("Dests"))) {
    if (const auto* v = dests->get(key)) return document.resolve(*v);
  }
  return nullptr;
}

// The elements of the explicit destination array a destination value leads
// to; names and destination dictionaries are followed a few steps at most,
// so that entries naming each other end.
std::optional<quarn_cos::object::Array> explicit_dest(const Document& document, const Dict& catalog,
                                                      const Object& dest, int depth) {
  if (depth > 8) return std::nullopt;
  auto resolved = document.resolve(dest);
  if (const auto* array = resolved->as_array()) return *array;
  ObjectPtr next;
  if (auto name = resolved->as_name()) {
    next = named_dest(document, catalog, *name);
  } else if (const auto* s = resolved->as_string()) {
    next = named_dest(document, catalog, s->bytes);
  } else if (const auto* d = resolved->as_dict()) {
    if (const auto* inner = d->get("D")) next = document.resolve(*inner);
  }
  if (!next) return std::nullopt;
  return explicit_dest(document, catalog, *next, depth + 1);
}

Magnification magnification_of(const Document& document, const quarn_cos::object::Array& dest) {
  using Kind = Magnification::Kind;
  if (dest.size() < 2) return {};
  auto kind = document.resolve(dest[1])->as_name();
  if (!kind) return {};
  if (*kind == "Fit") return {Kind::FitPage};
  if (*kind == "FitH") return {Kind::FitWidth};
  if (*kind == "FitV") return {Kind::FitHeight};
  if (*kind == "FitB" || *kind == "FitBH" || *kind == "FitBV") return {Kind::FitVisible};
  if (*kind != "XYZ" || dest.size() < 5) return {};
  auto zoom = document.resolve(dest[4])->as_f64();
  if (!zoom || !std::isfinite(*zoom) || *zoom <= 0) return {};
  if (std::fabs(*zoom - 1) < 0.000001) return {Kind::ActualSize};
  return {Kind::Percent, *zoom * 100};
}

}  // namespace

InitialView initial_view(const Document& document) {
  InitialView view;
  auto root = document.root();
  if (!root) return view;
  auto catalog_object = document.get(*root);
  const auto* catalog = catalog_object ? catalog_object->dict_or_stream_dict() : nullptr;
  if (!catalog) return view;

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
    view.right_to_left = name_of(document, prefs->get("Direction")) == std::optional<std::string>("R2L");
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
  if (action->as_array() || action->as_name() || action->as_string()) {
    dest = explicit_dest(document, *catalog, *action, 0);
  } else if (const auto* d = action->dict_or_stream_dict()) {
    const auto* s = d->get("S");
    const auto* target = d->get("D");
    if (s && s->as_name() == std::optional<std::string_view>("GoTo") && target) {
      dest = explicit_dest(document, *catalog, *target, 0);
    }
  }
  if (!dest || dest->empty()) return view;

  if (auto ref = (*dest)[0].as_ref()) {
    auto pages = quarn_model::pages(document);
    // A page object listed twice in the tree counts at its last place.
    for (std::size_t i = 0; i < pages.size(); ++i) {
      if (pages[i].id == *ref) view.page = i;
    }
  } else if (auto n = (*dest)[0].as_int(); n && *n > 0) {
    view.page = static_cast<std::uint64_t>(*n);
  }
  view.magnification = magnification_of(document, *dest);
  return view;
}

}  // namespace quarn_organize::view
