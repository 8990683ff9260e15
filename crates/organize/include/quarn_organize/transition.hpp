#pragma once
// Presentation settings of pages: the transition effect shown when a page
// comes up (/Trans) and how long it stays before the viewer moves on (/Dur).

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_organize/error.hpp"

namespace quarn_organize::transition {

struct Transition {
  // One of Split, Blinds, Box, Wipe, Dissolve, Glitter, R, Fly, Push, Cover,
  // Uncover, Fade, spelt exactly so.
  std::string style;
  // Degrees: 0, 90, 180, 270 or 315.
  std::optional<std::uint16_t> direction;
  // Seconds the effect takes.
  float duration = 1;
  // Starting or ending scale of Fly.
  float fly_scale = 1;
  bool horizontal = true;
  bool inward = true;
  // Fly only: the flown area is opaque.
  bool opaque = false;

  // A transition of that style (not checked here) with the settings a
  // new one starts from: one second, direction 0, horizontal, inward.
  static Transition named(std::string style);

  bool operator==(const Transition&) const = default;
};

struct TransitionSpec {
  // Absent removes the effect from the pages.
  std::optional<Transition> transition;
  // Seconds; absent removes the display time from the pages.
  std::optional<float> display_time;

  TransitionSpec clone() const { return *this; }
  bool operator==(const TransitionSpec&) const = default;
};

// Sets (or removes) both entries on every listed page, in the order given.
// The request and the indices are checked before any page changes.
std::expected<void, OrganizeError> set_transition(quarn_cos::document::Document& document,
                                                  const std::vector<std::size_t>& pages,
                                                  const TransitionSpec& spec);

}  // namespace quarn_organize::transition
