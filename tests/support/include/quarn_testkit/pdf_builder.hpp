#pragma once
// Small PDF files built in memory for test fixtures: objects written as PDF
// text, pages with content streams and standard fonts, cross-reference tables
// or streams, object streams, incremental updates and deliberate damage.
// Every crate's tests build their fixtures here instead of checking in binary
// files, so the fault a test shows is visible in the test itself.

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn_testkit {

using Bytes = std::vector<std::uint8_t>;

Bytes to_bytes(std::string_view text);
std::string to_string(const Bytes& bytes);

// zlib-compresses data (level 6), for /FlateDecode fixtures.
std::string flate(std::string_view data);
// zlib-compresses head, `count` copies of `unit`, then tail, without holding
// the uncompressed whole: generated content of many megabytes or gigabytes.
std::string flate_repeated(std::string_view head, std::string_view unit, std::uint64_t count,
                           std::string_view tail);

enum class XrefKind { Table, Stream };

struct BuildOptions {
  XrefKind xref = XrefKind::Table;
  // Puts every non-stream object of generation 0 into one object stream
  // (forces a cross-reference stream).
  bool object_streams = false;
  std::string header = "%PDF-1.7";
  bool binary_comment = true;  // the "%\xE2\xE3\xCF\xD3" line after the header
  std::string trailer_extra;   // more trailer entries, e.g. "/Info 9 0 R"
};

class PdfBuilder {
 public:
  // Adds an object whose text is `body` ("<< /Type /Foo >>", "42", "[1 2]");
  // returns its number. Numbers are handed out from 1 upwards.
  std::uint32_t add(std::string body);
  // Adds a stream: `dict` holds the entries without "<<" ">>" and without
  // /Length, which is written from the data unless `length` overrides it (a
  // broken length for damage tests).
  std::uint32_t add_stream(std::string dict, std::string data, std::optional<long> length = {});
  // As add_stream, with the data Flate-compressed and /Filter set.
  std::uint32_t add_flate_stream(std::string dict, std::string_view data);
  // Reserves a number to be filled later with set() or set_stream().
  std::uint32_t reserve();
  void set(std::uint32_t num, std::string body, std::uint16_t gen = 0);
  void set_stream(std::uint32_t num, std::string dict, std::string data, std::optional<long> length = {});

  // Pages: each page gets a content stream and the shared resources. When no
  // catalog is set, build() writes /Pages and /Catalog for the added pages.
  std::uint32_t add_page(std::string_view content, double width = 612, double height = 792,
                         std::string extra_entries = {});
  // As add_page, with the content stream's own entries (e.g. "/Filter
  // /FlateDecode" and data already compressed).
  std::uint32_t add_page_stream(std::string content_dict, std::string content_data, double width = 612,
                                double height = 792, std::string extra_entries = {});
  // A standard Type 1 font under `resource_name` in the shared page resources.
  std::uint32_t add_font(std::string resource_name, std::string base_font = "Helvetica");
  // Entries added to the page resources dictionary as text ("/XObject << ... >>").
  void add_resources_entry(std::string entries);
  // Sets /Root explicitly; the automatic page tree is then not written.
  void set_root(std::uint32_t catalog) { root_ = catalog; }
  // Extra entries written in the automatic catalog ("/PageLabels 7 0 R").
  void add_catalog_entry(std::string entries) { catalog_extra_ += " " + entries; }

  std::uint32_t root() const { return root_.value_or(0); }
  std::uint32_t pages_object() const { return pages_; }

  Bytes build(const BuildOptions& options = {});

  // Byte offsets of each object in the last build() output.
  const std::map<std::uint32_t, std::size_t>& offsets() const { return offsets_; }

 private:
  struct Obj {
    std::string body;                // dict entries for streams
    std::optional<std::string> data; // stream data
    std::optional<long> length;
    std::uint16_t gen = 0;
  };
  void finish_page_tree();

  std::map<std::uint32_t, Obj> objects_;
  std::uint32_t next_ = 1;
  std::optional<std::uint32_t> root_;
  std::uint32_t pages_ = 0;
  std::vector<std::uint32_t> page_list_;
  std::string resources_;
  std::vector<std::string> fonts_;
  std::string catalog_extra_;
  std::map<std::uint32_t, std::size_t> offsets_;
};

// An incremental update appended to `base`: objects (number -> text, or a
// stream when `streams` holds it) with a new cross-reference section and a
// trailer whose /Prev is the base's startxref. /Root and /Size are carried
// over from the base trailer unless given.
struct Update {
  std::map<std::uint32_t, std::string> objects;
  std::map<std::uint32_t, std::pair<std::string, std::string>> streams;  // dict entries, data
  std::vector<std::uint32_t> freed;
  std::optional<std::uint32_t> root;
  XrefKind xref = XrefKind::Table;
  std::string trailer_extra;
};
Bytes append_update(const Bytes& base, const Update& update);

// The value after the last "startxref".
std::optional<std::size_t> startxref_of(const Bytes& bytes);

// Deliberate damage for repair tests.
namespace damage {
// Points the last startxref at a byte that holds no cross-reference data.
Bytes garbage_startxref(Bytes bytes);
// Adds `delta` to every in-use offset of the last cross-reference table.
Bytes shift_offsets(Bytes bytes, long delta);
// Cuts the file in the middle of its last cross-reference table (the
// trailer and startxref are lost).
Bytes truncate_xref(Bytes bytes);
// Renames /Root in every trailer so the catalog cannot be found from it.
Bytes remove_root(Bytes bytes);
// Cuts the file to its first `keep` bytes.
Bytes truncate(Bytes bytes, std::size_t keep);
// Makes the last cross-reference section name itself as the previous one, so
// that following /Prev loops (any /Prev it had is renamed away).
Bytes loop_prev(Bytes bytes);
// Breaks the header of each listed object ("obj" no longer follows its
// number): the cross-reference table still lists them, but they can't be
// read.
Bytes break_objects(Bytes bytes, std::initializer_list<std::uint32_t> nums);
}  // namespace damage

}  // namespace quarn_testkit
