/*
 * Builds small PDF files in memory, opens and edits them, and saves them through the full or the
 * incremental writer. Each result is judged in up to three ways: its raw bytes are searched as
 * text, it is opened again and its objects read, and some outputs also go through qpdf. The full
 * writer's tests expect reachable objects renumbered from the catalog, while the incremental ones
 * expect the old bytes kept in front and an update appended. Both option helpers fix the
 * identifier seed, so tests can compare whole outputs byte for byte. Edits happen on the opened
 * document before the save, and several tests also check that saving leaves that document as it
 * was.
 */
#include "quarn_cos/writer.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "quarn_filters/flate.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "quarn_testkit/render.hpp"
#include "quarn_testkit/temp_dir.hpp"

namespace QUARN_TEST_FILE {

namespace w = quarn_cos::writer;
using quarn_cos::Buffer;
using quarn_cos::CosError;
using quarn_cos::document::Document;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;
using quarn_testkit::PdfBuilder;
using quarn_testkit::to_string;

namespace {

// A failed open is reported with EXPECT because ASSERT macros return without a value and so cannot
// stand in a function that returns one. Callers must pass bytes that are meant to open.
Document open(const Buffer& bytes) {
  auto doc = Document::open(std::make_shared<const quarn_cos::Contents>(bytes));
  EXPECT_TRUE(doc) << (doc ? "" : doc.error().message());
  return std::move(*doc);
}

// Built from the byte range and not from a C string, so zero bytes inside compressed streams do
// not cut the text short and a later search covers the whole file.
std::string text(const Buffer& b) { return {b.begin(), b.end()}; }

// Looks under generation 0 only, so an object of another generation is not found this way. The
// dictionary is returned by value and stays usable after the object handle here is gone. Anything
// that is not a dictionary gives an empty one, so a caller's check fails on a missing key.
Dict dict_of(const Document& doc, std::uint32_t num) {
  auto o = doc.get(num, 0);
  const Dict* d = o->dict_or_stream_dict();
  return d ? *d : Dict{};
}

// The seed must be the same for every save whose bytes are compared, since the made file
// identifier depends on it.
w::WriteOptions full_opts(bool object_streams = false) { return {.id_seed = 7, .object_streams = object_streams}; }

// A small file: catalog, pages, two pages with content, an info dictionary
// and one object nothing refers to.
Buffer sample(const quarn_testkit::BuildOptions& options = {}, std::string info = "(Report)") {
  PdfBuilder b;
  b.add_font("F1");
  b.add_page("BT /F1 12 Tf 72 720 Td (one) Tj ET");
  b.add_page("BT /F1 12 Tf 72 720 Td (two) Tj ET");
  b.add("<< /Orphan true >>");
  auto info_num = b.add("<< /Title " + info + " /Author (Ann) >>");
  auto opts = options;
  // The number of the info dictionary is known only once it has been added, so the entry is
  // appended here, to a copy of the options. Whatever the caller put in the trailer, such as an
  // /ID, stays in front of it.
  opts.trailer_extra += " /Info " + std::to_string(info_num) + " 0 R";
  return b.build(opts);
}

}  // namespace

// ---------------------------------------------------------------- full writer

TEST(FullWriter, RenumbersReachableObjectsBreadthFirst) {
  // The sample holds nine objects and the orphan is dropped, which leaves numbers 1 to 8. /Size is
  // one more than the highest number, because entry 0 counts too, hence 9.
  Document doc = open(sample());
  auto out = w::write_full(doc, full_opts());
  ASSERT_TRUE(out) << out.error().message();
  Document again = open(*out);
  // Catalog first, the information dictionary second, no gaps, no orphan.
  EXPECT_EQ(again.trailer.reference("Root"), (ObjRef{1, 0}));
  EXPECT_EQ(again.trailer.reference("Info"), (ObjRef{2, 0}));
  const Dict catalog = dict_of(again, 1);
  EXPECT_EQ(catalog.name("Type"), "Catalog");
  EXPECT_EQ(text(*out).find("Orphan"), std::string::npos);
  // catalog, info, pages, page, page, font, content, content = 8
  EXPECT_EQ(again.trailer.integer("Size"), 9);
  // Keys are collected in the order the trailer yields them, so a key that is added, lost or moved
  // fails the comparison.
  std::vector<std::string> keys;
  for (const auto& [k, v] : again.trailer) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"Root", "Info", "ID", "Size"}));
  EXPECT_TRUE(text(*out).starts_with("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n"));
  // The walk is asked directly as well, on the source document: it must find the same eight
  // objects the writer numbered.
  auto reachable = w::reachable_objects(doc);
  ASSERT_TRUE(reachable);
  EXPECT_EQ(reachable->size(), 8u);
}

