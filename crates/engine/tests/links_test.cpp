// Vetting of addresses and linked documents, and addresses found in page text.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "helpers.hpp"
#include "quarn_engine/links.hpp"
#include "quarn_engine/session.hpp"
#include "url.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_engine::links;
using Kind = BlockedLink::Kind;
using PathKind = RemoteDocumentPathError::Kind;
namespace fs = std::filesystem;

// Gives nullopt when the address is accepted, so comparing the result with a Kind also fails for
// an address that wrongly passes.
std::optional<Kind> refusal(std::string_view address) {
  auto r = document_url(address);
  if (r) return std::nullopt;
  return r.error().kind();
}

TEST(Links, AddressesAreTrimmedAndVetted) {
  // Accepted addresses lose their surrounding whitespace but are otherwise returned as written,
  // capitals included.
  EXPECT_EQ(document_url("  https://example.com/a \n").value(), "https://example.com/a");
  EXPECT_EQ(document_url("HTTPS://Example.COM/Path").value(), "HTTPS://Example.COM/Path");
  EXPECT_EQ(document_url("mailto:someone@example.com?subject=Hi").value(), "mailto:someone@example.com?subject=Hi");

  struct Case {
    std::string address;
    Kind kind;
  };
  // Each row has to fail for its stated reason, not just fail. Escapes are decoded repeatedly
  // before the header name is judged: "%25%32%35%36%31ttach" becomes "%2561ttach", then
  // "%61ttach", then "attach". Likewise "%3D%3Futf-8%3FB%3Fx%3F%3D" decodes to the encoded word
  // "=?utf-8?B?x?=", which the next row spells out. U+3000 is trimmed like a space, so that
  // address counts as empty. The C++ literal "\\x41" is a backslash followed by x41, not the
  // letter A.
  const std::vector<Case> cases = {
      {"", Kind::Empty},
      {" \t\u3000", Kind::Empty},
      {"https://exa\tmple.com/", Kind::HiddenCharacters},
      {"https://example.com/\u200b", Kind::HiddenCharacters},
      {"https://example.com/\u202e", Kind::HiddenCharacters},
      {"example.com", Kind::Incomplete},
      {":foo", Kind::Incomplete},
      {"1http://example.com", Kind::Incomplete},
      {"ht_tp://example.com", Kind::Incomplete},
      {"https:example.com", Kind::Incomplete},
      {"https://exa mple.com/", Kind::Incomplete},
      {"https:///path", Kind::Incomplete},
      {"https://example.com:99999/", Kind::Incomplete},
      {"https://exa%mple.com/", Kind::Incomplete},
      {"https://xn--a.com/", Kind::Incomplete},
      {"mailto:", Kind::Incomplete},
      {"mailto:a@b.c?attach=/etc/passwd", Kind::AttachesFile},
      {"mailto:a@b.c?Attachment=x", Kind::AttachesFile},
      {"mailto:a@b.c?insert = \"x\"", Kind::AttachesFile},
      {"mailto:a@b.c?attach' +=x", Kind::AttachesFile},
      {"mailto:a@b.c?%61ttach=x", Kind::AttachesFile},
      {"mailto:a@b.c?attach%3Dx", Kind::AttachesFile},
      {"mailto:a@b.c?%25%32%35%36%31ttach=x", Kind::AttachesFile},  // three layers deep
      {"mailto:a@b.c?subject=%3D%3Futf-8%3FB%3Fx%3F%3D", Kind::EncodedText},
      {"mailto:a@b.c?subject==?utf-8?B?x?=", Kind::EncodedText},
      {"mailto:a@b.c?body=\\x41", Kind::EncodedText},
      {"mailto:a@b.c?body=\\\\7", Kind::EncodedText},
  };
  // The address is streamed so that a failing row can be identified, and EXPECT lets the remaining
  // rows run.
  for (const auto& c : cases) EXPECT_EQ(refusal(c.address), c.kind) << c.address;

  // Near misses that must stay allowed: a name that merely contains or extends "attach", "attach"
  // with no equals sign, encoded-word markers in the wrong order, and a backslash followed by the
  // letter n.
  for (std::string_view ok : {"mailto:a@b.c?x-attach=1", "mailto:a@b.c?attach", "mailto:a@b.c?attachx",
                              "mailto:a@b.c?subject=?= then =?", "mailto:a@b.c?body=\\n"}) {
    EXPECT_TRUE(document_url(ok).has_value()) << ok;
  }
}

