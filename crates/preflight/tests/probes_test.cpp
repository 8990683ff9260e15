/*
 * Runs the document probes against small PDFs made in memory: catalog and metadata lookup, use of
 * device colour, the PDF/A intent's profile, and forbidden actions along /Next chains. A test
 * fills a PdfBuilder, and open() turns its present state into a Document for the probe. A builder
 * can be changed and opened again, which several tests use to compare a document before and after
 * one addition. The limits on nesting and chain length are tested on both sides.
 */
#include "quarn_preflight/probes.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_preflight;
using quarn_testkit::PdfBuilder;
using std::string;

// Writes generation 0, matching the object numbers handed out by the builder.
string ref(std::uint32_t n) { return std::to_string(n) + " 0 R"; }

Document open(PdfBuilder& b) {
  auto bytes = std::make_shared<const quarn_cos::Contents>(b.build());
  auto doc = Document::open_as(bytes, quarn_cos::document::kStreamLimit);
  EXPECT_TRUE(doc.has_value());
  return std::move(*doc);
}

// The probe takes the document's objects as a separate list, which is gathered here from the same
// open document.
DeviceColour colour_of(PdfBuilder& b) {
  auto doc = open(b);
  return uses_device_colour(doc, objects(doc));
}

// The last two flags stay false, as they do for a document without Default colour spaces.
// Comparing with the full value also catches a colour kind reported in excess.
DeviceColour only(bool gray, bool rgb, bool cmyk) { return DeviceColour{gray, rgb, cmyk, false, false}; }

TEST(Probes, CatalogAndMetadata) {
  PdfBuilder b;
  b.add_page("");
  auto xmp = b.add_flate_stream("/Type /Metadata", "<x>\xff</x>");
  b.add_catalog_entry("/Metadata " + ref(xmp));
  auto doc = open(b);
  EXPECT_TRUE(catalog(doc).contains("Pages"));
  // The byte FF can't occur in UTF-8, so it is replaced by U+FFFD, written EF BF BD, and the text
  // around it is kept.
  EXPECT_EQ(metadata(doc), "<x>\xEF\xBF\xBD</x>");

  PdfBuilder direct;
  direct.add_page("");
  auto d = open(direct);
  // The root is replaced after opening by a dictionary with nothing in it. Both probes must answer
  // with an empty result for it.
  d.trailer.set("Root", Object(Dict{}));
  EXPECT_TRUE(catalog(d).empty());
  EXPECT_EQ(metadata(d), std::nullopt);
}

TEST(Probes, DeviceColourFromContent) {
  struct Case {
    string name, content;
    DeviceColour want;
  };
  // Plain colour operators count by themselves: g gives gray and K gives CMYK. A cs operator
  // counts only with a full device name, so /CS0 stays unresolved. The short names belong to
  // inline images: /RGB counts there, but /G after cs means nothing.
  const Case cases[] = {
      {"g alone", "0.5 g 0 0 1 1 re f", only(true, false, false)},
      {"resource names are not looked up", "/CS0 cs", only(false, false, false)},
      {"cs DeviceRGB", "/DeviceRGB cs", only(false, true, false)},
      {"K", "0 0 0 1 K", only(false, false, true)},
      {"inline RGB", "BI /W 1 /H 1 /CS /RGB /BPC 8 ID \x01\x02\x03 EI", only(false, true, false)},
      {"inline indexed CMYK", "BI /W 1 /H 1 /CS [/I /DeviceCMYK 0 <00000000>] /BPC 8 ID \x00 EI",
       only(false, false, true)},
      {"inline ColorSpace G", "BI /W 1 /H 1 /ColorSpace /G /BPC 8 ID \x00 EI", only(true, false, false)},
      {"cs G is no abbreviation outside images", "/G cs", only(false, false, false)},
  };
  for (const auto& c : cases) {
    PdfBuilder b;
    b.add_page(c.content);
    EXPECT_EQ(colour_of(b), c.want) << c.name;
  }
}