// Object streams exist from PDF 1.5 on, so a 1.4 file saved with them must have its header raised
// to 1.5. A higher version is never lowered, and without object streams 1.4 stays 1.4.
TEST(FullWriter, HeaderVersionWithObjectStreams) {
  struct Case {
    std::string header;
    bool object_streams;
    std::string expected;
  } cases[] = {{"%PDF-1.4", true, "%PDF-1.5\n"},
               {"%PDF-1.7", true, "%PDF-1.7\n"},
               {"%PDF-2.0", true, "%PDF-2.0\n"},
               {"%PDF-1.4", false, "%PDF-1.4\n"}};
  for (const auto& c : cases) {
    Document doc = open(sample({.header = c.header}));
    auto out = w::write_full(doc, full_opts(c.object_streams));
    ASSERT_TRUE(out);
    EXPECT_TRUE(text(*out).starts_with(c.expected)) << c.header;
  }
}

TEST(FullWriter, ObjectStreamsHoldEveryNonStreamObject) {
  PdfBuilder b;
  b.add_page("BT ET");
  std::string kids;
  for (int i = 0; i < 247; ++i) kids += std::to_string(b.add("<< /N " + std::to_string(i) + " >>")) + " 0 R ";
  b.add_catalog_entry("/Extra [" + kids + "]");
  Document doc = open(b.build());
  auto out = w::write_full(doc, full_opts(true));
  ASSERT_TRUE(out) << out.error().message();
  // 247 + catalog + pages + page = 250 non-stream objects, 1 content stream.
  std::string s = text(*out);
  std::size_t streams = 0;
  // Stepping one byte past each match keeps the search from finding the same dictionary again.
  for (std::size_t at = 0; (at = s.find("/Type /ObjStm", at)) != std::string::npos; ++at) ++streams;
  EXPECT_EQ(streams, 3u);
  // A stream takes at most 100 objects, so 250 are split 100, 100 and 50. The /N entries of the
  // added dictionaries lie inside compressed data, so these matches come from the object streams'
  // own dictionaries.
  EXPECT_NE(s.find("/N 100"), std::string::npos);
  EXPECT_NE(s.find("/N 50"), std::string::npos);
  Document again = open(*out);
  // Numbers 1 to 251 go to the objects, 252 to 254 to the object streams and 255 to the
  // cross-reference stream, so /Size is 256.
  EXPECT_EQ(again.trailer.integer("Size"), 251 + 4 + 1);  // 251 objects, 3 object streams, the xref stream
  const Dict catalog = dict_of(again, 1);
  EXPECT_EQ(catalog.name("Type"), "Catalog");
  auto extra = catalog.get("Extra");
  ASSERT_TRUE(extra && extra->as_array());
  EXPECT_EQ(extra->as_array()->size(), 247u);
  EXPECT_EQ(dict_of(again, extra->as_array()->back().as_ref()->num).integer("N"), 246);
}

TEST(FullWriter, OversizedObjectGetsObjectStreamOfItsOwn) {
  Document doc = open(sample());
  // Ten bytes over the data limit of one object stream, so this string cannot share a stream with
  // anything else. It hangs directly off the catalog, which puts it right after the page tree root
  // in the breadth-first order.
  ObjRef big = doc.add(Object::string(std::string(w::kObjectStreamData + 10, 'a')));
  auto root = *doc.trailer.reference("Root");
  ASSERT_TRUE(doc.update_dict(root.num, root.generation, [&](Dict& d) { d.set("Big", Object(big)); }));
  auto out = w::write_full(doc, full_opts(true));
  ASSERT_TRUE(out);
  // Catalog, info and page tree root before it, the big string alone, the
  // rest after it.
  std::string s = text(*out);
  // The slash after the count makes the match exact: "/N 1/" does not match a stream of 10 or 100
  // objects.
  auto first = s.find("/Type /ObjStm/N 3/");
  auto alone = s.find("/Type /ObjStm/N 1/");
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(alone, std::string::npos);
  EXPECT_LT(first, alone);
  EXPECT_NE(s.find("/Type /ObjStm/N ", alone + 1), std::string::npos);
  Document again = open(*out);
  auto catalog = dict_of(again, 1);
  auto moved = again.resolve(*catalog.get("Big"));
  ASSERT_TRUE(moved->as_string());
  EXPECT_EQ(moved->as_string()->bytes.size(), w::kObjectStreamData + 10);
}