TEST(Links, OtherSchemesInAnyCaseAreNamedInLowerCase) {
  for (std::string_view address : {"javascript:alert(1)", "JavaScript:alert(1)", "JAVASCRIPT:void(0)"}) {
    auto r = document_url(address);
    // Stops the test before error() is read from a result that holds no error.
    ASSERT_FALSE(r) << address;
    EXPECT_EQ(r.error().kind(), Kind::OtherScheme);
    // The scheme is reported in lower case however it was typed, which also keeps the message
    // below the same for all three spellings.
    EXPECT_EQ(r.error().scheme(), "javascript");
    EXPECT_EQ(r.error().message(), "it is a \u201cjavascript:\u201d address");
  }
  EXPECT_EQ(document_url("File:///etc/passwd").error().scheme(), "file");
}

TEST(Links, AddressLengthIsCountedInCharacters) {
  const std::string head = "https://example.com/";
  // The head is 20 characters long, so 2,028 letters bring the address to exactly 2,048, the
  // longest accepted. One more letter gives the 2049 expected below.
  std::string at_limit = head + std::string(kMaxAddress - head.size(), 'a');
  EXPECT_TRUE(document_url(at_limit).has_value());
  auto over = document_url(at_limit + "a");
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().kind(), Kind::TooLong);
  EXPECT_EQ(over.error().length(), 2049u);
  EXPECT_EQ(over.error().message(), "the address is 2049 characters long");
  // Characters, not bytes: 2,048 two-byte letters pass the length test.
  std::string wide = head;
  // Adds 2,028 letters of two bytes each: 2,048 characters in 4,076 bytes. A limit that counted
  // bytes would refuse this address.
  for (std::size_t i = head.size(); i < kMaxAddress; ++i) wide += "\u00e9";
  EXPECT_TRUE(document_url(wide).has_value());
  // Trimming comes first.
  EXPECT_TRUE(document_url("   " + at_limit + "   ").has_value());
}

TEST(Links, AuthorityAndHostAreSlicesOfTheAddress) {
  // The authority keeps the user name and port and ends at the first slash, question mark or
  // backslash. Ending at the backslash agrees with the URL parser, which treats it as a slash in
  // web addresses.
  EXPECT_EQ(authority("http://user@host:8080/p"), "user@host:8080");
  EXPECT_EQ(authority("HTTPS://a.b?q"), "a.b");
  EXPECT_EQ(authority("https://a.b\\c"), "a.b");
  // An empty answer means the two slashes are there with nothing after them. The nullopt cases
  // below differ: either the scheme is not http or https, or a slash is missing.
  EXPECT_EQ(authority("https://"), "");
  EXPECT_EQ(authority("ftp://a.b/"), std::nullopt);
  EXPECT_EQ(authority("https:/a.b/"), std::nullopt);
  // The last @ ends the user part, so "a@b" is the user and "host.example" the host. Splitting at
  // the first @ would name the wrong host.
  EXPECT_EQ(host("http://a@b@host.example:8080/"), "host.example");
  // Brackets stay in the answer, and the colons inside them are not taken for the start of a port.
  // Without the closing bracket there is no host at all.
  EXPECT_EQ(host("http://[::1]:80/"), "[::1]");
  EXPECT_EQ(host("http://[::1/"), std::nullopt);
  // Removing the user and the port leaves nothing, which is reported as nullopt and not as an
  // empty host.
  EXPECT_EQ(host("http://user@:80/"), std::nullopt);
  EXPECT_EQ(host("https://"), std::nullopt);
}

