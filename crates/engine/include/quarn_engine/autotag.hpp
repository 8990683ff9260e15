#pragma once
// What automatic tagging would propose for one page's text: a first-level
// heading for a short single-line block set clearly larger than the page's
// body text, a paragraph for everything else. It proposes only.

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace quarn_engine::autotag {

inline constexpr std::size_t kMaxPreviewBlocks = 2048;
inline constexpr std::size_t kPreviewTextChars = 512;

struct Candidate {
  std::string text;
  std::string type;
  std::string reason;
  // left, bottom, right, top in user space.
  std::array<double, 4> bbox_user_space{};
  double font_size = 0;
  bool text_truncated = false;
  bool bold = false;

  bool operator==(const Candidate&) const = default;
};

struct AutotagPreview {
  std::vector<Candidate> candidates;
  std::size_t unclassified_images = 0;
  std::size_t unclassified_text_blocks = 0;
  bool existing_structure = false;
};

}  // namespace quarn_engine::autotag