TEST(FullWriter, MissingAndOddReferences) {
  PdfBuilder b;
  // Three kinds of reference: object 9 does not exist, "4 3 R" names object 4 under the generation
  // it really has, and "4 0 R" has the right number with the wrong generation. The first and last
  // must come out as null values under keys that stay; only the middle one may lead to the object.
  b.add("<< /Type /Catalog /Pages 2 0 R /Gone 9 0 R /Old 4 3 R /Wrong 4 0 R >>");
  b.add("<< /Type /Pages /Kids [] /Count 0 >>");
  b.add("<< /Producer (x) >>");
  b.set(4, "<< /Generation 3 >>", 3);
  b.set_root(1);
  Buffer file = b.build({.trailer_extra = "/Info 3 0 R /Custom [4 3 R]"});
  Document doc = open(file);
  // Both keys hold byte offsets into the file that was read. Copied into a rewritten file they
  // would send a reader to places that no longer hold cross-reference data.
  doc.trailer.set("Prev", Object(1));
  doc.trailer.set("XRefStm", Object(5));
  auto out = w::write_full(doc, full_opts());
  ASSERT_TRUE(out) << out.error().message();
  Document again = open(*out);
  const Dict catalog = dict_of(again, 1);
  EXPECT_TRUE(catalog.get("Gone")->is_null());
  EXPECT_TRUE(catalog.get("Wrong")->is_null());  // a generation the file does not hold
  auto old = catalog.reference("Old");
  ASSERT_TRUE(old);
  // Every object is written under generation 0, whatever it had before, so "4 3 R" turns into a
  // new number with generation 0.
  EXPECT_EQ(old->generation, 0);
  EXPECT_EQ(dict_of(again, old->num).integer("Generation"), 3);
  // A custom trailer key keeps its value, renumbered; cross-reference keys go.
  EXPECT_EQ(again.trailer.get("Custom")->as_array()->at(0).as_ref(), old);
  EXPECT_FALSE(text(*out).contains("/XRefStm"));
  EXPECT_FALSE(text(*out).contains("/Prev"));
}

TEST(FullWriter, DeletedRootIsLeftOutAndTheRestWritten) {
  Document doc = open(sample());
  auto root = *doc.trailer.reference("Root");
  // With the catalog freed, the walk still starts from the trailer's info dictionary, which is why
  // the title survives while the pages have nothing leading to them.
  doc.free(root.num, root.generation);
  auto out = w::write_full(doc, full_opts());
  ASSERT_TRUE(out);
  std::string s = text(*out);
  // The search for /Root starts at the last trailer keyword, so only the trailer written by this
  // save is judged.
  auto trailer_at = s.rfind("trailer");
  EXPECT_EQ(s.find("/Root", trailer_at), std::string::npos);
  EXPECT_NE(s.find("(Report)"), std::string::npos);
}

TEST(FullWriter, FileIdentifierKeptMadeOrRenewed) {
  Buffer with_id = sample({.trailer_extra = "/ID [<0A> <0B>]"});
  Document doc = open(with_id);
  auto kept = w::write_full(doc, full_opts());
  ASSERT_TRUE(kept);
  EXPECT_TRUE(text(*kept).contains("/ID [<0A> <0B>]"));

  // Same file, same seed: same made identifier; a renewed one differs per
  // save unless the salt is fixed.
  Document plain = open(sample());
  // The reopened identifiers are compared as objects, so the check does not depend on how the
  // strings are spelled in the file.
  auto a = w::write_full(plain, full_opts()), b2 = w::write_full(plain, full_opts());
  const Document plain_a = open(*a), plain_b = open(*b2);
  EXPECT_EQ(*plain_a.trailer.get("ID"), *plain_b.trailer.get("ID"));
  // Renewal gives up the stored identifier, and the equal seeds of the two saves are not enough to
  // make the new ones equal. Only with the salt set further down do two whole files match again.
  doc.renew_id = true;
  auto r1 = w::write_full(doc, full_opts()), r2 = w::write_full(doc, full_opts());
  EXPECT_FALSE(text(*r1).contains("/ID [<0A> <0B>]"));
  const Document renewed_1 = open(*r1), renewed_2 = open(*r2);
  EXPECT_NE(*renewed_1.trailer.get("ID"), *renewed_2.trailer.get("ID"));
  w::FileId salt{1, 2, 3};
  auto salted = full_opts();
  salted.id_salt = salt;
  EXPECT_EQ(*w::write_full(doc, salted), *w::write_full(doc, salted));
}

TEST(FullWriter, RefusesReadOnlyDocuments) {
  Buffer file = sample();
  auto limited = Document::open_with_stream_limit(std::make_shared<const quarn_cos::Contents>(file), 64 << 20);
  ASSERT_TRUE(limited);
  // Both writers share one signature, so the loop calls them through function pointers and demands
  // the same refusal and message from each.
  for (auto* write : {&w::write_full, &w::write_incremental}) {
    auto out = (*write)(*limited, full_opts());
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().message(), "this document was opened read-only with a decode limit and cannot be saved");
  }
  // The same bytes opened in the ordinary way can be saved, which shows that the refusal comes
  // from how the document was opened and not from the file.
  EXPECT_TRUE(w::write_full(open(file), full_opts()));
}