TEST(Links, DisplayHostsFollowTheUrlParser) {
  struct Case {
    std::string address;
    std::optional<DisplayHost> answer;
  };
  const std::vector<Case> cases = {
      {"https://Example.COM/x", DisplayHost{"example.com", false, false}},
      {"https://user:pw@example.com:8443/", DisplayHost{"example.com", false, false}},
      {"http://[0:0::1]/", DisplayHost{"[::1]", false, false}},
      {"http://[2001:db8:0:0:1:0:0:1]/", DisplayHost{"[2001:db8::1:0:0:1]", false, false}},
      {"http://[::ffff:192.168.0.1]/", DisplayHost{"[::ffff:c0a8:1]", false, false}},
      {"http://0x7f.1/", DisplayHost{"127.0.0.1", false, false}},
      {"http://3232235521/", DisplayHost{"192.168.0.1", false, false}},
      {"http://b\u00fccher.example/", DisplayHost{"xn--bcher-kva.example", true, false}},
      {"http://B%C3%BCcher.example/", DisplayHost{"xn--bcher-kva.example", true, false}},
      {"http://xn--bcher-kva.example/", DisplayHost{"xn--bcher-kva.example", true, false}},
      {"http://\u043f\u0440\u0438\u043c\u0435\u0440.\u0440\u0444/", DisplayHost{"xn--e1afmkfd.xn--p1ai", true, false}},
      // Latin "pple" with a Cyrillic "а".
      {"https://\u0430pple.com/", DisplayHost{"xn--pple-43d.com", true, true}},
      {"https://xn--pple-43d.com/", DisplayHost{"xn--pple-43d.com", true, true}},
      {"https://a\u4e2d.example/", DisplayHost{"xn--a-lq6a.example", true, false}},   // Latin and Han
      {"https://\u4e2d\u306e.example/", DisplayHost{"xn--u9j580g.example", true, false}},  // Han, Hiragana
      {"https://\u4e2d\ud55c.example/", DisplayHost{"xn--fiqt904a.example", true, false}},  // Han, Hangul
      {"https://\ud55c\u306e.example/", DisplayHost{"xn--u9jv080c.example", true, true}},   // Hangul, Hiragana
      {"https://\u03b1\u0431.example/", DisplayHost{"xn--mxa0x.example", true, true}},     // Greek, Cyrillic
      {"mailto:a@b.example", std::nullopt},
      {"https://", std::nullopt},
      {"https://exa%00mple.com/", std::nullopt},
      {"https://a<b.com/", std::nullopt},
      {"http://1.2.3.256/", std::nullopt},
      {"http://[1:2:3]/", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(display_host(c.address), c.answer) << c.address;
}

TEST(Links, UrlParserEdges) {
  using quarn_engine::url::parse;
  EXPECT_EQ(parse("mailto:x@y")->scheme, "mailto");
  // An address without an authority has no host, whereas file addresses below have an empty one.
  // Callers can tell the two apart.
  EXPECT_FALSE(parse("mailto:x@y")->host.has_value());
  EXPECT_EQ(parse("foo://a b/"), std::nullopt);  // opaque hosts refuse spaces
  // For web schemes backslashes count as slashes, and the host is lowered.
  EXPECT_EQ(parse("HTTP:\\\\Example.com")->host, "example.com");
  EXPECT_EQ(parse("http://a.b:65535/")->host, "a.b");
  // Ports are 16-bit, so 65535 is the last one that parses.
  EXPECT_EQ(parse("http://a.b:65536/"), std::nullopt);
  EXPECT_EQ(parse("http://a.b:8a/"), std::nullopt);
  // An empty user part is allowed, but a user part with no host after it is not.
  EXPECT_EQ(parse("http://@a.b/")->host, "a.b");
  EXPECT_EQ(parse("http://a@/"), std::nullopt);
  EXPECT_EQ(parse("file:///tmp/x")->host, "");
  // The host "localhost" is dropped from file addresses, so both spellings of a local file compare
  // equal.
  EXPECT_EQ(parse("file://localhost/x")->host, "");
  EXPECT_EQ(parse("http://\u00ad/"), std::nullopt);  // maps to nothing
  // There is no base address to borrow a scheme from, so a scheme-relative address fails.
  EXPECT_EQ(parse("//a.b/"), std::nullopt);
}

TEST(Links, HiddenCharactersAndWritingSystems) {
  for (char32_t c : {U'\t', U'\n', U'\x7f', U'\x85', U'\xa0', U'\u2000', U'\u200b', U'\u200f', U'\u202a', U'\u2064',
                     U'\u2066', U'\u2069', U'\u3000', U'\ufeff'}) {
    // The cast prints the failing code point as a number.
    EXPECT_TRUE(hides_text(c)) << static_cast<std::uint32_t>(c);
  }
  // U+2065 is unassigned and sits between refused neighbours, so a single range from U+2060 to
  // U+2069 would be wrong. The plain space passes although U+00A0 does not.
  for (char32_t c : {U' ', U'a', U'\u2065', U'\u00e9', U'\u4e2d'}) EXPECT_FALSE(hides_text(c));

  EXPECT_EQ(writing_systems(U'1'), std::nullopt);       // Common
  EXPECT_EQ(writing_systems(U'\u0301'), std::nullopt);  // Inherited
  // One Han character counts for four writing systems, Korean among them, which is why Han beside
  // Hangul is not flagged as a mix in the display host table.
  auto han = writing_systems(U'\u4e2d').value();
  EXPECT_EQ(han.size(), 4u);
  EXPECT_NE(std::find(han.begin(), han.end(), Writing{Writing::Kind::Korean, 0}), han.end());
  auto kana = writing_systems(U'\u306e').value();
  EXPECT_NE(std::find(kana.begin(), kana.end(), Writing{Writing::Kind::Japanese, 0}), kana.end());
  // Hiragana counts as Japanese but not as Chinese.
  EXPECT_EQ(std::find(kana.begin(), kana.end(), Writing{Writing::Kind::Chinese, 0}), kana.end());
}

TEST(Links, RefusalTexts) {
  EXPECT_EQ(BlockedLink::attaches_file().message(),
            "it asks your email app to attach or insert a file from your computer");
  EXPECT_EQ(RemoteDocumentPathError::not_local(weft_docpath::Refused::Remote).message(),
            "only local document paths are supported: the path is on another computer");
  // The system's reason is appended unchanged after the fixed prefix.
  EXPECT_EQ(RemoteDocumentPathError::unreadable("No such file or directory").message(),
            "the linked file couldn't be read: No such file or directory");
  EXPECT_EQ(for_command("help.app_page")->icon, "globe");
  // A command without an entry gives nullopt.
  EXPECT_EQ(for_command("file.save"), std::nullopt);
}

TEST(Links, LinkedDocumentPathsAreResolvedOrRefused) {
  auto kind = [](const std::optional<fs::path>& base, std::string_view link) -> std::optional<PathKind> {
    auto r = resolve_remote_document_path(base, link);
    if (r) return std::nullopt;
    return r.error().kind();
  };
  // A Windows path serves as the base although the file also uses POSIX calls, so drive letters
  // and backslashes must be understood from the text itself, not through the platform's path
  // rules.
  const fs::path base = "C:\\docs\\main.pdf";
  EXPECT_EQ(kind(base, ""), PathKind::Empty);
  EXPECT_EQ(kind(base, "   "), PathKind::Empty);
  EXPECT_EQ(kind(base, std::string(4097, 'a')), PathKind::TooLong);
  // 4,092 letters and ".pdf" make 4,096, the longest length allowed. Only TooLong is ruled out
  // here.
  EXPECT_NE(kind(base, std::string(4092, 'a') + ".pdf"), PathKind::TooLong);
  EXPECT_EQ(kind(base, "a\tb.pdf"), PathKind::HiddenCharacters);
  EXPECT_EQ(kind(base, "a\u200bb.pdf"), PathKind::HiddenCharacters);
  // The byte 0xFF never occurs in UTF-8, so undecodable text is refused along with hidden
  // characters.
  EXPECT_EQ(kind(base, "a\xff.pdf"), PathKind::HiddenCharacters);
  auto scheme = resolve_remote_document_path(base, "https://example.com/a.pdf");
  ASSERT_FALSE(scheme);
  EXPECT_EQ(scheme.error().kind(), PathKind::NotLocal);
  EXPECT_EQ(scheme.error().refused(), weft_docpath::Refused::NotFile);
  // Two letters before the colon are read as a scheme, while the single letter in "C:" below is a
  // drive.
  EXPECT_EQ(kind(base, "ab:c.pdf"), PathKind::NotLocal);

  EXPECT_EQ(resolve_remote_document_path(base, "C:\\other\\b.pdf").value(), fs::path("C:\\other\\b.pdf"));
  EXPECT_TRUE(remote_document_path_is_absolute(resolve_remote_document_path(base, "sub/b.pdf").value()));
  // A relative link is resolved against the document that contains it, so it is refused when that
  // document has no path.
  EXPECT_EQ(kind(std::nullopt, "sub/b.pdf"), PathKind::NeedsSource);
  auto remote = resolve_remote_document_path(base, "\\\\server\\share\\b.pdf");
  ASSERT_FALSE(remote);
  EXPECT_EQ(remote.error().message(), "only local document paths are supported: the path is on another computer");
  EXPECT_FALSE(remote_document_path_is_absolute("sub/b.pdf"));
}

class LinkedFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's folder.
    // Clearing it first removes whatever an earlier process with the same id left behind.
    dir_ = fs::temp_directory_path() / ("quarn_links_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path write(const std::string& name, const std::string& content) {
    // The temporary stream closes at the end of this statement, so the content is on disk before
    // the path is returned.
    std::ofstream(dir_ / name, std::ios::binary) << content;
    return dir_ / name;
  }
  static std::optional<PathKind> kind(const fs::path& path) {
    auto r = read_remote_document(path);
    if (r) return std::nullopt;
    return r.error().kind();
  }
  fs::path dir_;
};

TEST_F(LinkedFiles, OnlyRegularPdfFilesAreRead) {
  auto upper = write("Report.PDF", "%PDF-1.7 body");
  auto read = read_remote_document(upper);
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_EQ(std::string(read->begin(), read->end()), "%PDF-1.7 body");

  // A name that is only ".pdf" has no extension by the rules of std::filesystem: the leading dot
  // starts the name.
  EXPECT_EQ(kind(write(".pdf", "x")), PathKind::NotPdf);
  EXPECT_EQ(kind(write("a.pdfx", "x")), PathKind::NotPdf);
  EXPECT_EQ(kind(write("a.txt", "x")), PathKind::NotPdf);
  EXPECT_EQ(kind(dir_ / ".."), PathKind::NotPdf);
  EXPECT_EQ(kind(dir_ / ""), PathKind::NotPdf);

  fs::create_directory(dir_ / "folder.pdf");
  // The name passes the extension test, so this refusal comes from the file type.
  EXPECT_EQ(kind(dir_ / "folder.pdf"), PathKind::NotRegularFile);

  // A FIFO without a writer is refused at once instead of blocking the open.
  ASSERT_EQ(::mkfifo((dir_ / "x.pdf").c_str(), 0600), 0);
  EXPECT_EQ(kind(dir_ / "x.pdf"), PathKind::NotRegularFile);

  fs::create_symlink(upper, dir_ / "link.pdf");
  // The target was read successfully above, so it is the link itself that is refused, not what it
  // points to. The dangling link gets the same answer instead of Unreadable.
  EXPECT_EQ(kind(dir_ / "link.pdf"), PathKind::NotRegularFile);
  fs::create_symlink(dir_ / "gone.pdf", dir_ / "dangling.pdf");
  EXPECT_EQ(kind(dir_ / "dangling.pdf"), PathKind::NotRegularFile);

  auto missing = read_remote_document(dir_ / "missing.pdf");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), PathKind::Unreadable);
  EXPECT_EQ(missing.error().message(), "the linked file couldn't be read: No such file or directory");

  // A file standing where a folder is expected.
  write("plain", "x");
  // The lookup itself fails here, which counts as unreadable and not as a wrong file type.
  EXPECT_EQ(kind(dir_ / "plain" / "a.pdf"), PathKind::Unreadable);
}

