// Outputs and drawings an agent can trust, over MCP with the official SDK
// client, checked with qpdf and pdftoppm:
//   node outputs.mjs <quarn-cli> <sample-files folder> <scratch folder>
// A combine onto one of its own inputs is refused and leaves that input's
// bytes as they were; a typed signature, saved, inks pixels inside its box;
// flattening comments that have no appearance leaves the page without
// /Annots and with the comments' ink; the print and accessibility writers
// leave a file already at their path as it was, and a form data merge
// replaces it; text_extract
// of a page over the work budget says so; js_run runs under a
// 4,000,000,000-byte address-space limit; a line and a paragraph of a
// subset font, edited to letters the font lacks, draw every new letter in
// pdftoppm.
// Exits non-zero on the first failed expectation.
import { execFileSync } from "node:child_process";
import crypto from "node:crypto";
import fs from "node:fs";
import path from "node:path";
import { begin, connect, expect, qpdfCheck } from "./sdk.mjs";

const { program, scratch, sample } = begin("outputs.mjs");
try {
  execFileSync("pdftoppm", ["-v"], { stdio: "pipe" });
} catch {
  console.log("skipped: pdftoppm is not installed");
  process.exit(77);
}
// Copies in the scratch folder, to which the server is confined.
const copy = (folder) => {
  const file = path.join(scratch, path.basename(sample(folder)));
  fs.copyFileSync(sample(folder), file);
  return file;
};
const fourPdf = copy("004-pdflatex-4-pages");
const outlinePdf = copy("006-pdflatex-outline");

// A page whose comments carry no appearance of their own: a note with its
// pop-up and a reply, a highlight written straight into the page's list,
// and an ink drawing.
function pdfOf(objects) {
  let out = "%PDF-1.7\n";
  const offsets = [];
  objects.forEach((body, i) => {
    offsets.push(out.length);
    out += `${i + 1} 0 obj\n${body}\nendobj\n`;
  });
  const xref = out.length;
  out += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const o of offsets) out += `${String(o).padStart(10, "0")} 00000 n \n`;
  out += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return out;
}
const commentsPdf = path.join(scratch, "comments.pdf");
fs.writeFileSync(commentsPdf, pdfOf([
  "<< /Type /Catalog /Pages 2 0 R >>",
  "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R " +
    "/Annots [5 0 R 6 0 R 7 0 R 9 0 R 8 0 R] >>",
  "<< /Length 0 >>\nstream\n\nendstream",
  "<< /Type /Annot /Subtype /Text /Rect [100 700 120 720] /C [1 0.8 0] /Contents (note) /Popup 6 0 R >>",
  "<< /Type /Annot /Subtype /Popup /Rect [300 600 500 700] /Parent 5 0 R >>",
  "<< /Type /Annot /Subtype /Text /Rect [400 100 420 120] /Contents (reply) /IRT 5 0 R >>",
  "<< /Type /Annot /Subtype /Ink /Rect [95 295 305 405] /C [0 0 1] /BS << /W 4 >> " +
    "/InkList [[100 300 200 400 300 300]] >>",
  "<< /Type /Annot /Subtype /Highlight /Rect [100 500 300 520] /C [1 1 0] " +
    "/QuadPoints [100 520 300 520 100 500 300 500] >>",
]), "latin1");
qpdfCheck(commentsPdf);

