// A new user's assembly session over MCP, driven with the official SDK
// client and checked with independent PDF tools (qpdf, pdfinfo, pdftotext):
//   node workflow.mjs <quarn-cli> <sample-files folder> <scratch folder>
// Opens two sample files, combines them, marks the result DRAFT, splits it
// every 4 pages, Bates-numbers the parts as one sequence, reads the second
// part's text back, and moves one file's bookmarks into the other.
// Exits non-zero on the first failed expectation.
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { begin, connect, expect, qpdfCheck } from "./sdk.mjs";

const { program, scratch, sample } = begin("workflow.mjs");
// The two files by the names the corpus list gives them.
const outlinePdf = sample("006-pdflatex-outline");
const fourPdf = sample("004-pdflatex-4-pages");

const { client, call } = await connect(program, ["mcp"], "quarn-sdk-workflow", { structured: true });

// The independent readers.
const pdfinfoPages = (file) => Number(/^Pages:\s+(\d+)/m.exec(execFileSync("pdfinfo", [file], { encoding: "utf8" }))?.[1]);
// A page's text in content order (-raw) without white space: a turned
// watermark comes out a letter per line, and in reading order the page's
// own lines would fall between its letters.
const pageText = (file, page) =>
  execFileSync("pdftotext", ["-raw", "-f", String(page), "-l", String(page), file, "-"], { encoding: "utf8" })
    .replace(/\s+/g, "");
const checkPdf = (file, pages, what) => {
  expect(fs.existsSync(file), `${what}: ${file} exists`);
  qpdfCheck(file);
  expect(pdfinfoPages(file) === pages, `${what}: pdfinfo counts ${pdfinfoPages(file)} pages, the tool said ${pages}`);
};

const outline = await call("doc_open", { path: outlinePdf });
const four = await call("doc_open", { path: fourPdf });

const combinedFile = path.join(scratch, "combined.pdf");
const combined = await call("doc_combine", { paths: [outlinePdf, fourPdf], open: true, out: combinedFile });
const combinedDoc = combined.document;
expect(Number.isInteger(combinedDoc?.doc), `doc_combine opens the result: ${JSON.stringify(combined)}`);
expect(combinedDoc.pages === outline.pages + four.pages, "the combined document has every page");
checkPdf(combinedFile, combinedDoc.pages, "doc_combine");

const marked = await call("doc_watermark", { doc: combinedDoc.doc, text: "DRAFT" });
expect(marked.dirty === true, "doc_watermark leaves the document changed");

const splitDir = path.join(scratch, "split");
const split = await call("doc_split", { doc: combinedDoc.doc, out_dir: splitDir, every: 4 });
expect(split.files.length === 2, `doc_split every 4 makes two parts of ${combinedDoc.pages} pages`);
for (const part of split.files) {
  const pages = part.last_page - part.first_page + 1;
  checkPdf(part.path, pages, "doc_split");
  for (let p = 1; p <= pages; ++p) expect(pageText(part.path, p).includes("DRAFT"), `${part.path} page ${p} shows DRAFT`);
}

const batesDir = path.join(scratch, "bates");
fs.mkdirSync(batesDir, { recursive: true });
const files = split.files.map((part) => ({
  input: part.path,
  output: path.join(batesDir, path.basename(part.path, ".pdf") + "-bates.pdf"),
}));
const bates = await call("doc_bates_multi", { files, start_number: 1 });
expect(bates.completed === 2 && bates.failed === 0, `doc_bates_multi numbers both parts: ${JSON.stringify(bates)}`);
expect(bates.files[1].first === bates.files[0].last + 1, "the second part continues the sequence");
for (const f of bates.files) {
  expect(f.status === "ok", `${f.input} is numbered`);
  checkPdf(f.output, f.pages, "doc_bates_multi");
  for (let p = 1; p <= f.pages; ++p) expect(pageText(f.output, p).includes("DRAFT"), `${f.output} page ${p} still shows DRAFT`);
}
const second = bates.files[1];
expect(pageText(second.output, 1).includes("000005"), `pdftotext finds 000005 on ${second.output} page 1`);

