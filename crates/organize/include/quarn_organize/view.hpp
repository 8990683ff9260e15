#pragma once
// How a viewer should present the document when it opens it: side pane,
// full screen, page layout, the page and zoom opened, the viewer-preference
// flags, reading direction and language.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "quarn_cos/document.hpp"
#include "quarn_organize/organize.hpp"

namespace quarn_organize::view {

enum class Navigation { PageOnly, Bookmarks, Pages, Attachments, Layers };

enum class Layout {
  Default,
  SinglePage,
  SinglePageContinuous,
  TwoUp,
  TwoUpContinuous,
  TwoUpCoverPage,
  TwoUpContinuousCoverPage
};

struct Magnification {
  enum class Kind { Default, ActualSize, FitPage, FitWidth, FitHeight, FitVisible, Percent };
  Kind kind = Kind::Default;
  double percent = 0;  // only for Percent
  // The number counts only for Percent, and there exactly.
  bool operator==(const Magnification& o) const {
    return kind == o.kind && (kind != Kind::Percent || percent == o.percent);
  }
};

struct InitialView {
  Magnification magnification;
  std::optional<std::string> lang;
  std::uint64_t page = 0;
  bool fit_window = false;
  bool center_window = false;
  bool full_screen = false;
  bool display_doc_title = false;
  bool hide_menubar = false;
  bool hide_toolbar = false;
  bool hide_window_ui = false;
  bool right_to_left = false;
  Navigation navigation = Navigation::PageOnly;
  Navigation non_full_screen_navigation = Navigation::PageOnly;
  Layout layout = Layout::Default;
  bool operator==(const InitialView&) const = default;
};

// The catalog's reference and a copy of its dictionary (a stream's
// dictionary accepted); NoPageTree when /Root leads to neither.
std::expected<std::pair<quarn_cos::object::ObjRef, quarn_cos::object::Dict>, OrganizeError> catalog(
    const quarn_cos::document::Document& document);

// Never fails: a document without a readable catalog gives the default view.
InitialView initial_view(const quarn_cos::document::Document& document);

// Writes the settings into the catalog. A script run on opening is kept
// unless a destination must replace it. Nothing changes on failure.
std::expected<void, OrganizeError> set_initial_view(quarn_cos::document::Document& document,
                                                    const InitialView& view);

}  // namespace quarn_organize::view