TEST(Probes, DeviceColourFromObjects) {
  {
    // An image naming a device space counts without content; an ICC-based
    // one does not; /DefaultRGB anywhere counts for the whole document.
    PdfBuilder b;
    b.add_page("");
    b.add_stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceCMYK",
                 "\0\0\0\0");
    auto icc = b.add_stream("/N 3", "x");
    b.add_stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace [/ICCBased " +
                     ref(icc) + "]",
                 "abc");
    b.add("<< /Resources << /ColorSpace << /DefaultRGB /DeviceRGB >> >> >>");
    EXPECT_EQ(colour_of(b), (DeviceColour{false, false, true, true, false}));
    // /DefaultGray plays no part.
    b.add("<< /ColorSpace << /DefaultGray /CalGray >> >>");
    // The builder is opened a second time with the extra object in it, and the result must be the
    // same as before.
    EXPECT_EQ(colour_of(b), (DeviceColour{false, false, true, true, false}));
  }
  {
    // Two streams of a /Contents array held in an object of its own.
    PdfBuilder b;
    auto s1 = b.add_stream("", "1 0 0 rg");
    auto s2 = b.add_stream("", "0 G");
    // The probe has to follow the reference to the array and then each reference inside it. Gray
    // comes only from the second stream and RGB only from the first, so missing either one shows.
    auto list = b.add("[" + ref(s1) + " " + ref(s2) + "]");
    b.add_page("", 612, 792, "/Contents " + ref(list));
    EXPECT_EQ(colour_of(b), only(true, true, false));
  }
  {
    // A stream no page draws is not read, a form XObject is.
    PdfBuilder b;
    b.add_page("");
    // Its red would set the RGB flag if loose streams were read. The form below counts by its
    // subtype alone, since nothing refers to it either.
    b.add_stream("", "1 0 0 rg");
    b.add_stream("/Subtype /Form /BBox [0 0 1 1]", "0 0 0 1 k");
    EXPECT_EQ(colour_of(b), only(false, false, true));
  }
}

TEST(Probes, Type3GlyphProcedures) {
  auto with_font_at = [](int depth) {
    PdfBuilder b;
    // The glyph stream has no type that would get it read by itself, so its gray shows up only if
    // the font's /CharProcs are followed.
    auto glyph = b.add_stream("", "0 g");
    string font = "<< /Type /Font /Subtype /Type3 /CharProcs << /a " + ref(glyph) + " >> >>";
    // Each pass wraps the font in one more dictionary, so the number of wrappers between /X and
    // the font equals depth.
    for (int i = 0; i < depth; ++i) font = "<< /K" + std::to_string(i) + " " + font + " >>";
    b.add_page("", 612, 792, "/X " + font);
    return colour_of(b);
  };
  // Font stored directly in a font resource dictionary of the page: depth 2.
  EXPECT_EQ(with_font_at(1), only(true, false, false));
  EXPECT_EQ(with_font_at(7), only(true, false, false));
  // Seven wrappers are the deepest at which the font is found; with eight the search has stopped
  // and the glyph's gray is not seen.
  EXPECT_EQ(with_font_at(8), only(false, false, false));
}

TEST(Probes, PdfaIntentProfile) {
  auto profile_of = [](const string& profile_dict, const string& data, bool pdfx_first) {
    PdfBuilder b;
    b.add_page("");
    auto profile = b.add_stream(profile_dict, data);
    auto a = b.add("<< /S /GTS_PDFA1 /DestOutputProfile " + ref(profile) + " >>");
    // The optional first entry is a PDF/X intent pointing to object 99, which was never added. It
    // must be passed over in favour of the PDF/A entry and not end the search.
    string list = "[" + string(pdfx_first ? "<< /S /GTS_PDFX /DestOutputProfile 99 0 R >> " : "") + ref(a) + "]";
    b.add_catalog_entry("/OutputIntents " + list);
    auto doc = open(b);
    return pdfa_intent_profile(doc);
  };
  string header(20, '\0');
  // Bytes 16 to 19 of an ICC header name the colour space, so 20 bytes are the least from which it
  // can be read.
  header.replace(16, 4, "RGB ");
  EXPECT_EQ(profile_of("/N 3", "", true), (IntentProfile{true, 3}));
  EXPECT_EQ(profile_of("/N 4.0", "", false), (IntentProfile{true, 4}));
  // A count past 32 bits is no RGB count, however its low bits read; a
  // large whole real is a count too, and never sends the probe to the data.
  EXPECT_EQ(profile_of("/N 4294967299", header, false), (IntentProfile{true, 2147483647}));
  EXPECT_EQ(profile_of("/N 3000000000.0", header, false).components, 2147483647);
  // Without /N the header decides and "RGB " gives 3. One byte less cuts the name short, and the
  // result is a profile that is present but has an unknown count.
  EXPECT_EQ(profile_of("", header, false), (IntentProfile{true, 3}));
  EXPECT_EQ(profile_of("", header.substr(0, 19), false), (IntentProfile{true, std::nullopt}));
  PdfBuilder none;
  none.add_page("");
  none.add_catalog_entry("/OutputIntents [<< /S /GTS_PDFX /DestOutputProfile 1 0 R >>]");
  auto doc = open(none);
  EXPECT_EQ(pdfa_intent_profile(doc), IntentProfile{});
}

