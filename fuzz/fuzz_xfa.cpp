// The XFA readers over arbitrary bytes taken as one packet or a whole XDP
// text: the packet decoder (byte-order marks, UTF-16, strict and lenient),
// the template parser, the datasets and located-tree readers, the store
// check, the data-file import (into a small XFA form, a fresh copy each
// input) and the picture decoder of image fields. Whatever the input, each
// answers or fails with a cause and never crashes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_testkit/xfa.hpp"
#include "quarn_xfa/data/datasets.hpp"
#include "quarn_xfa/data/located.hpp"
#include "quarn_xfa/data/merge.hpp"
#include "quarn_xfa/data_import.hpp"
#include "quarn_xfa/image.hpp"
#include "quarn_xfa/packets.hpp"
#include "quarn_xfa/parse.hpp"

namespace {

const quarn_cos::document::Document& form() {
  static const quarn_cos::document::Document doc = [] {
    namespace kit = quarn_testkit::xfa;
    kit::Form form;
    form.packets.push_back({"template", kit::template_packet(
                                            "<subform name=\"form1\"><field name=\"a\"><ui><textEdit/></ui></field>"
                                            "<field name=\"b\"><ui><imageEdit/></ui></field></subform>")});
    form.packets.push_back({"datasets", kit::datasets_packet("<form1><a>1</a></form1>")});
    return kit::open(form);
  }();
  return doc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  const std::span<const std::uint8_t> bytes(data, size);
  namespace packets = quarn_xfa::packets;
  const auto strict = packets::decode(bytes);
  const std::string text = packets::to_text(bytes);
  // What decodes strictly reads the same leniently, and encodes back.
  if (strict) {
    if (strict->text != text) __builtin_trap();
    const auto again = packets::decode(packets::encode(strict->text, strict->encoding));
    if (!again || again->text != strict->text) __builtin_trap();
  }
  (void)quarn_xfa::parse::parse(text);
  (void)quarn_xfa::data::path::parse_datasets(text);
  (void)quarn_xfa::data::located::parse(text, 20000);
  std::vector<std::string> warnings;
  (void)quarn_xfa::data::merge::readable(text, size % 2 == 0, warnings);
  (void)quarn_xfa::data::import::parse_data_file(text, std::nullopt);
  {
    auto doc = form().clone();
    (void)quarn_xfa::data::import::import_data(doc, text, std::string_view("form1"), std::nullopt);
  }
  (void)quarn_xfa::image::kind(bytes);
  (void)quarn_xfa::image::header_size(bytes);
  if (auto picture = quarn_xfa::image::decode(bytes)) {
    const std::size_t channels = picture->color_space == "DeviceRGB" ? 3 : 1;
    if (picture->samples.size() != std::size_t{picture->width} * picture->height * channels) __builtin_trap();
  }
  return 0;
}
