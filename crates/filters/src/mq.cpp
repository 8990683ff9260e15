/*
 * Turns a series of binary decisions into bytes with the adaptive MQ arithmetic coder. Callers own
 * the State values, each holding a table index and the likelier bit. encode() narrows the interval
 * in a_ and c_, renormalise() widens it again and byte_out() moves finished bits to output_.
 * finish() must come last, since it flushes the registers.
 */
#include "quarn_filters/mq.hpp"

namespace quarn_filters::mq {
namespace {

struct Probability {
  std::uint16_t qe;
  std::uint8_t nmps, nlps, swtch;
};

// The probability estimation table of the JBIG2 arithmetic coder.
constexpr Probability kTable[47] = {
    {0x5601, 1, 1, 1},   {0x3401, 2, 6, 0},   {0x1801, 3, 9, 0},   {0x0AC1, 4, 12, 0},  {0x0521, 5, 29, 0},
    {0x0221, 38, 33, 0}, {0x5601, 7, 6, 1},   {0x5401, 8, 14, 0},  {0x4801, 9, 14, 0},  {0x3801, 10, 14, 0},
    {0x3001, 11, 17, 0}, {0x2401, 12, 18, 0}, {0x1C01, 13, 20, 0}, {0x1601, 29, 21, 0}, {0x5601, 15, 14, 1},
    {0x5401, 16, 14, 0}, {0x5101, 17, 15, 0}, {0x4801, 18, 16, 0}, {0x3801, 19, 17, 0}, {0x3401, 20, 18, 0},
    {0x3001, 21, 19, 0}, {0x2801, 22, 19, 0}, {0x2401, 23, 20, 0}, {0x2201, 24, 21, 0}, {0x1C01, 25, 22, 0},
    {0x1801, 26, 23, 0}, {0x1601, 27, 24, 0}, {0x1401, 28, 25, 0}, {0x1201, 29, 26, 0}, {0x1101, 30, 27, 0},
    {0x0AC1, 31, 28, 0}, {0x09C1, 32, 29, 0}, {0x08A1, 33, 30, 0}, {0x0521, 34, 31, 0}, {0x0441, 35, 32, 0},
    {0x02A1, 36, 33, 0}, {0x0221, 37, 34, 0}, {0x0141, 38, 35, 0}, {0x0111, 39, 36, 0}, {0x0085, 40, 37, 0},
    {0x0049, 41, 38, 0}, {0x0025, 42, 39, 0}, {0x0015, 43, 40, 0}, {0x0009, 44, 41, 0}, {0x0005, 45, 42, 0},
    {0x0001, 45, 43, 0}, {0x5601, 46, 46, 0},
};

}  // namespace

MqEncoder::MqEncoder() {
  // Gives byte_out() a previous byte to read and carry into on its first call; finish() leaves it
  // out.
  output_.push_back(0);
}

void MqEncoder::encode(State& state, int bit) {
  const unsigned index = state & 0x7F;
  if (index >= 47) return;
  const unsigned mps = state >> 7;
  const Probability& p = kTable[index];
  a_ -= p.qe;
  if (static_cast<unsigned>(bit) == mps) {
    if (a_ & 0x8000) {
      c_ += p.qe;
      return;
    }
    // If the remaining interval is smaller than qe, the two parts swap, so the likelier bit gets
    // the larger one.
    if (a_ < p.qe) {
      a_ = p.qe;
    } else {
      c_ += p.qe;
    }
    state = static_cast<State>((mps << 7) | p.nmps);
  } else {
    if (a_ < p.qe) {
      c_ += p.qe;
    } else {
      a_ = p.qe;
    }
    const unsigned next_mps = p.swtch ? 1 - mps : mps;
    state = static_cast<State>((next_mps << 7) | p.nlps);
  }
  renormalise();
}

void MqEncoder::renormalise() {
  do {
    a_ <<= 1;
    c_ <<= 1;
    if (--ct_ == 0) byte_out();
  } while ((a_ & 0x8000) == 0);
}

void MqEncoder::byte_out() {
  std::uint8_t& b = output_.back();
  // After 0xFF only seven new bits follow, which leaves room for a later carry.
  if (b == 0xFF) {
    output_.push_back(static_cast<std::uint8_t>(c_ >> 20));
    c_ &= 0xFFFFF;
    ct_ = 7;
    return;
  }
  if (c_ < 0x8000000) {
    output_.push_back(static_cast<std::uint8_t>(c_ >> 19));
    c_ &= 0x7FFFF;
    ct_ = 8;
    return;
  }
  // The carry goes into the previous byte; if that becomes 0xFF, the seven-bit rule applies at
  // once.
  ++b;
  if (b == 0xFF) {
    c_ &= 0x7FFFFFF;
    output_.push_back(static_cast<std::uint8_t>(c_ >> 20));
    c_ &= 0xFFFFF;
    ct_ = 7;
  } else {
    output_.push_back(static_cast<std::uint8_t>(c_ >> 19));
    c_ &= 0x7FFFF;
    ct_ = 8;
  }
}

std::vector<std::uint8_t> MqEncoder::finish() {
  const std::uint32_t t = c_ + a_;
  // Fills the low bits with ones while staying inside the final interval.
  c_ |= 0xFFFF;
  if (c_ >= t) c_ -= 0x8000;
  c_ <<= ct_;
  byte_out();
  c_ <<= ct_;
  byte_out();
  // The data ends with 0xFF 0xAC, and a final 0xFF is reused for that.
  if (output_.back() != 0xFF) output_.push_back(0xFF);
  output_.push_back(0xAC);
  return std::vector<std::uint8_t>(output_.begin() + 1, output_.end());
}

}  // namespace quarn_filters::mq
