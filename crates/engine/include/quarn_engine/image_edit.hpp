#pragma once
// One requested change to an image drawn on a page.

#include <array>
#include <cstdint>
#include <string>
#include <variant>

#include "quarn_engine/doc_state.hpp"

namespace quarn_engine::doc_state {

struct ImageEdit {
  // Rectangles are x0, y0, x1, y1 in page space.
  struct Move {
    std::array<double, 4> rect{};
  };
  struct Turn {
    std::uint32_t quarter_turns = 0;
  };
  struct Rotate {
    double degrees = 0;
  };
  struct Flip {
    // False flips vertically.
    bool horizontal = true;
  };
  struct Crop {
    std::array<double, 4> rect{};
  };
  struct Replace {
    SharedBytes bytes;
    std::string file_name;
  };
  struct Delete {};
  struct Transform {
    std::array<double, 6> matrix{1, 0, 0, 1, 0, 0};
  };
  // 0 to the front, 1 to the back, 2 forward, 3 backward.
  struct Arrange {
    std::uint8_t direction = 0;
  };
  struct RemoveCrop {};

  std::variant<Move, Turn, Rotate, Flip, Crop, Replace, Delete, Transform, Arrange, RemoveCrop> value;
};

}  // namespace quarn_engine::doc_state