TEST(FullWriter, DirectInfoDictionarySurvivesWithModDate) {
  PdfBuilder b;
  b.add_page("BT ET");
  Buffer file = b.build({.trailer_extra = "/Info << /Title (Direct) /Author (Bo) >>"});
  Document doc = open(file);
  // Two packings, two date settings and two writers make eight saves of one document. As it is
  // never reopened in between, a writer that turned the direct dictionary into a reference in
  // place, or left a date behind, would be caught in a later round or by the last check.
  for (bool object_streams : {false, true}) {
    for (auto date : {std::optional<std::string>(), std::optional<std::string>("D:20240131120000Z")}) {
      auto opts = full_opts(object_streams);
      opts.mod_date = date;
      for (auto* write : {&w::write_full, &w::write_incremental}) {
        auto out = (*write)(doc, opts);
        ASSERT_TRUE(out);
        Document again = open(*out);
        auto info = again.trailer.get("Info");
        ASSERT_TRUE(info);
        // Resolving accepts both a direct dictionary and a reference, so the writer is free to
        // move the dictionary into an object of its own.
        auto resolved = again.resolve(*info);
        ASSERT_TRUE(resolved->as_dict()) << object_streams;
        EXPECT_EQ(resolved->as_dict()->get("Title")->as_string()->bytes, "Direct");
        EXPECT_EQ(resolved->as_dict()->contains("ModDate"), date.has_value());
      }
    }
  }
  // The caller's document is untouched.
  EXPECT_TRUE(doc.trailer.get("Info")->is_dict());
}

TEST(FullWriter, ModDateStampedOnlyInOutput) {
  Document doc = open(sample());
  auto opts = full_opts(true);
  // 951782400 seconds are 11016 whole days after 1970-01-01, which is 29 February 2000 at midnight
  // UTC. The date thus also covers the leap day of a century year divisible by 400.
  opts.mod_date = w::pdf_date(951782400);
  auto out = w::write_full(doc, opts);
  ASSERT_TRUE(out);
  Document again = open(*out);
  const Dict info = dict_of(again, again.trailer.reference("Info")->num);
  EXPECT_EQ(info.get("Title")->as_string()->bytes, "Report");
  EXPECT_EQ(info.get("ModDate")->as_string()->bytes, "D:20000229000000Z");
  // The stamp must not be recorded as an edit of the document, or the caller would see a change it
  // never made.
  EXPECT_FALSE(doc.is_edited(doc.trailer.reference("Info")->num));
}

namespace {

// A file whose objects a breadth-first walk meets far from file order: a
// chain of more objects than a private reader caches, each naming the next
// one (written before it) and the one before; a stream whose /Length is an
// object written after it (packed into the object stream when there is
// one); the catalog written last.
Buffer tangled(bool object_streams) {
  PdfBuilder b;
  b.add_font("F1");
  b.add_page("BT /F1 12 Tf 72 720 Td (one) Tj ET");
  constexpr int kChain = 300;
  std::vector<std::uint32_t> chain;
  // All numbers are reserved before any body is written, because each item names the one after it
  // as well as the one before.
  for (int i = 0; i < kChain; ++i) chain.push_back(b.reserve());
  // Bodies are set from the last item to the first, so item 299 comes first in the file and item
  // 0, where the walk enters the chain, comes last. The two ends leave out /Next and /Back.
  for (int i = kChain - 1; i >= 0; --i) {
    std::string body = "<< /I " + std::to_string(i);
    if (i + 1 < kChain) body += " /Next " + std::to_string(chain[i + 1]) + " 0 R";
    if (i > 0) body += " /Back " + std::to_string(chain[i - 1]) + " 0 R";
    b.set(chain[i], body + " /Name (item " + std::to_string(i) + ") >>");
  }
  // Written as text, as the builder gives a stream a direct /Length; under
  // generation 1, which no object stream holds.
  const std::uint32_t stream = b.reserve();
  const std::uint32_t length = b.reserve();
  // The length object holds 4, the size of "DATA", and is set after the stream, so a reader meets
  // the stream before the number it needs to find its end.
  b.set(stream, "<< /Length " + std::to_string(length) + " 0 R >>\nstream\nDATA\nendstream", 1);
  b.set(length, "4");
  b.add_catalog_entry("/Chain " + std::to_string(chain.front()) + " 0 R /Data " + std::to_string(stream) + " 1 R");
  return b.build({.object_streams = object_streams});
}

// Follows /Chain from the catalog: the /I of every item in order.
std::vector<std::int64_t> chain_of(const Document& doc) {
  std::vector<std::int64_t> out;
  const Dict catalog = dict_of(doc, doc.trailer.reference("Root")->num);
  auto at = catalog.reference("Chain");
  // The cap turns a chain that loops back on itself into a wrong list of 1000 items and not an
  // endless test. A missing /I gives -1, which matches no expected value.
  while (at && out.size() < 1000) {
    auto item = doc.get(*at);
    const Dict* d = item->as_dict();
    if (!d) break;
    out.push_back(d->integer("I").value_or(-1));
    at = d->reference("Next");
  }
  return out;
}

}  // namespace