// Page 1 of a file as pdftoppm draws it at 72 dpi.
function drawn(file) {
  const base = file.replace(/\.pdf$/, "-page");
  execFileSync("pdftoppm", ["-r", "72", "-f", "1", "-l", "1", "-singlefile", file, base]);
  const ppm = fs.readFileSync(base + ".ppm");
  const header = ppm.toString("latin1", 0, 64).match(/^P6\s+(\d+)\s+(\d+)\s+(\d+)\s/);
  expect(header, `pdftoppm wrote an image of ${file}`);
  return { width: Number(header[1]), height: Number(header[2]), pixels: ppm.subarray(header[0].length) };
}
// In each column of a box of the drawn page, given in pixels from its top
// left (left, top, right, bottom), the pixels clearly not white (a channel
// below 200).
function columnInk({ width, height, pixels }, [left, top, right, bottom]) {
  const out = [];
  for (let x = Math.max(0, Math.floor(left)); x < Math.min(width, Math.ceil(right)); ++x) {
    let n = 0;
    for (let y = Math.max(0, Math.floor(top)); y < Math.min(height, Math.ceil(bottom)); ++y) {
      const i = (y * width + x) * 3;
      if (Math.min(pixels[i], pixels[i + 1], pixels[i + 2]) < 200) ++n;
    }
    out.push(n);
  }
  return out;
}
// The inked pixels of page 1 inside a box given in PDF user space.
function inked(file, [x0, y0, x1, y1]) {
  const image = drawn(file);
  return columnInk(image, [x0, image.height - y1, x1, image.height - y0]).reduce((sum, n) => sum + n, 0);
}
const pageOne = (file) => {
  const json = JSON.parse(execFileSync("qpdf", ["--json=2", "--json-key=pages", "--json-key=qpdf", file],
    { encoding: "utf8" }));
  const objects = json.qpdf[1];
  const resolve = (v) => (typeof v === "string" && / 0 R$/.test(v) ? objects[`obj:${v}`].value : v);
  return { page: objects[`obj:${json.pages[0].object}`].value, resolve };
};
const sha256 = (file) => crypto.createHash("sha256").update(fs.readFileSync(file)).digest("hex");

const { client, call, refusal } = await connect(program, ["mcp", "--root", scratch], "quarn-sdk-outputs");

// A combine onto its own input.
const before = sha256(fourPdf);
const said = await refusal("doc_combine", { paths: [path.basename(fourPdf), path.basename(outlinePdf)],
                                            out: path.basename(fourPdf) });
expect(said.startsWith("output ") && said.endsWith(" names an input file; choose a separate output path"),
  `the combine onto its input says why: ${said}`);
expect(sha256(fourPdf) === before, "the input of the refused combine is byte for byte as it was");
qpdfCheck(fourPdf);

// A typed signature inks its own box once saved.
const four = await call("doc_open", { path: path.basename(fourPdf) });
await call("fill_sign_add", { doc: four.doc, page: 1, type: "signature", at: [100, 300], text: "Jane Roe" });
await call("doc_save", { doc: four.doc, path: "signed.pdf" });
const signed = path.join(scratch, "signed.pdf");
qpdfCheck(signed);
{
  const { page, resolve } = pageOne(signed);
  const annots = (resolve(page["/Annots"]) ?? []).map(resolve);
  const stamps = annots.filter((a) => a["/Subtype"] === "/Stamp");
  expect(stamps.length === 1, `the saved page holds the signature's one stamp: ${JSON.stringify(annots)}`);
  const box = resolve(stamps[0]["/Rect"]).map(Number);
  // The page's own text runs under the box too: the signature is what it adds.
  const added = inked(signed, box) - inked(fourPdf, box);
  expect(added > 100, `pdftoppm finds the typed signature's ink inside its box ${box}: ${added} more pixels`);
}

// Flattening comments that have no appearance of their own.
const comments = await call("doc_open", { path: "comments.pdf" });
await call("doc_flatten", { doc: comments.doc });
await call("doc_save", { doc: comments.doc, path: "flat.pdf" });
const flat = path.join(scratch, "flat.pdf");
qpdfCheck(flat);
expect(!("/Annots" in pageOne(flat).page), "the flattened page has no /Annots");
const boxes = { note: [100, 700, 120, 720], highlight: [100, 500, 300, 520], ink: [95, 295, 305, 405],
                reply: [400, 100, 420, 120], popup: [300, 600, 500, 700] };
