/*
 * Writes PDFs for tests directly as bytes: new files, incremental updates and damaged copies.
 * PdfBuilder collects objects by number along with pages, fonts and resource entries; build
 * completes the page tree and catalog, writes the objects while noting their offsets, and ends
 * with the cross-reference section that records them. append_update keeps the base bytes and adds
 * a section linked to the previous one by /Prev. The damage functions edit a copy, and those that
 * search for a place to edit leave the bytes as they were when it isn't found.
 */
#include "quarn_testkit/pdf_builder.hpp"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <regex>
#include <stdexcept>

namespace quarn_testkit {
namespace {

void append(Bytes& out, std::string_view s) { out.insert(out.end(), s.begin(), s.end()); }

// %g writes 612 as "612", without a decimal part. It keeps six significant digits and turns to
// exponents from a million up, which PDF numbers don't allow, so sizes have to stay below that.
std::string num(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// Numbers 3, 4 and 7 give two subsections, "3 2" and "7 1". A number that is both in entries and
// freed ends up free, because the freed rows are put in last. with_zero adds the head of the free
// list, which a complete file needs and an update leaves out.
std::string xref_table(const std::map<std::uint32_t, std::pair<std::size_t, std::uint16_t>>& entries,
                       const std::vector<std::uint32_t>& freed, bool with_zero) {
  // Groups consecutive numbers into subsections.
  std::map<std::uint32_t, std::string> rows;
  if (with_zero) rows[0] = "0000000000 65535 f\r\n";
  for (auto [n, e] : entries) {
    char buf[32];
    // Every row must be exactly 20 bytes, as readers find a row by multiplying: 10 digits, a
    // space, 5 digits, a space, the letter and two line-end bytes.
    std::snprintf(buf, sizeof buf, "%010zu %05u n\r\n", e.first, static_cast<unsigned>(e.second));
    rows[n] = buf;
  }
  for (auto n : freed) rows[n] = "0000000000 00001 f\r\n";
  std::string out = "xref\n";
  auto it = rows.begin();
  while (it != rows.end()) {
    auto start = it;
    std::uint32_t count = 0;
    std::string body;
    std::uint32_t expect = start->first;
    while (it != rows.end() && it->first == expect) {
      body += it->second;
      ++count;
      ++expect;
      ++it;
    }
    out += std::to_string(start->first) + " " + std::to_string(count) + "\n" + body;
  }
  return out;
}

// Writes the highest byte first, so 300 in a width of 2 becomes 01 2C. Bits that don't fit the
// width are dropped.
void put_be(std::string& out, std::uint64_t v, int width) {
  for (int i = width - 1; i >= 0; --i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

Bytes to_bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }
std::string to_string(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string flate(std::string_view data) {
  // compressBound gives the largest size the result can have. compress2 then sets size to what it
  // used, and the string is cut to that.
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                static_cast<uLong>(data.size()), 6) != Z_OK)
    throw std::runtime_error("compress2 failed");
  out.resize(size);
  return out;
}

// Compresses head, count units and tail as one zlib stream. Only one block of units is held
// uncompressed, so the expanded size may be far larger than the memory used here.
std::string flate_repeated(std::string_view head, std::string_view unit, std::uint64_t count,
                           std::string_view tail) {
  z_stream z{};
  if (deflateInit(&z, 1) != Z_OK) throw std::runtime_error("deflateInit failed");
  std::string out;
  char buffer[1 << 16];
  auto feed = [&](std::string_view data, int flush) {
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    // A full output buffer means deflate may have more to give, so it is called again until some
    // room is left over. By then all the input has been taken as well.
    do {
      z.next_out = reinterpret_cast<Bytef*>(buffer);
      z.avail_out = sizeof buffer;
      deflate(&z, flush);
      out.append(buffer, sizeof buffer - z.avail_out);
    } while (z.avail_out == 0);
  };
  // Units are fed in blocks of about a megabyte.
  std::string block;
  // For a unit of 2 bytes this is 524288 units. The minimum of 1 serves units longer than a
  // megabyte: with 0 the loop below would never use up its count. An empty unit gives 0 and skips
  // that loop.
  const std::uint64_t per_block = unit.empty() ? 0 : std::max<std::uint64_t>(1, (1u << 20) / unit.size());
  for (std::uint64_t i = 0; i < std::min(per_block, count); ++i) block += unit;
  feed(head, Z_NO_FLUSH);
  for (std::uint64_t left = unit.empty() ? 0 : count; left > 0;) {
    const std::uint64_t n = std::min(left, per_block);
    // The last round takes just the front of the block. 600000 units of 2 bytes are fed as 524288
    // and then 75712.
    feed(std::string_view(block).substr(0, n * unit.size()), Z_NO_FLUSH);
    left -= n;
  }
  // This call is needed even for an empty tail, because Z_FINISH writes the end of the stream and
  // its checksum.
  feed(tail, Z_FINISH);
  deflateEnd(&z);
  return out;
}

std::uint32_t PdfBuilder::add(std::string body) {
  std::uint32_t n = next_++;
  // An object without data is a plain one, written without the stream keywords, and build may pack
  // it into an object stream.
  objects_[n] = Obj{std::move(body), std::nullopt, std::nullopt, 0};
  return n;
}

// A given length is written as /Length in place of the real size, so a test can make the two
// disagree.
std::uint32_t PdfBuilder::add_stream(std::string dict, std::string data, std::optional<long> length) {
  std::uint32_t n = next_++;
  set_stream(n, std::move(dict), std::move(data), length);
  return n;
}

std::uint32_t PdfBuilder::add_flate_stream(std::string dict, std::string_view data) {
  return add_stream(dict + " /Filter /FlateDecode", flate(data));
}

// Hands out a number without an object, for bodies that must be named before they can be written.
// If it is never set, build writes no object for it, and the cross-reference section either leaves
// it out or marks it free.
std::uint32_t PdfBuilder::reserve() { return next_++; }

void PdfBuilder::set(std::uint32_t num, std::string body, std::uint16_t gen) {
  objects_[num] = Obj{std::move(body), std::nullopt, std::nullopt, gen};
  // Keeps later additions clear of numbers chosen by hand: after set(40, ...) the next add gets 41
  // at the earliest. A lower number replaces the object there and leaves next_ alone.
  next_ = std::max(next_, num + 1);
}

void PdfBuilder::set_stream(std::uint32_t num, std::string dict, std::string data, std::optional<long> length) {
  objects_[num] = Obj{std::move(dict), std::move(data), length, 0};
  next_ = std::max(next_, num + 1);
}

std::uint32_t PdfBuilder::add_page(std::string_view content, double width, double height, std::string extra) {
  // 0 means that no page has been added yet. The page tree's number is reserved now, since each
  // page names it as /Parent, and its body follows in finish_page_tree once all pages are known.
  if (pages_ == 0) pages_ = reserve();
  std::uint32_t contents = add_stream("", std::string(content));
  std::uint32_t page = add("<< /Type /Page /Parent " + std::to_string(pages_) + " 0 R /MediaBox [0 0 " +
                           num(width) + " " + num(height) + "] /Contents " + std::to_string(contents) +
                           " 0 R " + extra + " >>");
  page_list_.push_back(page);
  return page;
}

// Differs from add_page in taking the content stream's dictionary too. The data must already be
// encoded as that dictionary says.
std::uint32_t PdfBuilder::add_page_stream(std::string content_dict, std::string content_data, double width,
                                        double height, std::string extra) {
  if (pages_ == 0) pages_ = reserve();
  std::uint32_t contents = add_stream(std::move(content_dict), std::move(content_data));
  std::uint32_t page = add("<< /Type /Page /Parent " + std::to_string(pages_) + " 0 R /MediaBox [0 0 " +
                           num(width) + " " + num(height) + "] /Contents " + std::to_string(contents) +
                           " 0 R " + extra + " >>");
  page_list_.push_back(page);
  return page;
}

std::uint32_t PdfBuilder::add_font(std::string resource_name, std::string base_font) {
  std::uint32_t f = add("<< /Type /Font /Subtype /Type1 /BaseFont /" + base_font +
                        " /Encoding /WinAnsiEncoding >>");
  // Kept as an entry for the resources that finish_page_tree puts on the page tree node, so that
  // every page inherits the font.
  fonts_.push_back("/" + resource_name + " " + std::to_string(f) + " 0 R");
  return f;
}

void PdfBuilder::add_resources_entry(std::string entries) { resources_ += " " + entries; }

// Runs once: with root_ set, by an earlier build or by the caller, it returns at once. The same
// builder can thus be built again with other options without a second catalog, but pages, fonts,
// resources and catalog entries have to be added before the first build.
void PdfBuilder::finish_page_tree() {
  if (root_ || pages_ == 0) return;
  std::string kids;
  for (auto p : page_list_) kids += std::to_string(p) + " 0 R ";
  std::string res = "<<";
  if (!fonts_.empty()) {
    res += " /Font <<";
    for (const auto& f : fonts_) res += " " + f;
    res += " >>";
  }
  res += resources_ + " >>";
  set(pages_, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(page_list_.size()) +
                  " /Resources " + res + " >>");
  root_ = add("<< /Type /Catalog /Pages " + std::to_string(pages_) + " 0 R" + catalog_extra_ + " >>");
}

Bytes PdfBuilder::build(const BuildOptions& options) {
  finish_page_tree();
  if (!root_) throw std::logic_error("PdfBuilder: no catalog (add a page or call set_root)");
  offsets_.clear();
  Bytes out;
  append(out, options.header + "\n");
  if (options.binary_comment) append(out, "%\xE2\xE3\xCF\xD3\n");

  bool use_objstm = options.object_streams;
  // A classic table has no kind of row for an object inside an object stream, so packing objects
  // forces a cross-reference stream whatever options.xref says.
  bool xref_stream = use_objstm || options.xref == XrefKind::Stream;
  // A copy, so that the numbers given below to the object stream and the cross-reference stream
  // belong to this build only and next_ stays as it was.
  std::uint32_t size = next_;

  std::map<std::uint32_t, std::pair<std::size_t, std::uint16_t>> entries;
  std::map<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>> compressed;  // num -> (stm, index)

  std::vector<std::uint32_t> packed;
  for (const auto& [n, o] : objects_) {
    // The PDF format allows neither streams nor objects of a generation other than 0 inside an
    // object stream, so those are written on their own.
    if (use_objstm && !o.data && o.gen == 0) {
      packed.push_back(n);
      continue;
    }
    offsets_[n] = out.size();
    entries[n] = {out.size(), o.gen};
    append(out, std::to_string(n) + " " + std::to_string(o.gen) + " obj\n");
    if (o.data) {
      long len = o.length.value_or(static_cast<long>(o.data->size()));
      append(out, "<< " + o.body + " /Length " + std::to_string(len) + " >>\nstream\n");
      append(out, *o.data);
      append(out, "\nendstream\nendobj\n");
    } else {
      append(out, o.body + "\nendobj\n");
    }
  }
  if (!packed.empty()) {
    std::uint32_t stm = size++;
    std::string header, body;
    // The header holds pairs of number and offset, the offset counted from /First. Objects 1 and
    // 4, with a first body of 10 bytes, give "1 0 4 11 ", as the newline counts too, and /First is
    // 9.
    for (std::uint32_t i = 0; i < packed.size(); ++i) {
      header += std::to_string(packed[i]) + " " + std::to_string(body.size()) + " ";
      body += objects_[packed[i]].body + "\n";
      compressed[packed[i]] = {stm, i};
    }
    std::string data = header + body;
    offsets_[stm] = out.size();
    entries[stm] = {out.size(), 0};
    append(out, std::to_string(stm) + " 0 obj\n<< /Type /ObjStm /N " + std::to_string(packed.size()) +
                    " /First " + std::to_string(header.size()) + " /Length " + std::to_string(data.size()) +
                    " >>\nstream\n" + data + "\nendstream\nendobj\n");
  }

  std::string trailer_entries = "/Size " + std::to_string(size) + " /Root " + std::to_string(*root_) + " 0 R " +
                                options.trailer_extra;
  std::size_t xref_at = out.size();
  if (!xref_stream) {
    append(out, xref_table(entries, {}, true));
    append(out, "trailer\n<< " + trailer_entries + " >>\n");
  } else {
    // The cross-reference stream needs a row for itself. Its number is taken and its entry made
    // before the rows are written, with xref_at as its offset because it is the next thing to go
    // out.
    std::uint32_t xnum = size++;
    entries[xnum] = {xref_at, 0};
    offsets_[xnum] = xref_at;
    std::string rows;
    // Without an /Index the rows stand for 0 up to /Size - 1, so each number needs a row, even an
    // unused one. A row is 7 bytes, as in /W [1 4 2]: type 1 holds offset and generation, type 2
    // the object stream's number and the index within it, type 0 is free. An object at offset 300
    // gives 01, 00 00 01 2C, 00 00.
    for (std::uint32_t n = 0; n < size; ++n) {
      if (auto it = entries.find(n); it != entries.end()) {
        rows.push_back(1);
        put_be(rows, it->second.first, 4);
        put_be(rows, it->second.second, 2);
      } else if (auto c = compressed.find(n); c != compressed.end()) {
        rows.push_back(2);
        put_be(rows, c->second.first, 4);
        put_be(rows, c->second.second, 2);
      } else {
        rows.push_back(0);
        put_be(rows, 0, 4);
        put_be(rows, n == 0 ? 65535 : 0, 2);
      }
    }
    // Made again because size has grown by the cross-reference stream's own number.
    trailer_entries = "/Size " + std::to_string(size) + " /Root " + std::to_string(*root_) + " 0 R " +
                      options.trailer_extra;
    append(out, std::to_string(xnum) + " 0 obj\n<< /Type /XRef /W [1 4 2] " + trailer_entries +
                    " /Length " + std::to_string(rows.size()) + " >>\nstream\n");
    append(out, rows);
    append(out, "\nendstream\nendobj\n");
  }
  append(out, "startxref\n" + std::to_string(xref_at) + "\n%%EOF\n");
  return out;
}

// Takes the last one, since each update adds another. stoull skips the line end after the 9
// letters of the keyword, and throws if no number follows.
std::optional<std::size_t> startxref_of(const Bytes& bytes) {
  std::string text = to_string(bytes);
  auto at = text.rfind("startxref");
  if (at == std::string::npos) return std::nullopt;
  return std::stoull(text.substr(at + 9));
}

// Appends changed, new and freed objects to base, whose own offsets stay valid because nothing
// before the new part moves. Streams are written after plain objects, and if both use a number,
// the entry points to the stream.
Bytes append_update(const Bytes& base, const Update& update) {
  std::string text = to_string(base);
  auto prev = startxref_of(base);
  if (!prev) throw std::logic_error("append_update: base has no startxref");
  std::smatch m;
  std::uint32_t root = 0, size = 0;
  static const std::regex root_re(R"(/Root\s+(\d+)\s+\d+\s+R)"), size_re(R"(/Size\s+(\d+))");
  // The last match in the text wins, which in a file that has been updated before is the latest
  // trailer. The search covers all bytes, not just trailers.
  for (auto it = std::sregex_iterator(text.begin(), text.end(), root_re); it != std::sregex_iterator(); ++it)
    root = static_cast<std::uint32_t>(std::stoul((*it)[1]));
  for (auto it = std::sregex_iterator(text.begin(), text.end(), size_re); it != std::sregex_iterator(); ++it)
    size = static_cast<std::uint32_t>(std::stoul((*it)[1]));
  if (update.root) root = *update.root;

  Bytes out = base;
  if (!out.empty() && out.back() != '\n') out.push_back('\n');
  std::map<std::uint32_t, std::pair<std::size_t, std::uint16_t>> entries;
  for (const auto& [n, body] : update.objects) {
    entries[n] = {out.size(), 0};
    append(out, std::to_string(n) + " 0 obj\n" + body + "\nendobj\n");
    // /Size must exceed the highest number in use, so adding object 12 raises it to at least 13.
    // Freed numbers count in the same way below.
    size = std::max(size, n + 1);
  }
  for (const auto& [n, s] : update.streams) {
    entries[n] = {out.size(), 0};
    append(out, std::to_string(n) + " 0 obj\n<< " + s.first + " /Length " + std::to_string(s.second.size()) +
                    " >>\nstream\n" + s.second + "\nendstream\nendobj\n");
    size = std::max(size, n + 1);
  }
  for (auto n : update.freed) size = std::max(size, n + 1);
  std::size_t xref_at = out.size();
  std::string trailer = "/Size " + std::to_string(size) + " /Root " + std::to_string(root) + " 0 R /Prev " +
                        std::to_string(*prev) + " " + update.trailer_extra;
  if (update.xref == XrefKind::Table) {
    append(out, xref_table(entries, update.freed, false));
    append(out, "trailer\n<< " + trailer + " >>\n");
  } else {
    // The first number past all the others, so it can't meet an object of the base or of this
    // update. The trailer is then made again for the larger size.
    std::uint32_t xnum = size++;
    entries[xnum] = {xref_at, 0};
    trailer = "/Size " + std::to_string(size) + " /Root " + std::to_string(root) + " 0 R /Prev " +
              std::to_string(*prev) + " " + update.trailer_extra;
    std::string rows, index;
    // Sorts the rows by number and lets a freed number replace an entry, as xref_table does.
    std::map<std::uint32_t, std::string> row_of;
    for (auto [n, e] : entries) {
      std::string r(1, '\x01');
      put_be(r, e.first, 4);
      put_be(r, e.second, 2);
      row_of[n] = r;
    }
    for (auto n : update.freed) {
      std::string r(1, '\x00');
      put_be(r, 0, 4);
      put_be(r, 1, 2);
      row_of[n] = r;
    }
    for (auto& [n, r] : row_of) {
      // Each number is a subsection of its own, so 5 and 9 give "5 1 9 1 ". Rows and index are
      // filled in the same pass, because a reader pairs them by order alone.
      index += std::to_string(n) + " 1 ";
      rows += r;
    }
    append(out, std::to_string(xnum) + " 0 obj\n<< /Type /XRef /W [1 4 2] /Index [" + index + "] " + trailer +
                    " /Length " + std::to_string(rows.size()) + " >>\nstream\n");
    append(out, rows);
    append(out, "\nendstream\nendobj\n");
  }
  append(out, "startxref\n" + std::to_string(xref_at) + "\n%%EOF\n");
  return out;
}

namespace damage {

// Overwrites just the last startxref number. It stands after everything the file has offsets for,
// so a change in its length moves none of them.
Bytes garbage_startxref(Bytes bytes) {
  std::string text = to_string(bytes);
  auto at = text.rfind("startxref");
  if (at == std::string::npos) return bytes;
  auto start = text.find_first_of("0123456789", at);
  auto end = text.find_first_not_of("0123456789", start);
  text.replace(start, end - start, "999999");
  return to_bytes(text);
}

// Adds delta to each in-use offset of the last classic table. The newline in the search keeps
// "startxref" from matching. A file with only cross-reference streams comes back unchanged.
Bytes shift_offsets(Bytes bytes, long delta) {
  std::string text = to_string(bytes);
  auto at = text.rfind("\nxref");
  if (at == std::string::npos) return bytes;
  auto end = text.find("trailer", at);
  static const std::regex row(R"((\d{10}) (\d{5}) n)");
  std::string section = text.substr(at, end - at), out;
  std::size_t last = 0;
  for (auto it = std::sregex_iterator(section.begin(), section.end(), row); it != std::sregex_iterator(); ++it) {
    out += section.substr(last, it->position() - last);
    char buf[32];
    // Padding to ten characters keeps the row length: 0000000015 with a delta of 3 becomes
    // 0000000018. Free rows end in f, don't match and are copied as they are.
    std::snprintf(buf, sizeof buf, "%010ld %s n", std::stol((*it)[1]) + delta, (*it)[2].str().c_str());
    out += buf;
    last = it->position() + it->length();
  }
  out += section.substr(last);
  text.replace(at, end - at, out);
  return to_bytes(text);
}

// Cuts the file inside its last table. For a table of nine rows the line "0 9" takes 4 of the 8
// bytes allowed for it, so 51 bytes of rows remain: two whole ones and 11 bytes of the third.
Bytes truncate_xref(Bytes bytes) {
  std::string text = to_string(bytes);
  auto at = text.rfind("\nxref");
  if (at == std::string::npos) return bytes;
  // Keep the header line and about two rows.
  bytes.resize(std::min(bytes.size(), at + 1 + 4 + 1 + 8 + 2 * 20 + 7));
  return bytes;
}

// The new name is as long as the old one, so no offset moves and the missing root is the only
// damage. Every occurrence is renamed, in older sections too.
Bytes remove_root(Bytes bytes) {
  std::string text = to_string(bytes);
  for (auto at = text.find("/Root"); at != std::string::npos; at = text.find("/Root", at + 1))
    text.replace(at, 5, "/Xoot");
  return to_bytes(text);
}

Bytes truncate(Bytes bytes, std::size_t keep) {
  bytes.resize(std::min(keep, bytes.size()));
  return bytes;
}

// Makes the last section name itself as the previous one, so that following /Prev comes back to
// the same place.
Bytes loop_prev(Bytes bytes) {
  auto last = startxref_of(bytes);
  if (!last || *last >= bytes.size()) return bytes;
  std::string text = to_string(bytes);
  // The section's own dictionary: its trailer, or the cross-reference
  // stream's dictionary. Inserting into either moves no offset the file
  // records.
  std::size_t at = text.find("trailer", *last);
  if (at != std::string::npos) {
    at = text.find("<<", at);
  } else {
    // With no trailer after the offset, the section is a cross-reference stream, and the first
    // "<<" from there opens its dictionary.
    at = text.find("<<", *last);
  }
  if (at == std::string::npos) return bytes;
  at += 2;
  const auto end = text.find("startxref", at);
  // An existing /Prev is renamed at the same length, which leaves the inserted one as the only
  // one. The search stops at startxref to stay within this section.
  for (auto p = text.find("/Prev", at); p != std::string::npos && p < end; p = text.find("/Prev", p + 1))
    text.replace(p, 5, "/Xrev");
  text.insert(at, " /Prev " + std::to_string(*last) + " ");
  return to_bytes(text);
}

Bytes break_objects(Bytes bytes, std::initializer_list<std::uint32_t> nums) {
  std::string text = to_string(bytes);
  for (auto num : nums) {
    // The newline before the number keeps 2 from matching in "12 0 obj". Only the first such
    // object of generation 0 is found, so a later version in an update stays intact.
    const auto at = text.find("\n" + std::to_string(num) + " 0 obj");
    if (at == std::string::npos) continue;
    // "5 0 obj" becomes "5 0 xbj": the recorded offset still leads there, but no object header is
    // found at it.
    text[text.find("obj", at)] = 'x';
  }
  return to_bytes(text);
}

}  // namespace damage
}  // namespace quarn_testkit
