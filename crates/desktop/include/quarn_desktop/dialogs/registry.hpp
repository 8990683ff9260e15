#pragma once
// Who draws each dialog. Every feature registers the kinds it owns: the
// width the frame gives the body, the body itself, what to carry out once
// the dialog layer has drawn, and the drafts to drop when it closes. The
// dialog layer asks the registry, so a new dialog is its feature's folder
// and one line in the list of dialogs (state/dialog_kinds.inc), not a case
// in a switch of every file.
//
// Each line of the list names its kind's owner: a function of `owners`
// below, declared here from the list and defined where the owner lives,
// which the application calls once at start. An owner that also lists its
// kinds in a constant array checks it against the list at compile time
// (`listed_as`), so the two cannot drift.

#include <array>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>

#include "quarn_desktop/state/dialog_kind.hpp"

namespace weft_ui::tk {
class Context;
class Ui;
}

namespace quarn_desktop::services {
class Services;
}

namespace quarn_desktop::dialogs {

struct Pending;

struct Entry {
  // The body's content width in points; empty: the common 520.
  std::function<float(state::Dialog)> width;
  // The body shrinks to a window narrower than `width` (and its margins)
  // instead of running past the window's edge.
  bool fits_window = false;
  // Draws the body (and its footer), filling `pending`.
  std::function<void(weft_ui::tk::Ui&, state::Dialog, Pending&)> body;
  // Carries out what the body confirmed this frame, before the close
  // decision; may clear `pending.close` to keep the dialog open.
  std::function<void(state::Dialog, Pending&)> results;
  // The dialog closed: its drafts are dropped.
  std::function<void()> closed;
  // A dialog that is not modal draws itself in a floating window of its own
  // instead of the modal frame, filling `pending`; answers whether the
  // window asked to close. The page beside it keeps the pointer for its
  // tools; its wheel and zoom wait, as behind any open dialog.
  std::function<bool(weft_ui::tk::Context&, state::Dialog, Pending&)> window;
};

class Registry {
 public:
  // Registers the kind's entry; a second registration replaces the first.
  void add(state::DialogKind kind, Entry entry) { entries_[index(kind)] = std::move(entry); }
  // Registers one entry for several kinds.
  void add(std::span<const state::DialogKind> kinds, const Entry& entry) {
    for (const auto kind : kinds) add(kind, entry);
  }
  const Entry* find(state::DialogKind kind) const {
    const auto& entry = entries_[index(kind)];
    return entry ? &*entry : nullptr;
  }
  // The width the frame gives the dialog's body.
  float width(state::Dialog dialog, float fallback) const {
    const Entry* entry = find(dialog.kind);
    return entry && entry->width ? entry->width(dialog) : fallback;
  }

 private:
  static constexpr std::size_t index(state::DialogKind kind) { return static_cast<std::size_t>(kind); }
  std::array<std::optional<Entry>, state::kDialogKinds> entries_;
};

// Whether `dialog` is open in the modal frame: open, and not one that draws
// itself in a floating window beside the page.
inline bool modal_open(const Registry* registry, const std::optional<state::Dialog>& dialog) {
  if (!dialog) return false;
  const Entry* entry = registry ? registry->find(dialog->kind) : nullptr;
  return !(entry && entry->window);
}

// Each kind's owner, as the list of dialogs names it.
inline constexpr std::array<std::string_view, state::kDialogKinds> kOwners = {
#define QUARN_DIALOG(kind, owner) #owner,
#include "quarn_desktop/state/dialog_kinds.inc"
#undef QUARN_DIALOG
};

// True when `kinds` are exactly the kinds the list gives `owner`, each once.
constexpr bool listed_as(std::span<const state::DialogKind> kinds, std::string_view owner) {
  std::array<int, state::kDialogKinds> seen{};
  for (const auto kind : kinds) ++seen[static_cast<std::size_t>(kind)];
  for (std::size_t i = 0; i < state::kDialogKinds; ++i)
    if (seen[i] != (kOwners[i] == owner ? 1 : 0)) return false;
  return true;
}

// Whether `kind` is its owner's first line in the list: the line whose
// owner is called.
constexpr bool first_of_owner(state::DialogKind kind) {
  const auto at = static_cast<std::size_t>(kind);
  for (std::size_t i = 0; i < at; ++i)
    if (kOwners[i] == kOwners[at]) return false;
  return true;
}

// The application's side of a registration, defined by the application:
// what its own registrations (its parts, Preferences, the Action Wizard)
// reach it through. A feature's folder does not use it.
struct AppSide;

// What an owner's registration is handed. A dialog in a folder of its own
// reaches the application through `services`; its state lives in what its
// entries hold.
struct Owning {
  services::Services& services;
  AppSide& app;
};

// The owners' registrations, one for each owner the list names; each
// registers its kinds' entries.
namespace owners {
#define QUARN_DIALOG(kind, owner) void owner(Owning& owning, Registry& registry);
#include "quarn_desktop/state/dialog_kinds.inc"
#undef QUARN_DIALOG
}  // namespace owners

// Calls every owner's registration once, in the list's order.
void register_owners(Owning& owning, Registry& registry);

}  // namespace quarn_desktop::dialogs
