#pragma once
// The records of the document summary: plain owned values that hold no
// reference into a PDF document, plus the small operations the user
// interface needs on them (view/user space conversions, the rectangle of
// annotations that keep their orientation, comment threads, destination
// views and transition style names).

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "quarn_cos/object_ref.hpp"

namespace quarn_render::inspect::model {

using Ref = quarn_cos::object::ObjRef;
using Rect4 = std::array<float, 4>;
// (page, index in the page's /Annots)
using AnnotKey = std::pair<std::size_t, std::size_t>;

struct PageInfo {
  std::string label;
  Rect4 bbox{};                  // x0 <= x1, y0 <= y1, user space
  std::array<float, 2> size{};  // width, height as shown at zoom 1
  std::uint16_t rotation = 0;    // 0, 90, 180 or 270

  std::pair<float, float> user_to_view(float x, float y) const;
  std::pair<float, float> view_to_user(float vx, float vy) const;
  Rect4 view_rect_to_user(float vx0, float vy0, float vx1, float vy1) const;
  // The same conversions in double precision, with the box and the size
  // taken as the decimals they were read from, so that a rectangle typed in
  // whole or tenth points on a page shown at its own size arrives unrounded
  // (84 stays 84, 130.6 stays 130.6). The rectangle is ordered as above.
  std::pair<double, double> view_to_user_exact(double vx, double vy) const;
  std::array<double, 4> view_rect_to_user_exact(double vx0, double vy0, double vx1, double vy1) const;
  // x1 y1 x2 y2 x3 y3 x4 y4 in /QuadPoints order.
  std::array<double, 8> view_rect_to_quad(float vx0, float vy0, float vx1, float vy1) const;
  // (left, top) operands of an XYZ destination showing the view point at the top left.
  std::pair<std::optional<float>, std::optional<float>> xyz_for_view(std::optional<float> vx,
                                                                     std::optional<float> vy) const;
  // Where a destination point lies on the shown page, as fractions of its width and height.
  std::pair<std::optional<float>, std::optional<float>> dest_fraction(std::optional<float> left,
                                                                      std::optional<float> top,
                                                                      std::uint16_t extra_rotation) const;
  bool operator==(const PageInfo&) const = default;
};

struct DestView {
  struct Top {
    bool operator==(const Top&) const = default;
  };
  struct Xyz {
    std::optional<float> left, top, zoom;
    bool operator==(const Xyz&) const = default;
  };
  struct Fit {
    bool operator==(const Fit&) const = default;
  };
  struct FitH {
    std::optional<float> top;
    bool operator==(const FitH&) const = default;
  };
  struct FitV {
    std::optional<float> left;
    bool operator==(const FitV&) const = default;
  };
  struct FitR {
    Rect4 rect{};
    bool operator==(const FitR&) const = default;
  };
  std::variant<Top, Xyz, Fit, FitH, FitV, FitR> value;

  // `operands` are the destination array's elements after the view name (at
  // most four are read), each absent when it is not a number.
  static DestView from_operands(std::optional<std::string_view> name,
                                std::span<const std::optional<float>> operands);
  bool operator==(const DestView&) const = default;
};

struct Destination {
  std::size_t page = 0;
  DestView view;
  bool operator==(const Destination&) const = default;
};

struct RemoteDestination {
  struct Unspecified {
    bool operator==(const Unspecified&) const = default;
  };
  struct Page {
    DestView view;
    std::size_t page = 0;
    bool operator==(const Page&) const = default;
  };
  struct Named {
    std::string name;
    bool operator==(const Named&) const = default;
  };
  std::variant<Unspecified, Page, Named> value;
  bool operator==(const RemoteDestination&) const = default;
};

struct LayerChange {
  std::uint8_t action = 0;  // 0 on, 1 off, 2 toggle
  Ref layer;
  bool operator==(const LayerChange&) const = default;
};

struct LinkTarget {
  struct GoTo {
    Destination dest;
    bool operator==(const GoTo&) const = default;
  };
  struct Uri {
    std::string uri;
    bool operator==(const Uri&) const = default;
  };
  struct Layers {
    std::vector<LayerChange> changes;
    bool preserve_rb = true;
    bool operator==(const Layers&) const = default;
  };
  // Another PDF file. The path is the document's own text: it is shown and
  // offered, never opened without the user's say.
  struct Remote {
    std::string file;
    RemoteDestination dest;
    bool launch = false;
    std::optional<bool> new_window;
    bool operator==(const Remote&) const = default;
  };
  struct Action {
    std::string kind;
    bool operator==(const Action&) const = default;
  };
  std::variant<GoTo, Uri, Layers, Remote, Action> value;
  bool operator==(const LinkTarget&) const = default;
};

struct Link {
  LinkTarget target;
  std::size_t page = 0;
  std::size_t index = 0;
  Rect4 rect{};
  bool operator==(const Link&) const = default;
};

struct Annotation {
  std::string subtype;
  std::optional<std::string> author;
  std::optional<std::string> contents;
  std::optional<std::string> modified;
  std::optional<std::string> name;
  std::optional<std::string> reply_to_name;
  std::optional<std::string> state;
  std::vector<std::array<float, 8>> quads;
  std::optional<std::string> intent;
  std::vector<std::array<float, 2>> points;
  std::optional<AnnotKey> in_reply_to;
  std::size_t page = 0;
  std::size_t index = 0;
  Rect4 rect{};
  std::optional<std::array<float, 3>> color;
  bool group = false;
  bool locked = false;
  bool fill_sign = false;
  bool no_rotate = false;
  // What the annotation is, whatever its place in the list: its object, or,
  // for one written straight into the page's /Annots, the fingerprint of its
  // dictionary (quarn_cos::fingerprint::of); edits that must not reach
  // another annotation when the list has moved find it by these.
  std::optional<Ref> object;
  std::uint64_t fingerprint = 0;