TEST(FullWriter, WritesTheSameBytesWhateverItKeepsOfItsReading) {
  std::vector<std::int64_t> expected(300);
  for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<std::int64_t>(i);
  for (bool packed_source : {false, true}) {
    for (bool edited : {false, true}) {
      Document doc = open(tangled(packed_source));
      if (edited) {
        // Objects the edits hold, one of them named before the file's own.
        ObjRef note = doc.add(Object::string("added"));
        auto root = *doc.trailer.reference("Root");
        ASSERT_TRUE(doc.update_dict(root.num, root.generation, [&](Dict& d) { d.set("Note", Object(note)); }));
      }
      for (bool object_streams : {false, true}) {
        SCOPED_TRACE(fmt::format("packed source {}, edited {}, object streams {}", packed_source, edited,
                                 object_streams));
        auto opts = full_opts(object_streams);
        // A fixed date joins the fixed seed, since any value taken from the clock would make the
        // byte comparison below meaningless.
        opts.mod_date = w::pdf_date(1700000000);
        auto all = w::write_full(doc, opts);
        ASSERT_TRUE(all) << all.error().message();
        // A document whose cache holds nothing has every object read
        // again for writing; one that holds a few objects' worth, some.
        for (std::size_t budget : {std::size_t{0}, std::size_t{4096}}) {
          // The copy gets a cache of its own, so shrinking it does not affect the document the
          // reference bytes came from. Reading an object again must give exactly the bytes that
          // the kept one gave.
          Document small = doc;
          small.own_object_cache(8, budget);
          auto some = w::write_full(small, opts);
          ASSERT_TRUE(some) << some.error().message();
          EXPECT_TRUE(*some == *all) << "cache of " << budget << " bytes";
        }
        Document again = open(*all);
        EXPECT_EQ(chain_of(again), expected);
        const Dict catalog = dict_of(again, 1);
        // Reads the stream whose length is indirect: it must come back as its four bytes, even
        // though both it and its length object were renumbered.
        auto data = again.get(*catalog.reference("Data"));
        ASSERT_TRUE(data->as_stream());
        auto decoded = data->as_stream()->decoded_within(1 << 20);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(text(*decoded), "DATA");
        EXPECT_EQ(catalog.contains("Note"), edited);
        quarn_testkit::TempDir dir;
        EXPECT_TRUE(quarn_testkit::render::qpdf_check(dir.write("out.pdf", *all)));
      }
    }
  }
}