const numbered = await call("doc_open", { path: second.output });
const text = await call("text_extract", { doc: numbered.doc });
expect(text.pages[0].text.includes("000005"), "text_extract finds 000005 on the second part's first page");
expect(text.pages.length === second.pages, "text_extract gives every page");

const exported = await call("bookmark_export", { doc: outline.doc });
expect(Array.isArray(exported.bookmarks) && exported.bookmarks.length > 0, "bookmark_export gives the outline");
const imported = await call("bookmark_import", { doc: four.doc, bookmarks: exported.bookmarks });
expect((imported.unmapped ?? []).length === 0, `every bookmark finds its page: ${JSON.stringify(imported.unmapped)}`);
const savedFile = path.join(scratch, "four-with-bookmarks.pdf");
const saved = await call("doc_save", { doc: four.doc, path: savedFile });
checkPdf(savedFile, saved.pages ?? four.pages, "doc_save");
const reopened = await call("doc_open", { path: savedFile });
const listedMarks = await call("bookmark_export", { doc: reopened.doc });
expect(JSON.stringify(listedMarks.bookmarks.map((b) => b.title)) === JSON.stringify(exported.bookmarks.map((b) => b.title)),
  "the saved file holds the imported bookmarks");

await client.close();

// The same steps as a `quarn-cli run --script` file give the same files.
const again = path.join(scratch, "script");
fs.mkdirSync(path.join(again, "bates"), { recursive: true });
const inAgain = (file) => path.join(again, path.relative(scratch, file));
const steps = [
  { tool: "doc_open", args: { path: outlinePdf } },
  { tool: "doc_open", args: { path: fourPdf } },
  { tool: "doc_combine", args: { paths: [outlinePdf, fourPdf], open: true, out: inAgain(combinedFile) } },
  { tool: "doc_watermark", args: { doc: 3, text: "DRAFT" } },
  { tool: "doc_split", args: { doc: 3, out_dir: inAgain(splitDir), every: 4 } },
  { tool: "doc_bates_multi", args: { files: files.map((f) => ({ input: inAgain(f.input), output: inAgain(f.output) })),
                                     start_number: 1 } },
  { tool: "bookmark_import", args: { doc: 2, bookmarks: exported.bookmarks } },
  { tool: "doc_save", args: { doc: 2, path: inAgain(savedFile) } },
];
const stepsFile = path.join(scratch, "steps.json");
fs.writeFileSync(stepsFile, JSON.stringify(steps));
try {
  execFileSync(program, ["run", "--script", stepsFile], { stdio: "pipe" });
} catch (e) {
  expect(false, `quarn-cli run --script: ${e.stdout}${e.stderr}`);
}
const wholeText = (file) => execFileSync("pdftotext", ["-raw", file, "-"], { encoding: "utf8" });
for (const file of [combinedFile, ...split.files.map((p) => p.path), ...files.map((f) => f.output), savedFile]) {
  const other = inAgain(file);
  checkPdf(other, pdfinfoPages(file), "the script run");
  expect(wholeText(other) === wholeText(file), `the script run's ${path.basename(file)} reads as the MCP run's`);
}
const outlines = (file) => JSON.stringify(JSON.parse(execFileSync("qpdf", ["--json", "--json-key=outlines", file],
  { encoding: "utf8" })).outlines.map((o) => [o.title, o.destpageposfrom1]));
expect(outlines(inAgain(savedFile)) === outlines(savedFile), "the script run's saved file has the same bookmarks");

console.log(`ok: combined ${combinedDoc.pages} pages, split into ${split.files.length}, ` +
  `numbered ${bates.files[0].first}-${bates.files[bates.files.length - 1].last}, ` +
  `${exported.bookmarks.length} top-level bookmarks moved`);
