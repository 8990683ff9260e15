#pragma once
// Who draws each dialog. Every feature registers the kinds it owns: the
// width the frame gives the body, the body itself, what to carry out once
// the dialog layer has drawn, and the drafts to drop when it closes. The
// dialog layer asks the registry, so a new dialog is its feature's folder
// and one registration, not a case in a switch of every file.
//
// Each owner also lists its kinds in a constant array; `covers_every_kind`
// checks at compile time that the lists together name every kind once.

#include <array>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>

#include "quarn_desktop/state/dialog_kind.hpp"

namespace weft_ui::tk {
class Context;
class Ui;
}

namespace quarn_desktop::dialogs {

struct Pending;

struct Entry {
  // The body's content width in points; empty: the common 520.
  std::function<float(state::Dialog)> width;
  // Draws the body (and its footer), filling `pending`.
  std::function<void(weft_ui::tk::Ui&, state::Dialog, Pending&)> body;
  // Carries out what the body confirmed this frame, before the close
  // decision; may clear `pending.close` to keep the dialog open.
  std::function<void(state::Dialog, Pending&)> results;
  // The dialog closed: its drafts are dropped.
  std::function<void()> closed;
  // A dialog that is not modal draws itself in a floating window of its own
  // instead of the modal frame, filling `pending`; answers whether the
  // window asked to close. The page beside it keeps the pointer.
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

// True when the owners' lists together name every kind exactly once.
constexpr bool covers_every_kind(std::initializer_list<std::span<const state::DialogKind>> owners) {
  std::array<int, state::kDialogKinds> seen{};
  for (const auto& kinds : owners)
    for (const auto kind : kinds) ++seen[static_cast<std::size_t>(kind)];
  for (const int n : seen)
    if (n != 1) return false;
  return true;
}

}  // namespace quarn_desktop::dialogs
