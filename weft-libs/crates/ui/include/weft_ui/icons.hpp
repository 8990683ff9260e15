#pragma once
// The program's icons: SVG texts by name, rewritten once to one colour and
// one stroke width, handed out as image sources that the image loader
// rasterises and caches by URI. Painting tints them.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "weft_ui/tk/image.hpp"

namespace weft_ui::icons {

struct Recolor {
  std::string color;                        // any SVG colour syntax
  std::optional<std::string> stroke_width;  // replaces stroke-width="2" when given
};

class SvgIconSet {
 public:
  // Never fails: bytes that are not UTF-8 are repaired with U+FFFD, and a
  // later icon of the same name replaces an earlier one.
  SvgIconSet(const std::vector<std::pair<std::string, std::string>>& icons, const Recolor& recolor,
             std::string prefix, std::string fallback);

  // The stored bytes of `name` (else the fallback's, else empty) under the
  // URI prefix + name + ".svg" — always the requested name.
  tk::ImageSource source(std::string_view name) const;
  // The set's own copy of `name` when it holds that icon.
  std::optional<std::string_view> canonical_name(std::string_view name) const;
  std::size_t size() const { return icons_.size(); }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, std::shared_ptr<const std::string>, Hash, std::equal_to<>> icons_;
  std::string prefix_;
  std::string fallback_;
};

// Text repaired as UTF-8: every invalid sequence becomes U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// The program's one set: the compiled-in icons, white, stroke width 1.75,
// prefix "bytes://icons/", fallback "square". Built on first use.
const SvgIconSet& program_set();

// The names of the compiled-in icons, in table order.
std::vector<std::string_view> program_icon_names();

}  // namespace weft_ui::icons