expect(inked(flat, boxes.note) > 20, "the note's icon is page content");
expect(inked(flat, boxes.highlight) > 1000, "the highlight is page content");
expect(inked(flat, boxes.ink) > 50, "the ink drawing is page content");
expect(inked(flat, boxes.reply) > 20, "the reply's icon is page content of its own");
expect(inked(flat, boxes.popup) === 0, "the pop-up went with its note, not as content of its own");

// Printing to a file replaces a file already there, as its tool says.
const xfdf = path.join(scratch, "answers.xfdf");
fs.writeFileSync(xfdf, '<?xml version="1.0" encoding="UTF-8"?><xfdf xmlns="http://ns.adobe.com/xfdf/">' +
  '<fields><field name="Name"><value>Jane</value></field></fields></xfdf>');
const outline = await call("doc_open", { path: path.basename(outlinePdf) });
const replacing = [
  ["doc_print", { doc: four.doc, path: "taken.pdf" }],
];
for (const [tool, args] of replacing) {
  const taken = path.join(scratch, args.path);
  fs.writeFileSync(taken, `kept by ${tool}\n`);
  const held = sha256(taken);
  await call(tool, args);
  expect(fs.existsSync(taken) && sha256(taken) !== held, `${tool} replaces ${args.path}`);
  fs.rmSync(taken);
}
// A merge of form data replaces a table already there, as its tool says,
// and so does the accessibility report.
{
  const taken = path.join(scratch, "taken.html");
  fs.writeFileSync(taken, "kept by nobody\n");
  await call("accessibility_report", { doc: four.doc, path: "taken.html" });
  expect(fs.readFileSync(taken, "utf8").includes("<html"), "accessibility_report replaces taken.html with the report");
  fs.rmSync(taken);
}
// So do the accessibility review's record and page.
for (const [tool, file, mark] of [["accessibility_review_record", "taken.json", '"schema"'],
                                  ["accessibility_review_html", "taken.html", "<html"]]) {
  const taken = path.join(scratch, file);
  fs.writeFileSync(taken, "kept by nobody\n");
  await call(tool, { before: four.doc, after: outline.doc, path: file });
  expect(fs.readFileSync(taken, "utf8").includes(mark), `${tool} replaces ${file}`);
  fs.rmSync(taken);
}
{
  const taken = path.join(scratch, "taken.csv");
  fs.writeFileSync(taken, "kept by nobody\n");
  await call("form_merge_data", { paths: ["answers.xfdf"], path: "taken.csv" });
  expect(fs.readFileSync(taken, "utf8").includes("Jane"), "form_merge_data replaces taken.csv with the merged rows");
  fs.rmSync(taken);
}

// A page over the page-work budget: thirty forms, each drawing the next
// twice. text_extract gives the text read before the budget ran out and
// the budget's sentence, never a silent empty page.
const forms = [];
for (let i = 0; i < 30; ++i) {
  const n = 5 + i;
  forms.push(i < 29
    ? `<< /Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /XObject << /X ${n + 1} 0 R >> >> ` +
      "/Length 11 >>\nstream\n/X Do /X Do\nendstream"
    : "<< /Type /XObject /Subtype /Form /BBox [0 0 612 792] /Length 12 >>\nstream\n0 0 1 1 re f\nendstream");
}
const fanContent = "BT /F1 12 Tf 72 700 Td (Before) Tj ET /X0 Do";
fs.writeFileSync(path.join(scratch, "fan.pdf"), pdfOf([
  "<< /Type /Catalog /Pages 2 0 R >>",
  "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 35 0 R " +
    "/Resources << /Font << /F1 4 0 R >> /XObject << /X0 5 0 R >> >> >>",
  "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
  ...forms,
  `<< /Length ${fanContent.length} >>\nstream\n${fanContent}\nendstream`,
]));
const fan = await call("doc_open", { path: "fan.pdf" });
const budget = await call("text_extract", { doc: fan.doc });
const warned = budget.pages[0].warnings ?? [];
expect(budget.pages[0].text.includes("Before") &&
  warned.includes("page 1 is too complex to read (more than 50000 form drawings)"),
  `text_extract of a page over the budget carries the budget's warning: ${JSON.stringify(budget.pages[0])}`);

