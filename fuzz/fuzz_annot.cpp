// The annotation readers and the appearance generator over arbitrary bytes
// taken as one annotation dictionary: the /DA readers, the caption's rich
// text strip and every drawer answer or refuse, never crash, and a drawn
// appearance is a Form XObject.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "quarn_annot/appearance.hpp"
#include "quarn_annot/symbols.hpp"
#include "quarn_cos/parser.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quarn_cos::parser::Lexer lexer(std::span<const std::uint8_t>(data, size), 0);
  auto object = lexer.object();
  if (!object) return 0;
  const auto* dict = object->as_dict();
  if (!dict) return 0;
  namespace ap = quarn_annot::appearance;
  auto da = ap::parse_da(*dict);
  if (!(da.size > 0 && da.size <= 400)) __builtin_trap();
  (void)ap::da_border(*dict);
  (void)ap::symbols::line_caption(*dict);
  (void)ap::undrawable_text(*dict);
  if (auto stream = ap::build(*dict)) {
    if (stream->dict.name("Subtype") != std::optional<std::string_view>("Form")) __builtin_trap();
    if (!stream->decoded()) __builtin_trap();
  }
  return 0;
}
