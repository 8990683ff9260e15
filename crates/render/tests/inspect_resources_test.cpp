// The font report, embedded files and their data read back, the XML path
// lookup, and the safe names attachments are saved under.

#include <gtest/gtest.h>

#include "helpers.hpp"
#include "quarn_platform/log.hpp"
#include "quarn_render/inspect/core.hpp"
#include "quarn_render/inspect/resources.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_render::inspect;
using quarn_testkit::PdfBuilder;

// Builds small PDFs in memory, inspects them, and checks the font rows, the attachment list and
// the data read back. Reading an attachment takes the document's bytes again, together with a
// record whose source says where to look, so the tests keep bytes and summary side by side and can
// also pass made-up sources to reach the errors. The file-name and XML tests call their helpers on
// plain strings. The crash test installs a log sink and a fault hook that outlive its scope unless
// cleared, so it clears them before its first assertion on the result.
std::string ref(std::uint32_t n) { return std::to_string(n) + " 0 R"; }

TEST(InspectFonts, Report) {
  PdfBuilder b;
  const std::uint32_t prog = b.add_stream("", "program");
  const std::uint32_t desc = b.add("<< /Type /FontDescriptor /Flags 32 /FontFile2 " + ref(prog) + " >>");
  // The fonts differ in what decides a row: the subset prefix, an embedded program, a missing
  // name, a repeat. Fc and Fe are alike and must merge into one row, while Ff shares their name
  // but has a font program and so keeps its own.
  const std::string fonts[][2] = {
      {"Fa", "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Sample-Bold /FontDescriptor " + ref(desc) + " >>"},
      {"Fb", "<< /Type /Font /Subtype /Type1 /BaseFont /Abcdef+Sample /Encoding /WinAnsiEncoding >>"},
      {"Fc", "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
      {"Fd", "<< /Type /Font /Subtype /Type3 /Encoding << /Differences [] >> >>"},
      {"Fe", "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
      {"Ff", "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FontDescriptor " + ref(desc) + " >>"},
      {"Fg", "<< /Type /Font /Subtype /Type1 /BaseFont NAME >>"},
      {"Fh", "<< /Type /Font /Subtype /Type1 /BaseFont /FooSerif /FontDescriptor << /Flags 2 >> >>"},
  };
  const std::uint32_t name_obj = b.add("/Indirect");
  std::string entries;
  for (const auto& [key, body] : fonts) {
    std::string text = body;
    // Fg's /BaseFont becomes a reference to a name object instead of a name. The report does not
    // follow it, so the font is listed as unnamed.
    if (auto at = text.find("NAME"); at != std::string::npos) text.replace(at, 4, ref(name_obj));
    entries += "/" + key + " " + ref(b.add(text)) + " ";
  }
  b.add_resources_entry("/Font << " + entries + " >>");
  // Three pages share the same resources, so a report that counted fonts per page would repeat its
  // rows.
  for (int i = 0; i < 3; ++i) b.add_page("");
  auto info = core::inspect(render_test::share(b.build()));
  ASSERT_TRUE(info) << info.error().message();
  std::vector<std::tuple<std::string, bool, bool>> rows;
  for (const auto& f : info->fonts) rows.emplace_back(f.name, f.subset, f.embedded);
  // Rows are sorted by name, but embedding does not break ties: the Type3 font comes first among
  // the unnamed ones although it is the embedded one. A prefix counts as a subset tag only in
  // capitals, so ABCDEF+ is stripped and flagged while Abcdef+ stays part of the name.
  EXPECT_EQ(rows, (std::vector<std::tuple<std::string, bool, bool>>{{"(unnamed)", false, true},
                                                                    {"(unnamed)", false, false},
                                                                    {"Abcdef+Sample", false, false},
                                                                    {"FooSerif", false, false},
                                                                    {"Helvetica", false, false},
                                                                    {"Helvetica", false, true},
                                                                    {"Sample-Bold", true, true}}));
  const auto& helv = info->fonts[4];
  EXPECT_EQ(helv.substitute, "Helvetica");
  EXPECT_EQ(helv.reason, "names one of the standard 14 fonts, or a well-known alias of one, whose metrics are exact");
  const auto& sample = info->fonts[6];
  // An embedded font is drawn from its own program, so it has neither a substitute nor a reason
  // for one.
  EXPECT_EQ(sample.substitute, std::nullopt);
  EXPECT_EQ(sample.reason, std::nullopt);
  EXPECT_EQ(info->fonts[2].encoding, "WinAnsiEncoding");
  // An encoding dictionary has no single name to show and is reported as Custom.
  EXPECT_EQ(info->fonts[0].encoding, "Custom");
  // A hinted name gets its reason with the eighteen spaces after the comma.
  EXPECT_EQ(info->fonts[3].reason,
            "not embedded and not a known family, but its name hints at one (Serif, Roman or Mono)," +
                std::string(18, ' ') + "so the nearest standard-14 face was chosen from that hint");
  EXPECT_EQ(info->fonts[3].substitute, "Times-Roman");
}

// Keeps the file's bytes beside its summary, because the summary only lists attachments and their
// data has to be read from the bytes.
struct Attached {
  quarn_render::raster::SharedBytes bytes;
  DocInfo info;
};

// A document with a named embedded file (Flate-compressed, with /UF and /F
// naming different streams), a bare-string file specification, an
// external reference, and a file-attachment annotation on page 2.
Attached attached() {
  PdfBuilder b;
  // The /Size of 11 matches "hello world", while the /UF stream below holds only 5 bytes and
  // states no size. The size and the data therefore show which stream each was taken from.
  const std::uint32_t s_f = b.add_flate_stream("/Type /EmbeddedFile /Params << /Size 11 >>", "hello world");
  const std::uint32_t s_uf = b.add_stream("/Type /EmbeddedFile", "other");
  const std::uint32_t spec = b.add("<< /Type /Filespec /UF (report.pdf) /F (REPORT.PDF) /Desc (Quarterly) /EF << /F " +
                                   ref(s_f) + " /UF " + ref(s_uf) + " >> >>");
  const std::uint32_t external = b.add("<< /Type /Filespec /F (outside.txt) >>");
  const std::uint32_t s_annot = b.add_stream("", "annotated");
  const std::uint32_t annot = b.add("<< /Subtype /FileAttachment /Rect [0 0 10 10] /Contents (note) /FS << /F "
                                    "(../../evil.txt) /EF << /F " +
                                    ref(s_annot) + " >> >> >>");
  const std::uint32_t bare = b.add("<< /Subtype /FileAttachment /Rect [0 0 10 10] /FS (plain.txt) >>");
  b.add_page("");
  b.add_page("", 612, 792, "/Annots [" + ref(annot) + " " + ref(bare) + "]");
  // The tree keys differ from the names inside the specifications, so the list shows which of the
  // two won. The /JavaScript tree is empty on purpose.
  b.add_catalog_entry("/Names << /EmbeddedFiles << /Names [(a.txt) " + ref(spec) + " (b.txt) (bare) (c.txt) " +
                      ref(external) + "] >> /JavaScript << /Names [] >> >>");
  Attached out{render_test::share(b.build()), {}};
  auto info = core::inspect(out.bytes);
  // The message is evaluated only when the check fails, which matters because error() may be
  // called only on a result that holds no value.
  EXPECT_TRUE(info) << info.error().message();
  // This function returns a value, so it cannot use ASSERT to stop the test. On failure the
  // summary stays empty, and callers must check the attachment count before indexing.
  if (info) out.info = *info;
  return out;
}

TEST(InspectAttachments, ListedFromTreeAndAnnotations) {
  const auto a = attached();
  ASSERT_EQ(a.info.attachments.size(), 5u);
  const auto& l = a.info.attachments;
  // Annotation files come first, then the tree's in key order. The name is listed as written, path
  // and all; making it fit for saving is left to safe_file_name.
  EXPECT_EQ(l[0].name, "../../evil.txt");
  // This stream has no /Params, so the size is the 9 bytes of "annotated" itself.
  EXPECT_EQ(l[0].size, 9u);
  // A bare string as an annotation's /FS supplies no name, so the default is used; in the tree the
  // key b.txt stands in instead.
  EXPECT_EQ(l[1].name, "attachment");
  EXPECT_EQ(l[1].size, std::nullopt);
  EXPECT_EQ(l[2].name, "report.pdf");
  EXPECT_EQ(l[2].description, "Quarterly");
  EXPECT_EQ(l[2].size, 11u);
  EXPECT_EQ(l[3].name, "b.txt");
  EXPECT_EQ(l[3].size, std::nullopt);
  // The specification's own /F wins over its key c.txt.
  EXPECT_EQ(l[4].name, "outside.txt");
  // The presence of a /JavaScript name tree is enough, even with no scripts in it.
  EXPECT_TRUE(a.info.has_javascript);
  EXPECT_EQ(a.info.annotations.size(), 2u);
}

TEST(InspectAttachments, DataAndErrors) {
  const auto a = attached();
  ASSERT_EQ(a.info.attachments.size(), 5u);
  const auto& l = a.info.attachments;
  // Folds data and error into one string, so that a success and a failure can be compared in the
  // same way.
  auto text = [&](const model::Attachment& att) -> std::string {
    auto d = resources::attachment_data(a.bytes, att);
    return d ? std::string(d->begin(), d->end()) : "error: " + d.error();
  };
  EXPECT_EQ(text(l[0]), "annotated");
  EXPECT_EQ(text(l[1]), "error: bad file specification");
  // The data comes from /UF, though the listed size was read from /F; an
  // /EF with only /F (the annotation's) is read from /F.
  EXPECT_EQ(text(l[2]), "other");
  EXPECT_EQ(text(l[3]), "error: bad file specification");
  EXPECT_EQ(text(l[4]), "error: the file is not embedded (external reference)");

  model::Attachment gone{std::nullopt, "x", std::nullopt, {model::AttachmentSource::Named{"zzz"}}};
  EXPECT_EQ(text(gone), "error: attachment not found");
  // Page and annotation indexes count from 0, so page 9 is past the end of this two-page file.
  // Below, page 0 exists but has no /Annots, and page 1 has two annotations, so index 5 is past
  // its list.
  model::Attachment far{std::nullopt, "x", std::nullopt, {model::AttachmentSource::Annotation{9, 0}}};
  EXPECT_EQ(text(far), "error: page not found");
  model::Attachment no_annots{std::nullopt, "x", std::nullopt, {model::AttachmentSource::Annotation{0, 0}}};
  EXPECT_EQ(text(no_annots), "error: missing required dictionary key \"Annots\"");
  model::Attachment past{std::nullopt, "x", std::nullopt, {model::AttachmentSource::Annotation{1, 5}}};
  EXPECT_EQ(text(past), "error: annotation not found");

  PdfBuilder plain;
  plain.add_page("");
  auto none = resources::attachment_data(render_test::share(plain.build()), gone);
  EXPECT_EQ(none.error(), "no /Names");
  // The bytes are opened afresh on this call, so a file that cannot be opened reports the opening
  // error rather than a missing attachment.
  auto junk = resources::attachment_data(render_test::share(quarn_testkit::to_bytes("junk")), gone);
  EXPECT_EQ(junk.error(), "not a PDF file (no %PDF- header)");
}

// An embedded file whose compressed data cannot be decoded is a failure to
// read it, not an empty file: saved, it would be written as 0 bytes.
TEST(InspectAttachments, DataThatCannotBeDecodedIsAFailure) {
  PdfBuilder b;
  const std::uint32_t broken = b.add_stream("/Type /EmbeddedFile /Filter /FlateDecode", "this is not zlib data");
  const std::uint32_t good = b.add_flate_stream("/Type /EmbeddedFile", "kept");
  b.add_page("");
  b.add_catalog_entry("/Names << /EmbeddedFiles << /Names [(broken.txt) << /Type /Filespec /F (broken.txt) /EF << /F " +
                      ref(broken) + " >> >> (good.txt) << /Type /Filespec /F (good.txt) /EF << /F " + ref(good) +
                      " >> >>] >> >>");
  const auto bytes = render_test::share(b.build());
  auto info = core::inspect(bytes);
  ASSERT_TRUE(info) << info.error().message();
  // The undecodable file must still be listed; the failure belongs to reading its data.
  ASSERT_EQ(info->attachments.size(), 2u);
  auto failed = resources::attachment_data(bytes, info->attachments[0]);
  ASSERT_FALSE(failed) << "decoded " << failed->size() << " bytes";
  // Only the presence of a message is checked, not its wording.
  EXPECT_FALSE(failed.error().empty());
  auto read = resources::attachment_data(bytes, info->attachments[1]);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(std::string(read->begin(), read->end()), "kept");
}

TEST(InspectAttachments, TreeCyclesEndTheWalk) {
  // The root lists its leaves again through a kid that refers back to it;
  // a direct kid sits beside them. Each file is listed once, and a lookup
  // for a name the tree lacks ends.
  PdfBuilder b;
  const std::uint32_t s = b.add_stream("/Type /EmbeddedFile", "data");
  // NAME is a placeholder that spec_named replaces, so both files share one data stream but carry
  // different names.
  const std::string spec = "<< /Type /Filespec /F (NAME) /EF << /F " + ref(s) + " >> >>";
  auto spec_named = [&](const std::string& name) {
    std::string text = spec;
    text.replace(text.find("NAME"), 4, name);
    return text;
  };
  // Reserved first because the leaf refers to the root before the root's own body can be written.
  const std::uint32_t root = b.reserve();
  const std::uint32_t leaf = b.add("<< /Names [(a.txt) " + spec_named("a.txt") + "] /Kids [" + ref(root) + "] >>");
  // The root's kids are the leaf, the root itself and a direct node that lists b.txt and the leaf
  // again. A walk that did not remember visited nodes would loop or list a.txt twice.
  b.set(root, "<< /Kids [" + ref(leaf) + " " + ref(root) + " << /Names [(b.txt) " + spec_named("b.txt") +
                  "] /Kids [" + ref(leaf) + "] >>] >>");
  b.add_page("");
  b.add_catalog_entry("/Names << /EmbeddedFiles " + ref(root) + " >>");
  const auto bytes = render_test::share(b.build());
  auto info = core::inspect(bytes);
  ASSERT_TRUE(info) << info.error().message();
  std::vector<std::string> names;
  for (const auto& a : info->attachments) names.push_back(a.name);
  EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b.txt"}));

  for (const auto& a : info->attachments) {
    auto d = resources::attachment_data(bytes, a);
    ASSERT_TRUE(d) << a.name << ": " << d.error();
    EXPECT_EQ(std::string(d->begin(), d->end()), "data");
  }
  // A name that is absent forces the lookup through the whole tree, where a cycle would otherwise
  // keep it going.
  model::Attachment absent{std::nullopt, "x", std::nullopt, {model::AttachmentSource::Named{"c.txt"}}};
  EXPECT_EQ(resources::attachment_data(bytes, absent).error(), "attachment not found");
}

TEST(InspectAttachments, CrashIsLoggedAndReported) {
  const auto a = attached();
  // Checked before the sink and hook are installed, since a failed ASSERT returns at once and
  // would leave them in place.
  ASSERT_FALSE(a.info.attachments.empty());
  std::vector<std::string> logged;
  // The sink captures a local vector by reference, so it must be removed before this test ends.
  // Records below or above Error are ignored, leaving other log lines out of the comparison.
  quarn_platform::log::set_sink([&](const quarn_platform::log::Record& r) {
    if (r.level == quarn_platform::log::Level::Error)
      logged.push_back(std::string(r.target) + ": " + std::string(r.message));
  });
  core::testing::set_fault_hook([](std::string_view stage) {
    // The hook fires for a named stage, and throwing only at "attachment" leaves any other stage
    // undisturbed.
    if (stage == "attachment") throw std::runtime_error("injected fault");
  });
  auto d = resources::attachment_data(a.bytes, a.info.attachments[0]);
  // Both are reset before the assertions, so a failing check cannot leave the fault active or the
  // sink pointing at a dead vector for later tests.
  core::testing::set_fault_hook({});
  quarn_platform::log::set_sink({});
  ASSERT_FALSE(d);
  // The exception must come back as an error value and also be logged once; the two texts differ
  // slightly in their wording.
  EXPECT_EQ(d.error(), "reading the attachment crashed: injected fault");
  EXPECT_EQ(logged, (std::vector<std::string>{"quarn_render::inspect: reading an attachment crashed: injected fault"}));
}

TEST(InspectAttachments, SafeFileNames) {
  // Both slash kinds end a folder part and only the last part is kept. If nothing usable remains,
  // as with "..", "" or "dir/", the name is "attachment". Control characters are dropped, a colon
  // becomes an underscore, and 300 letters are cut to 255.
  const std::pair<std::string, std::string> cases[] = {
      {"report.pdf", "report.pdf"},     {"../../evil.txt", "evil.txt"}, {"C:\\Users\\x\\a.txt", "a.txt"},
      {"..", "attachment"},             {"", "attachment"},             {"dir/", "attachment"},
      {"bad\x01name\n.txt", "badname.txt"}, {"C:name", "C_name"},      {std::string(300, 'a'), std::string(255, 'a')},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(resources::safe_file_name(in), out) << in;
}

TEST(InspectXml, PathLookup) {
  using P = std::vector<std::string_view>;
  struct Case {
    std::string xml;
    P path;
    std::optional<std::string> expected;
  };
  // Each path step must be a direct child, compared without its namespace prefix, and the text is
  // trimmed. Comments and CDATA are not read as tags. An element without text, a mismatched
  // closing tag or an unterminated document gives no value rather than an empty or partial one.
  const Case cases[] = {
      {"<a><b><c> yes </c></b></a>", {"a", "b", "c"}, "yes"},
      {"<?xml version='1.0'?><!-- <a> --><x:a><b>v</b></x:a>", {"a", "b"}, "v"},
      {"<a><b/></a>", {"a", "b"}, std::nullopt},
      {"<a><b><c/></b></a>", {"a", "b"}, std::nullopt},
      {"<a><x><b>deep</b></x></a>", {"a", "b"}, std::nullopt},
      {"<a><b>v</c></a>", {"a", "b"}, std::nullopt},
      {"<a><![CDATA[<b>]]><b>t</b></a>", {"a", "b"}, "t"},
      {"<a><b>unterminated", {"a", "b"}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(resources::xml_path_text(c.xml, c.path), c.expected) << c.xml;
}

}  // namespace

}  // namespace QUARN_TEST_FILE