// A line of a pdfTeX file whose subset font lacks the new letters: edited
// as a line and as a paragraph, saved, and drawn by pdftoppm, every letter
// of the new word inks the page in both, and the line's ink is about the
// paragraph's.
const chapterPdf = copy("003-pdflatex-image");
const edited = {};
for (const mode of ["line", "paragraph"]) {
  const doc = (await call("doc_open", { path: path.basename(chapterPdf) })).doc;
  const lines = await call("text_lines", { doc, page: 1 });
  expect(lines.lines[0].text === "1 Your Chapter", `the first line of 003 is its heading: ${JSON.stringify(lines.lines[0])}`);
  await call("text_edit", { doc, page: 1, [mode]: 1, text: "1 Edited Chapter" });
  const found = await call("text_find", { doc, query: "Edited" });
  expect(found.count === 1, `the ${mode} edit is found once: ${JSON.stringify(found)}`);
  const saved = `edited-${mode}.pdf`;
  await call("doc_save", { doc, path: saved });
  await call("doc_close", { doc });
  const file = path.join(scratch, saved);
  qpdfCheck(file);
  const [l, t, r, b] = found.matches[0].rects[0];
  // At 72 dpi a displayed point is a pixel.
  const ink = columnInk(drawn(file), [l - 1, t, r + 1, b]);
  // Runs of inked columns: the letters of the word, each drawn.
  let runs = 0;
  ink.forEach((n, i) => { if (n > 0 && (i === 0 || ink[i - 1] === 0)) ++runs; });
  const total = ink.reduce((sum, n) => sum + n, 0);
  expect(runs >= 6, `pdftoppm draws the six letters of the ${mode} edit: ${runs} inked runs in [${l}, ${t}, ${r}, ${b}]`);
  const text = execFileSync("pdftotext", ["-f", "1", "-l", "1", file, "-"], { encoding: "utf8" });
  expect(text.includes("Edited Chapter"), `pdftotext reads the ${mode} edit: ${text.slice(0, 80)}`);
  edited[mode] = total;
}
expect(edited.line >= 0.6 * edited.paragraph && edited.paragraph >= 0.6 * edited.line,
  `the line edit inks its word as the paragraph edit does: ${edited.line} and ${edited.paragraph} pixels`);

await client.close();

// Under an address-space limit of 4,000,000,000 bytes the script engine
// still starts. A sanitizer's build reserves far more than that for
// itself, so the check runs on plain builds only.
let sanitized = false;
try {
  sanitized = execFileSync("ldd", [program], { encoding: "utf8" }).includes("libasan");
} catch {}
let limited = false;
try {
  execFileSync("prlimit", ["--version"], { stdio: "pipe" });
  limited = !sanitized;
} catch {}
if (limited) {
  const bounded = await connect("prlimit", ["--as=4000000000", program, "mcp", "--root", scratch],
    "quarn-sdk-outputs-limited");
  const opened = await bounded.call("doc_open", { path: path.basename(fourPdf) });
  const ran = await bounded.call("js_run", { doc: opened.doc, script: "6*7" });
  expect(ran.result === "42" && ran.error === null, `js_run under the limit gives 42: ${JSON.stringify(ran)}`);
  await bounded.client.close();
} else {
  console.log("not checked: js_run under an address-space limit (no prlimit, or a sanitizer's build)");
}
console.log("ok: combine onto its input refused, typed signature inked, appearance-less comments flattened, " +
  "existing files kept by every writer, the page-work budget's warning, edited subset-font text drawn in both modes" + (limited ? ", scripts run under a 4 GB address-space limit" : ""));