  // The user-space rectangle in which the annotation is drawn on a page with
  // that rotation (different from `rect` only for no_rotate annotations).
  Rect4 shown_rect(std::uint16_t rotation) const;
  std::array<double, 4> shown(std::array<double, 4> rect, std::uint16_t rotation) const;
  std::array<double, 4> rect_for_shown(std::array<double, 4> shown, std::uint16_t rotation) const;
  bool operator==(const Annotation&) const = default;
};

enum class FieldKind : std::uint8_t { Text, CheckBox, Radio, PushButton, Combo, List, Signature, Unknown };
std::string_view field_kind_name(FieldKind kind);

struct Field {
  std::optional<std::size_t> page;
  std::string name;
  std::optional<std::string> value;
  std::optional<std::string> tooltip;
  std::optional<Rect4> rect;
  bool has_actions = false;
  FieldKind kind = FieldKind::Unknown;
  bool operator==(const Field&) const = default;
};

struct AttachmentSource {
  struct Named {
    std::string key;
    bool operator==(const Named&) const = default;
  };
  struct Annotation {
    std::size_t page = 0;
    std::size_t index = 0;
    bool operator==(const Annotation&) const = default;
  };
  std::variant<Named, Annotation> value;
  bool operator==(const AttachmentSource&) const = default;
};

struct Attachment {
  std::optional<std::uint64_t> size;
  std::string name;
  std::optional<std::string> description;
  AttachmentSource source;
  bool operator==(const Attachment&) const = default;
};

struct OutlineItem {
  std::optional<std::size_t> page;
  std::string title;
  std::vector<OutlineItem> children;
  std::optional<std::array<float, 3>> color;
  DestView view;
  bool open = false;
  bool italic = false;
  bool bold = false;
  bool operator==(const OutlineItem&) const = default;
};

struct Layer {
  std::string name;
  Ref id;
  bool visible = true;
  bool default_visible = true;
  bool operator==(const Layer&) const = default;
};

struct FontInfo {
  std::string name;
  std::string subtype;
  std::optional<std::string> encoding;
  std::optional<std::string> substitute;
  std::optional<std::string> reason;
  bool embedded = false;
  bool subset = false;
  bool operator==(const FontInfo&) const = default;
};

enum class TransitionStyle : std::uint8_t {
  Split,
  Blinds,
  Box,
  Wipe,
  Dissolve,
  Glitter,
  Replace,
  Fly,
  Push,
  Cover,
  Uncover,
  Fade
};
// Every name that is not one of the styles ("R" included) is Replace.
TransitionStyle transition_style_from_name(std::string_view name);

struct Transition {
  std::size_t page = 0;
  std::optional<float> duration;
  std::optional<TransitionStyle> style;
  float effect_duration = 1;
  std::optional<std::uint16_t> direction = 0;
  // What the reading above fills in for the player: a /S that names none of
  // the styles plays as Replace, and no /Di as 0. A report of what the file
  // says tells them apart.
  bool style_named = true;       // /S is missing or names one of the styles
  bool direction_given = false;  // /Di is written
  float fly_scale = 1;
  bool horizontal = true;
  bool inward = true;
  bool opaque_backdrop = false;
  bool operator==(const Transition&) const = default;
};

// Every reply's (page, index) mapped to the first annotation of its thread.
std::map<AnnotKey, AnnotKey> thread_tops(std::span<const Annotation> annotations);
// Clears in_reply_to where it names no other (non-popup) annotation of the
// list, or lies on a chain of 65 or more ancestors (every cycle does).
void link_replies(std::vector<Annotation>& annotations);

}  // namespace quarn_render::inspect::model