// Object streams in several groups, the first large enough to be
// compressed on several threads and the last small; or one group large
// enough to be compressed in the background while the pages' content
// streams are written before it: each stream holds the bytes one
// compression of its contents gives, the streams follow every object
// written directly, and every object reads back.
TEST(FullWriter, ObjectStreamsCompressedTogetherReadAsEachAlone) {
  // The first case has 7000 + 2 + 1 = 7003 packed objects, which fill 71 streams numbered 7005 to
  // 7075. The second has 3000 + 2 + 300 = 3302, which fill 34 streams numbered 3603 to 3636.
  struct Case {
    int objects;
    int pages;
    std::size_t text;  // bytes of filler in each object
  } cases[] = {{7000, 1, 0}, {3000, 300, 240}};
  for (const auto& c : cases) {
    const std::string filler(c.text, 'x');
    PdfBuilder b;
    for (int p = 0; p < c.pages; ++p) b.add_page(fmt::format("BT /F1 12 Tf 72 700 Td (page {}) Tj ET", p));
    std::string kids;
    for (int i = 0; i < c.objects; ++i)
      kids += fmt::format(
          "{} 0 R ", b.add(fmt::format("<< /I {} /Text (object {} of the many written into object streams{}) >>", i,
                                       i, filler)));
    b.add_catalog_entry("/Extra [" + kids + "]");
    Document doc = open(b.build());
    auto out = w::write_full(doc, full_opts(true));
    ASSERT_TRUE(out) << out.error().message();
    // Two saves must agree byte for byte, so the order in which threads finish may not show in the
    // file.
    EXPECT_TRUE(*w::write_full(doc, full_opts(true)) == *out) << c.objects << ": two writes differ";

    Document again = open(*out);
    std::size_t streams = 0;
    // Each minimum starts at the largest value and each maximum at zero, so the first stream found
    // replaces them.
    std::uint32_t first_stream = UINT32_MAX, last_stream = 0;
    std::uint64_t last_plain_offset = 0, first_stream_offset = UINT64_MAX;
    const std::string_view bytes(reinterpret_cast<const char*>(out->data()), out->size());
    for (std::uint32_t num : again.object_numbers()) {
      auto object = again.get(num, 0);
      const auto* stream = object->as_stream();
      if (!stream) continue;
      // The leading newline ties the match to a whole number: without it, a search for object 5
      // would also hit "7005 0 obj".
      const auto at = bytes.find(fmt::format("\n{} 0 obj", num));
      ASSERT_NE(at, std::string_view::npos) << num;
      // The cross-reference stream is neither a content stream nor an object stream. Counted as a
      // plain one, its offset would spoil the order check when it comes after the object streams.
      if (stream->dict.name("Type") == "XRef") continue;
      if (stream->dict.name("Type") != "ObjStm") {
        last_plain_offset = std::max<std::uint64_t>(last_plain_offset, at);
        continue;
      }
      ++streams;
      first_stream = std::min(first_stream, num);
      last_stream = std::max(last_stream, num);
      first_stream_offset = std::min<std::uint64_t>(first_stream_offset, at);
      auto decoded = stream->decoded_within(1 << 26);
      ASSERT_TRUE(decoded) << num;
      auto stored = stream->data.span();
      // Compressing the decoded contents again in one call must give the stored bytes, so neither
      // grouping nor background work may alter how a single stream is compressed.
      EXPECT_TRUE(quarn_filters::flate::encode(*decoded) == Buffer(stored.begin(), stored.end())) << num;
    }
    // The catalog, the page tree and its pages join the objects, a hundred
    // to a stream, numbered one after the other past every object.
    const std::size_t held = c.objects + 2 + c.pages;
    EXPECT_EQ(streams, (held + 99) / 100) << c.objects;
    EXPECT_EQ(last_stream - first_stream + 1, streams) << c.objects;
    EXPECT_EQ(first_stream, held + c.pages + 1) << c.objects;
    EXPECT_LT(last_plain_offset, first_stream_offset) << c.objects;
    const Dict catalog = dict_of(again, 1);
    const Array* listed = catalog.get("Extra")->as_array();
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), std::size_t(c.objects));
    // A step of 997 samples items far apart: 8 of the 7000 and 4 of the 3000, each from a
    // different object stream.
    for (int i = 0; i < c.objects; i += 997) {
      const Dict d = dict_of(again, (*listed)[i].as_ref()->num);
      EXPECT_EQ(d.integer("I"), i);
      EXPECT_EQ(d.get("Text")->as_string()->bytes,
                fmt::format("object {} of the many written into object streams{}", i, filler));
    }
    quarn_testkit::TempDir dir;
    EXPECT_TRUE(quarn_testkit::render::qpdf_check(dir.write("many.pdf", *out)));
  }
}

// ---------------------------------------------------------- incremental writer

namespace {

// Changes the page count's neighbour: the catalog gets a new key.
void touch_catalog(Document& doc) {
  auto root = *doc.trailer.reference("Root");
  auto r = doc.update_dict(root.num, root.generation, [](Dict& d) { d.set("Touched", Object(true)); });
  // ASSERT is allowed here because the function returns nothing, but a failure leaves only this
  // helper and the calling test goes on.
  ASSERT_TRUE(r);
}

w::WriteOptions inc_opts() { return {.id_seed = 7}; }

}  // namespace

TEST(IncrementalWriter, AppendsUpdateAfterOriginalBytes) {
  struct Case {
    const char* what;
    std::string tail;  // replaces the final LF of the built file
    bool separator;
  } cases[] = {{"ends in F", "", true}, {"ends in LF", "\n", false}, {"ends in CR LF", "\r\n", false},
               {"ends in CR", "\r", false}};
  for (const auto& c : cases) {
    Buffer file = sample();
    // The built file's last LF is dropped and the case's own ending put in its place, so the four
    // cases differ only in what follows the end marker.
    file.pop_back();
    file.insert(file.end(), c.tail.begin(), c.tail.end());
    Document doc = open(file);
    touch_catalog(doc);
    auto out = w::write_incremental(doc, inc_opts());
    ASSERT_TRUE(out) << c.what;
    ASSERT_GE(out->size(), file.size());
    EXPECT_TRUE(std::equal(file.begin(), file.end(), out->begin())) << c.what;
    // Only a file that ends without a line break needs one inserted; otherwise the first object
    // number would run into the end marker. The inserted byte moves the update, and with it the
    // offset its table must give, by one.
    std::size_t update_at = file.size() + (c.separator ? 1 : 0);
    if (c.separator) {
      EXPECT_EQ((*out)[file.size()], '\n');
    }
    std::string update = text(*out).substr(update_at);
    auto root = doc.trailer.reference("Root")->num;
    // The catalog is the only changed object, so it opens the update and its offset is exactly
    // where the update begins.
    EXPECT_TRUE(update.starts_with(std::to_string(root) + " 0 obj\n")) << c.what;
    EXPECT_TRUE(update.contains("/Prev " + std::to_string(*quarn_testkit::startxref_of(file))));
    EXPECT_TRUE(update.contains(fmt::format("{:010} 00000 n", update_at)));
    Document again = open(*out);
    const Dict catalog = dict_of(again, root);
    EXPECT_EQ(catalog.get("Touched")->as_bool(), true);
  }
}

