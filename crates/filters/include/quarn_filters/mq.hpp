#pragma once
// The adaptive binary arithmetic coder of JBIG2 (the MQ coder), encoding side.

#include <cstdint>
#include <vector>

namespace quarn_filters::mq {

// A context's adaptive state: low 7 bits the probability-table index (0-46),
// bit 7 the more probable symbol. States start at 0.
using State = std::uint8_t;

class MqEncoder {
 public:
  MqEncoder();

  // Codes `bit` (0 or 1) in `state`, updating the state.
  void encode(State& state, int bit);
  // Flushes the coder; the data ends with 0xFF 0xAC.
  std::vector<std::uint8_t> finish();

 private:
  void byte_out();
  void renormalise();

  // Starts with one placeholder byte standing for the byte before the first.
  std::vector<std::uint8_t> output_;
  std::uint32_t a_ = 0x8000;
  std::uint32_t c_ = 0;
  std::uint8_t ct_ = 12;
};

}  // namespace quarn_filters::mq
