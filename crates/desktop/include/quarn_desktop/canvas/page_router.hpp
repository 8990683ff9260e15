#pragma once
// Who takes a gesture that starts on a page: the owners a hit target can
// offer, the hit target itself, and the rule that picks the winner among
// the targets under one point for the active tool.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "quarn_desktop/options/state.hpp"

namespace quarn_desktop::canvas::page_router {

// The variants live at namespace scope so that each is complete (and
// default-constructible) where the variant that holds it is declared.
namespace parts {
struct CommentBody {
  bool operator==(const CommentBody&) const = default;
};
// One of the eight resize handles by its direction from the centre.
struct CommentHandle {
  std::int8_t dx = 0;
  std::int8_t dy = 0;
  bool operator==(const CommentHandle&) const = default;
};
struct CommentPoint {
  std::size_t vertex = 0;
  bool operator==(const CommentPoint&) const = default;
};
struct PictureBody {
  bool operator==(const PictureBody&) const = default;
};
// Handle k of the oriented box: even numbers corners, odd edge middles.
struct PictureCorner {
  std::uint8_t k = 0;
  bool operator==(const PictureCorner&) const = default;
};
struct PictureKnob {
  bool operator==(const PictureKnob&) const = default;
};
}  // namespace parts

struct CommentPart {
  using Body = parts::CommentBody;
  using Handle = parts::CommentHandle;
  using Point = parts::CommentPoint;
  std::variant<Body, Handle, Point> value;
  bool operator==(const CommentPart&) const = default;
};

enum class ParagraphPart : std::uint8_t { Body, Left, Right };

struct PicturePart {
  using Body = parts::PictureBody;
  using Corner = parts::PictureCorner;
  using Knob = parts::PictureKnob;
  std::variant<Body, Corner, Knob> value;
  bool operator==(const PicturePart&) const = default;
};

enum class ObjectsPart : std::uint8_t { Selection, Frame };

namespace owners {
struct Comment {
  std::size_t index = 0;  // the comment's index in the page's /Annots
  CommentPart part;
  bool operator==(const Comment&) const = default;
};
struct Link {
  std::size_t index = 0;  // the link annotation's index on its page
  bool operator==(const Link&) const = default;
};
struct Field {
  std::size_t field = 0;
  std::size_t widget = 0;
  bool operator==(const Field&) const = default;
};
struct PrepareField {
  std::size_t field = 0;
  std::size_t widget = 0;
  bool operator==(const PrepareField&) const = default;
};
struct PrepareCorner {
  bool left = false;
  bool top = false;
  bool operator==(const PrepareCorner&) const = default;
};
struct Paragraph {
  std::size_t block = 0;
  ParagraphPart part = ParagraphPart::Body;
  // The press found a paragraph editor open on the page: the gesture may
  // click the paragraph but not drag it, even once the press has closed
  // that editor. Not part of what the target is: a release over the same
  // paragraph after the editor closed is still on the pressed target.
  bool while_editing = false;
  bool operator==(const Paragraph& o) const { return block == o.block && part == o.part; }
};
struct Picture {
  std::size_t index = 0;
  PicturePart part;
  bool operator==(const Picture&) const = default;
};
struct Objects {
  ObjectsPart part = ObjectsPart::Selection;
  bool operator==(const Objects&) const = default;
};
struct Added {
  std::uint64_t index = 0;                      // the added-content unit id
  std::optional<std::pair<bool, bool>> corner;  // (left, top); none = the body
  bool operator==(const Added&) const = default;
};
struct CameraCorner {
  std::uint8_t corner = 0;  // 0 to 3
  bool operator==(const CameraCorner&) const = default;
};
}  // namespace owners

// The thing that owns a gesture on a page. Indices are into the lists the
// page's hit context holds.
struct Owner {
  using Comment = owners::Comment;
  using Link = owners::Link;
  using Field = owners::Field;
  using PrepareField = owners::PrepareField;
  using PrepareCorner = owners::PrepareCorner;
  using Paragraph = owners::Paragraph;
  using Picture = owners::Picture;
  using Objects = owners::Objects;
  using Added = owners::Added;
  using CameraCorner = owners::CameraCorner;
  std::variant<Comment, Link, Field, PrepareField, PrepareCorner, Paragraph, Picture, Objects, Added, CameraCorner>
      value;

  // Structural: same variant, equal fields, parts compared with their payload.
  bool eq(const Owner& other) const { return value == other.value; }
  bool operator==(const Owner&) const = default;
};

// The mouse cursor a target asks for while the pointer rests on it.
enum class Cursor : std::uint8_t {
  Default,
  PointingHand,
  Text,
  Crosshair,
  Move,
  NotAllowed,
  Grab,
  ResizeHorizontal,
  ResizeVertical,
  ResizeNeSw,
  ResizeNwSe,
};

// One candidate under a screen point.
struct Hit {
  std::optional<std::string> label;  // hover text (links only)
  Owner owner;
  bool pass_through = false;
  std::uint8_t priority = 0;
  Cursor cursor = Cursor::Default;
  bool operator==(const Hit&) const = default;
};

// Whether a hit of `priority` counts for the tool: 0, 1 and 4 to 8 always,
// 2 with Select and Link only, every other value with Select only.
bool counts(std::uint8_t priority, const state::QuickTool& tool);

// The counting hit with the greatest priority; on equal priority the later
// one in the list. None when no hit counts.
std::optional<Hit> top(std::span<const Hit> hits, const state::QuickTool& tool);
std::optional<Hit> top(std::vector<Hit>&& hits, const state::QuickTool& tool);

// The view's record of who owns the gesture that started with the latest
// press: decided by the first page drawn that holds the press, kept while a
// pointer button is held.
struct GestureOwner {
  enum class State : std::uint8_t { Undecided, Decided, None };
  // The pass-through byte of a page decided without a hit.
  static constexpr std::uint8_t kNoHit = 0xFF;
  State state = State::None;
  std::size_t page = 0;
  std::optional<Owner> owner;
  std::uint8_t pass_through = kNoHit;

  // At the start of each frame's page pass: undecided with a press, none
  // with no press, no release and no button down, unchanged otherwise.
  void frame_start(bool press, bool release, bool any_down);
  // Decides for `page` with the winner, or with no hit; a decided record
  // stays as it is.
  void decide(std::size_t page, const std::optional<Hit>& winner);
  // The owner the page acts on: none when nothing owns the gesture there.
  std::optional<Owner> owner_on(std::size_t page) const;
  // Whether the press is free for the page's own handling (text selection):
  // no hit took it, or the hit lets it through.
  bool press_free() const;
};

}  // namespace quarn_desktop::canvas::page_router
