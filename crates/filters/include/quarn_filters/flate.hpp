#pragma once
// Raw DEFLATE decoding under an output limit, and zlib compression: in one
// stream, or in blocks on several threads for large data.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "quarn_filters/error.hpp"

namespace quarn_filters::flate {

// Inflates raw DEFLATE data (no zlib header). Never returns more than
// `limit` bytes: TooLarge(limit) as soon as the output passes it. Damaged or
// truncated data gives Corrupt naming FlateDecode with the good prefix.
std::expected<std::vector<std::uint8_t>, PartialError> inflate_raw(std::span<const std::uint8_t> data,
                                                                   std::uint64_t limit);

// A zlib stream (header, level-6 DEFLATE, Adler-32) of the data.
std::vector<std::uint8_t> encode(std::span<const std::uint8_t> data);

// The stream encode makes, of data given in parts as they are made: the
// same bytes as encode of the parts joined, without the parts ever held
// joined. std::bad_alloc when the compressor cannot be set up.
class Encoder {
 public:
  Encoder();
  ~Encoder();
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;
  void write(std::span<const std::uint8_t> data);
  // The whole stream; the encoder takes no more data.
  std::vector<std::uint8_t> finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// zlib's adler32_z(adler, data): the Adler-32 of `data` continued from
// `adler` (1 to start). 32 bytes a step where the processor has AVX2.
std::uint32_t adler32(std::uint32_t adler, std::span<const std::uint8_t> data);

// The data encode_blocks compresses, made on demand: writes bytes
// [begin, begin + out.size()) into `out`. Called from several threads at
// once, so it must only read shared state.
using BlockSource = std::function<void(std::uint64_t begin, std::span<std::uint8_t> out)>;

// Blocks hold about this many bytes: enough that a cut costs next to nothing
// in size, few enough that the threads stay evenly busy.
inline constexpr std::uint64_t kBlockBytes = 512 * 1024;

// Threads encode_blocks uses at most, whatever it is asked for.
inline constexpr unsigned kMaxThreads = 8;

// Threads kept to compress the blocks of many streams made one after
// another or side by side (the pages of an image export): started once,
// where each stream would otherwise start and end threads of its own. A
// stream takes the helpers idle when it starts and while it runs; the
// bytes are the same however many join it.
class Crew {
 public:
  // Up to `helpers` threads (at most kMaxThreads - 1); fewer when the
  // system refuses one.
  explicit Crew(unsigned helpers);
  ~Crew();  // joins, after the streams under way
  Crew(const Crew&) = delete;
  Crew& operator=(const Crew&) = delete;
  unsigned helpers() const;

  // Runs `here` on the calling thread and `beside` on up to `helpers` of
  // the crew (each calls it once) that are idle or become so while `here`
  // runs, and returns once every call has returned.
  void run(std::size_t helpers, const std::function<void()>& beside, const std::function<void()>& here) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

struct BlockOptions {
  int level = 6;          // zlib level, -1 (zlib's default) to 9
  bool filtered = false;  // zlib's strategy for data of small differences, such as filtered PNG rows
  // zlib's memLevel, 1 to 9: its match finder's table holds 2^(mem_level + 7)
  // entries, which it rewrites whole every 32 KiB of input.
  int mem_level = 8;
  // Blocks are cut only at multiples of this many bytes (a PNG row with its
  // filter byte), near kBlockBytes; a unit larger than that is a block.
  std::uint64_t unit = 1;
  // Threads to compress on, the calling one counted; 0: as many as the
  // machine has. Never more than kMaxThreads or than there are blocks.
  unsigned threads = 0;
  // With a crew, the threads beyond the calling one are its helpers, none
  // started here.
  const Crew* crew = nullptr;
};

// A zlib stream of the `size` bytes `source` makes, compressed block by
// block on several threads. Each block is deflated on its own, primed with
// the 32 KiB before it so that matches still reach back across the cut, and
// ends on a byte boundary without closing the stream (the last one closes
// it), so the pieces join into one stream whose Adler-32 covers the whole.
// Each thread holds one block's output and a part of its data at a time.
// The bytes are the same for any thread count. std::bad_alloc when memory runs out, std::invalid_argument
// for a level outside -1..9 or a mem_level outside 1..9; what `source`
// throws comes out here.
std::vector<std::uint8_t> encode_blocks(std::uint64_t size, const BlockSource& source,
                                        const BlockOptions& options = {});

// The same stream as the pieces it is made of, in order: the zlib header,
// each block's output, the Adler-32. A caller that copies the stream on
// (into a file's chunks) can do so piece by piece, freeing each, without
// holding the stream joined as well.
std::vector<std::vector<std::uint8_t>> encode_block_pieces(std::uint64_t size, const BlockSource& source,
                                                           const BlockOptions& options = {});

}  // namespace quarn_filters::flate