TEST(Probes, ActionChains) {
  PdfBuilder b;
  b.add_page("");
  auto doc = open(b);
  // Parses the text as an object in a throwaway PDF and returns a copy of the dictionary.
  // References in the text are kept as they are and get resolved later, in whichever document is
  // passed to the probe.
  auto parse = [&](const string& text) -> Dict {
    PdfBuilder p;
    auto n = p.add(text);
    p.add_page("");
    auto d = open(p);
    return *d.get(ObjRef{n, 0})->as_dict();
  };
  EXPECT_EQ(chain_forbidden(doc, parse("<< /S /GoTo /Next [<< /S /JavaScript >>] >>")), "JavaScript");
  EXPECT_EQ(chain_forbidden(doc, parse("<< /S /GoTo /D [0 /Fit] >>")), std::nullopt);

  Dict chain;
  chain.set("S", Object::name("GoTo"));
  // Starts from one action and wraps it 1023 times, making a chain of exactly 1024 actions, the
  // longest that is accepted. One more gives the special answer for an overlong chain, not a clean
  // result.
  for (int i = 1; i < 1024; ++i) {
    Dict outer;
    outer.set("S", Object::name("GoTo"));
    outer.set("Next", Object(std::move(chain)));
    chain = std::move(outer);
  }
  EXPECT_EQ(chain_forbidden(doc, chain), std::nullopt);
  Dict longer;
  longer.set("S", Object::name("GoTo"));
  longer.set("Next", Object(chain));
  EXPECT_EQ(chain_forbidden(doc, longer), string(kTooDeeplyChained));

  // Two arrays of actions whose /Next entries point at each other.
  PdfBuilder cyc;
  cyc.add_page("");
  // Both numbers are reserved first because each array's text has to name the other one.
  auto a1 = cyc.reserve();
  auto a2 = cyc.reserve();
  cyc.set(a1, "[<< /S /GoTo /Next " + ref(a2) + " >>]");
  cyc.set(a2, "[<< /S /GoTo /Next " + ref(a1) + " >> << /S /Named /N /NextPage >>]");
  auto c = open(cyc);
  Dict start;
  start.set("S", Object::name("GoTo"));
  start.set("Next", Object(ObjRef{a1, 0}));
  EXPECT_EQ(chain_forbidden(c, start), std::nullopt);
  start.set("Next", Object(ObjRef{a2, 0}));
  EXPECT_EQ(chain_forbidden(c, start), std::nullopt);
  // The forbidden action stands after the entry that leads round the loop. The walk must end the
  // loop and still go on to the rest of the array; start still points at the second array from
  // above.
  cyc.set(a2, "[<< /S /GoTo /Next " + ref(a1) + " >> << /S /Launch >>]");
  auto c2 = open(cyc);
  EXPECT_EQ(chain_forbidden(c2, start), "Launch");

  // Following actions given by reference, alone or in an array, are walked
  // too; an action that names itself as the next one ends.
  PdfBuilder byref;
  byref.add_page("");
  auto js = byref.add("<< /S /JavaScript /JS (x) >>");
  auto launch = byref.add("<< /S /Launch /F (x.exe) >>");
  auto self = byref.reserve();
  byref.set(self, "<< /S /GoTo /D [0 /Fit] /Next " + ref(self) + " >>");
  auto r = open(byref);
  EXPECT_EQ(chain_forbidden(r, parse("<< /S /GoTo /D [0 /Fit] /Next " + ref(js) + " >>")), "JavaScript");
  EXPECT_EQ(chain_forbidden(r, parse("<< /S /GoTo /D [0 /Fit] /Next [<< /S /GoTo >> " + ref(launch) + "] >>")),
            "Launch");
  EXPECT_EQ(chain_forbidden(r, *r.get(ObjRef{self, 0})->as_dict()), std::nullopt);
  EXPECT_TRUE(forbidden(r, Object(parse("<< /S /GoTo /D [0 /Fit] /Next " + ref(js) + " >>"))));

  // Nothing has the number 999. An action that can't be resolved counts as forbidden, so it isn't
  // passed as harmless.
  EXPECT_TRUE(forbidden(doc, Object(ObjRef{999, 0})));
  EXPECT_FALSE(forbidden(doc, Object(parse("<< /S /GoTo /D [0 /Fit] >>"))));
  EXPECT_TRUE(forbidden(doc, Object(parse("<< /S /JavaScript /JS (x) >>"))));
}

}  // namespace

}  // namespace QUARN_TEST_FILE