TEST(IncrementalWriter, TableUpdateKeepsSizeAndLinksPrev) {
  PdfBuilder b;
  b.add_page("BT ET");
  // The empty loop reserves numbers up to 17 without giving them bodies, so the file's numbering
  // goes well past the few objects it holds.
  while (b.reserve() < 17) {
  }
  Buffer file = b.build();
  Document doc = open(file);
  doc.trailer.set("Size", Object(20));
  touch_catalog(doc);
  auto out = w::write_incremental(doc, inc_opts());
  ASSERT_TRUE(out);
  std::string update = text(*out).substr(file.size());
  auto root = doc.trailer.reference("Root")->num;
  // One subsection with one entry: only the catalog is listed. A table takes no object number for
  // itself, so the /Size of 20 set above is carried over as it is.
  EXPECT_TRUE(update.contains("xref\n" + std::to_string(root) + " 1\n"));
  EXPECT_TRUE(update.contains("/Size 20"));
  EXPECT_TRUE(update.contains("/Prev " + std::to_string(*quarn_testkit::startxref_of(file))));
  EXPECT_FALSE(update.contains("ModDate"));
}

TEST(IncrementalWriter, StreamUpdateTakesNextNumber) {
  PdfBuilder b;
  b.add_page("BT ET");
  while (b.reserve() < 17) {
  }
  Buffer file = b.build({.xref = quarn_testkit::XrefKind::Stream});  // the xref stream is object 19
  Document doc = open(file);
  ASSERT_EQ(doc.trailer.integer("Size"), 20);
  touch_catalog(doc);
  auto out = w::write_incremental(doc, inc_opts());
  ASSERT_TRUE(out);
  std::string update = text(*out).substr(file.size());
  auto root = doc.trailer.reference("Root")->num;
  // The update's cross-reference stream is an object too and takes the first number past the old
  // /Size, 20, which raises /Size to 21. /Index pairs a first number with a count, so the catalog
  // and the stream each give a run of one.
  EXPECT_TRUE(update.contains("20 0 obj\n")) << update;
  EXPECT_TRUE(update.contains("/Size 21"));
  EXPECT_TRUE(update.contains(fmt::format("/Index [{} 1 20 1]", root)));
  Document again = open(*out);
  const Dict catalog = dict_of(again, root);
  EXPECT_EQ(catalog.get("Touched")->as_bool(), true);
}

TEST(IncrementalWriter, FreedAndUnlinkedObjects) {
  PdfBuilder b;
  b.add_page("BT ET");
  auto victim = b.add("<< /Victim true >>");
  Buffer file = b.build();
  for (bool skip : {false, true}) {
    // Opened anew in each round, because the frees and additions below would otherwise pile up in
    // one document.
    Document doc = open(file);
    doc.free(victim, 0);
    ObjRef lonely = doc.add(Object(Dict{}));
    ObjRef tail = doc.add(Object::string("chained"));
    // The string is reached only through this array, and the array only through the catalog, so it
    // survives only if reachability is followed for more than one step.
    ObjRef head = doc.add(Object(Array{Object(tail)}));
    ObjRef drop_tail = doc.add(Object::string("dropped"));
    doc.add(Object(Array{Object(drop_tail)}));  // a chain nothing reaches
    auto root = *doc.trailer.reference("Root");
    ASSERT_TRUE(doc.update_dict(root.num, root.generation, [&](Dict& d) { d.set("Head", Object(head)); }));
    auto opts = inc_opts();
    opts.skip_unlinked = skip;
    auto out = w::write_incremental(doc, opts);
    ASSERT_TRUE(out);
    std::string update = text(*out).substr(file.size());
    // A free entry: the next free object is 0, the end of the list, and the generation goes up
    // from 0 to 1 for any later use of the number.
    EXPECT_TRUE(update.contains("0000000000 00001 f \n")) << update;
    EXPECT_TRUE(update.contains("(chained)"));
    EXPECT_EQ(update.contains("(dropped)"), !skip);
    EXPECT_EQ(update.contains(fmt::format("{} 0 obj\n<<>>", lonely.num)), !skip);
    if (skip) {
      auto unlinked = w::unlinked_additions(doc);
      // The three are the empty dictionary, the dropped string and the array around it, which is
      // unlinked too although it is the only thing naming the string.
      EXPECT_EQ(unlinked.size(), 3u);
      EXPECT_TRUE(unlinked.contains(lonely.num));
      EXPECT_TRUE(unlinked.contains(drop_tail.num));
    }
    Document again = open(*out);
    EXPECT_TRUE(again.get(victim, 0)->is_null());
  }
}