TEST_F(LinkedFiles, FilesOverOneGibibyteAreRefusedBeforeReading) {
  const fs::path big = dir_ / "big.pdf";
  {
    // The inner block closes the stream before the file is resized.
    std::ofstream(big, std::ios::binary) << "";
  }
  // One byte over the limit is the smallest size that must be refused.
  fs::resize_file(big, kMaxRemoteDocument + 1);  // sparse: takes no disk space
  EXPECT_EQ(kind(big), PathKind::TooLarge);
}

// A page with text in Helvetica at `y`, and optionally a link annotation.
engine_test::SharedBytes page_with(const std::string& content, const std::string& annots = {}) {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  std::string extra;
  if (!annots.empty()) {
    // The annotation is added before the page because the page refers to it by object number.
    auto link = b.add(annots);
    extra = "/Annots [" + std::to_string(link) + " 0 R]";
  }
  b.add_page(content, 612, 792, extra);
  return engine_test::shared(b.build());
}

TEST(FindUrls, AddressesInPageTextGetBoxesOutsideExistingLinks) {
  quarn_engine::session::Session s;
  // The second Td moves relative to the start of the first line, putting the mail address at a
  // baseline of 720 - 40 = 680. The closing period and bracket are there to be left out of the
  // second address.
  const std::string text =
      "BT /F1 12 Tf 72 720 Td (See https://example.com/a and www.example.org.) Tj "
      "0 -40 Td (Mail someone@example.com now) Tj ET";
  auto id = s.open("a.pdf", std::nullopt, page_with(text)).value();
  auto found = s.find_urls(id);
  ASSERT_TRUE(found) << found.error().message();
  ASSERT_EQ(found->size(), 3u);
  EXPECT_EQ((*found)[0].url, "https://example.com/a");
  EXPECT_EQ((*found)[1].url, "http://www.example.org");
  EXPECT_EQ((*found)[2].url, "mailto:someone@example.com");
  for (const auto& f : *found) {
    EXPECT_EQ(f.page, 0u);
    // Each address fits on one line and so has one box. The assertion also protects the rects[0]
    // reads below.
    ASSERT_EQ(f.rects.size(), 1u);
  }
  const auto& first = (*found)[0].rects[0];
  EXPECT_GT(first[0], 72);  // after "See "
  // Boxes are ordered left, bottom, right, top in page units with y growing upwards, so this one
  // has to straddle the baseline at 720.
  EXPECT_LT(first[1], 722);
  EXPECT_GT(first[3], 720);
  EXPECT_LT(first[2], 612);
  const auto& mail = (*found)[2].rects[0];
  EXPECT_LT(mail[3], first[1]);  // the second line lies below

  // A link over the first line takes the addresses there away.
  auto covered = page_with(text, "<< /Type /Annot /Subtype /Link /Rect [60 710 600 735] /Border [0 0 0] >>");
  // The link spans y from 710 to 735, covering the first baseline at 720 but not the second at
  // 680, so only the mail address is left.
  auto id2 = s.open("b.pdf", std::nullopt, covered).value();
  auto rest = s.find_urls(id2);
  ASSERT_TRUE(rest);
  ASSERT_EQ(rest->size(), 1u);
  EXPECT_EQ((*rest)[0].url, "mailto:someone@example.com");

  // This session never handed out the id 9999.
  auto unknown = s.find_urls(quarn_engine::doc_state::DocId{9999});
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().kind(), quarn_engine::error::EditErrorKind::NoSuchDocument);
}

TEST(FindUrls, PagesWithoutTextGiveNothing) {
  quarn_engine::session::Session s;
  auto id = s.open("empty.pdf", std::nullopt, page_with("")).value();
  auto found = s.find_urls(id);
  // Finding nothing is a success with an empty list, not an error.
  ASSERT_TRUE(found);
  EXPECT_TRUE(found->empty());
}

}  // namespace

}  // namespace QUARN_TEST_FILE
