#pragma once
// One FormCalc value, and the fixed ways in which FormCalc turns numbers into
// text and text into numbers. A copy of a value is deep (texts and lists are
// copied); a node reference copies only its index, so it sees later changes
// of the node. Converting whole values (a node's value, a list's first
// element) needs the script host and is the interpreter's business.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace quarn_js::formcalc::value {

struct Val;

struct Null {
  bool operator==(const Null&) const = default;
};
struct Num {
  double value = 0;
  bool operator==(const Num&) const = default;
};
struct Str {
  std::string text;
  bool operator==(const Str&) const = default;
};
// A form node, by its index in the host's node array. A removed node and an
// index outside the array count as absent everywhere.
struct Node {
  std::size_t index = 0;
  bool operator==(const Node&) const = default;
};
struct List {
  std::vector<Val> items;
  bool operator==(const List&) const = default;
};
// $host
struct Host {
  bool operator==(const Host&) const = default;
};
// $layout
struct Layout {
  bool operator==(const Layout&) const = default;
};
// $event
struct Event {
  bool operator==(const Event&) const = default;
};
// xfa
struct Xfa {
  bool operator==(const Xfa&) const = default;
};
// The instances named `name` under the node `parent`.
struct InstanceManager {
  std::string name;
  std::size_t parent = 0;
  bool operator==(const InstanceManager&) const = default;
};
// Something the form model has no state for: its properties are again
// opaque and its methods give null. Host methods that return nothing give
// the same kind, under the name the built-in functions use for it.
struct Opaque {
  bool operator==(const Opaque&) const = default;
};
using Void = Opaque;

struct Val {
  using Kind = std::variant<Null, Num, Str, Node, List, Host, Layout, Event, Xfa, InstanceManager, Opaque>;
  Kind kind;

  Val() = default;
  template <typename T>
  requires std::is_constructible_v<Kind, T&&> &&(!std::is_same_v<std::remove_cvref_t<T>, Val>)Val(T&& k)
      : kind(std::forward<T>(k)) {}  // NOLINT: a value kind is a value

  static Val num(double v) { return Val(Num{v}); }
  static Val str(std::string s) { return Val(Str{std::move(s)}); }

  template <typename T>
  bool is() const {
    return std::holds_alternative<T>(kind);
  }
  template <typename T>
  const T* get() const {
    return std::get_if<T>(&kind);
  }
  template <typename T>
  T* get() {
    return std::get_if<T>(&kind);
  }

  bool operator==(const Val&) const = default;
};

// How FormCalc writes a number wherever it becomes text: "NaN", "Infinity",
// "-Infinity"; a whole number below 1e15 in magnitude as its digits; anything
// else with at most 15 significant digits and at most 12 decimals, trailing
// zeros and point removed ("0.333333333333", "0.3" for 0.1 + 0.2). Negative
// zero, and anything that rounds to it, is "0".
std::string num_text(double x);

// `x` with exactly `decimals` decimals (clamped to 0..20), halves rounded away
// from zero first (2.5 gives "3", -0.001 with 2 gives "0.00").
std::string fixed(double x, int decimals);

// The number that the leading numeric part of a text denotes, after trimming
// Unicode white space: "12abc" gives 12, "1.5e3x" 1500, "5e" 5; nothing when
// no digit leads, for a lone sign, or when the number is not finite.
std::optional<double> parse_num(std::string_view s);

// True when the whole text, trimmed of Unicode white space, is a finite
// decimal number (optional sign, digits with an optional point, optional
// exponent; "1." and ".5" count, "inf" and "nan" do not).
bool is_numeric_text(std::string_view s);

// The text with a-z (only) mapped to A-Z; names and keywords compare
// lowered by quarn_platform::ascii::lower.
std::string ascii_upper(std::string_view s);

// The text without Unicode white space at either end, at its start only or
// at its end only.
std::string_view trim(std::string_view s);
std::string_view trim_start(std::string_view s);
std::string_view trim_end(std::string_view s);

}  // namespace quarn_js::formcalc::value