TEST(IncrementalWriter, UnusableTrailerSizeFallsBackToNextNumber) {
  for (Object size : {Object(7.5), Object::name("Big")}) {
    Document doc = open(sample());
    doc.trailer.set("Size", size);
    auto out = w::write_incremental(doc, inc_opts());
    ASSERT_TRUE(out);
    // The sample is built a second time just for its length, which relies on equal input giving a
    // file of equal size.
    EXPECT_TRUE(text(*out).substr(sample().size()).contains(fmt::format("/Size {}", doc.next_number)));
  }
}

TEST(IncrementalWriter, NoChangesStillAppendsUpdate) {
  Buffer table = sample();
  auto out = w::write_incremental(open(table), inc_opts());
  ASSERT_TRUE(out);
  std::string update = text(*out).substr(table.size());
  // With nothing changed, the table is one empty subsection, "0 0", yet the trailer still links
  // back to the earlier section.
  EXPECT_TRUE(update.starts_with("xref\n0 0\ntrailer\n")) << update;
  EXPECT_TRUE(update.contains("/Prev "));

  Buffer stream = sample({.xref = quarn_testkit::XrefKind::Stream});
  Document doc = open(stream);
  auto s = w::write_incremental(doc, inc_opts());
  ASSERT_TRUE(s);
  std::string su = text(*s).substr(stream.size());
  // Even an empty update in stream form holds one object, the cross-reference stream itself, so
  // /Index lists just that number.
  EXPECT_TRUE(su.contains(fmt::format("/Index [{} 1]", doc.next_number))) << su;
}

TEST(IncrementalWriter, OffsetsCountFromHeaderWhenFileDoes) {
  Buffer file = sample();
  Buffer junk(100, 'J');
  // The line break puts the header at the start of a line, at byte 100. The offsets inside the
  // file were made before the junk went in front, so they are right only when counted from the
  // header.
  junk.back() = '\n';
  file.insert(file.begin(), junk.begin(), junk.end());
  file.pop_back();  // ends in F: one LF inserted
  Document doc = open(file);
  ASSERT_TRUE(doc.revisions && !doc.revisions->empty());
  ASSERT_TRUE(doc.revisions->back().relative_to_header);
  touch_catalog(doc);
  auto out = w::write_incremental(doc, inc_opts());
  ASSERT_TRUE(out);
  std::string update = text(*out).substr(file.size() + 1);
  // The catalog lies at byte size + 1 of the output, after the inserted LF, and 100 less when
  // counted from the header. The startxref value below follows the same rule.
  EXPECT_TRUE(update.contains(fmt::format("{:010} 00000 n", file.size() + 1 - 100)));
  auto startxref = quarn_testkit::startxref_of(*out);
  EXPECT_EQ(*startxref, file.size() + 1 - 100 + update.find("xref\n"));
  Document again = open(*out);
  const Dict catalog = dict_of(again, doc.trailer.reference("Root")->num);
  EXPECT_EQ(catalog.get("Touched")->as_bool(), true);
}

TEST(IncrementalWriter, FullSaveRequiredUsesFullWriter) {
  // With startxref unusable there is no earlier section that /Prev could name, so a request to
  // append must end in a full rewrite. The catalog turning into object 1 is the sign of that
  // renumbering.
  Document doc = open(quarn_testkit::damage::garbage_startxref(sample()));
  auto out = w::write_incremental(doc, inc_opts());
  ASSERT_TRUE(out);
  EXPECT_FALSE(text(*out).contains("/Prev"));
  EXPECT_EQ(open(*out).trailer.reference("Root"), (ObjRef{1, 0}));

  // A new document has no file to append to.
  auto fresh = w::write_incremental(Document::new_empty(), inc_opts());
  ASSERT_TRUE(fresh);
  Document reopened = open(*fresh);
  const Dict catalog = dict_of(reopened, 1);
  EXPECT_EQ(catalog.name("Type"), "Catalog");
  EXPECT_EQ(reopened.trailer.get("ID")->as_array()->size(), 2u);
}

TEST(IncrementalWriter, SaturatedNumberingIsRefusedNotOverwritten) {
  PdfBuilder b;
  b.add_page("BT ET");
  Buffer file = b.build({.xref = quarn_testkit::XrefKind::Stream});
  Document doc = open(file);
  // An object at the last number and numbering saturated: the update's
  // cross-reference stream would have to take that number.
  doc.set(4294967295u, 0, Object(5));
  // 4294967295 is the largest 32-bit number, so no free number is left above it. Taking it for the
  // stream would overwrite the object just set there, so the save has to fail.
  doc.next_number = 4294967295u;
  auto out = w::write_incremental(doc, inc_opts());
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().message(), "syntax error at byte 0: too many objects to save");
  // A table update has no such number to take.
  Document table = open(sample());
  table.set(4294967295u, 0, Object(5));
  table.next_number = 4294967295u;
  EXPECT_TRUE(w::write_incremental(table, inc_opts()));
}

}  // namespace QUARN_TEST_FILE
