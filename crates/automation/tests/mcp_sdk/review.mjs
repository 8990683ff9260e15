// A new user's review session over MCP, driven with the official SDK client
// and checked with independent PDF tools (qpdf, pdftotext):
//   node review.mjs <quarn-cli> <sample-files folder> <scratch folder>
// Fills three fields of a form in one step, reads them back, saves and checks
// the file; adds one comment of every type to a four-page file, lists them, saves and
// checks the file; then marks a word for redaction, audits, applies, audits
// again and checks that the saved file no longer holds the word. The same
// steps as a `quarn-cli run --script` file give the same results.
// Exits non-zero on the first failed expectation.
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { begin, connect, expect, qpdfCheck } from "./sdk.mjs";

const { program, scratch, sample } = begin("review.mjs");
const fourPdf = sample("004-pdflatex-4-pages");
const formPdf = sample("012-libreoffice-form");
const attachment = path.join(scratch, "notes.txt");
fs.writeFileSync(attachment, "attached notes\n");

const { client, call, refusal } = await connect(program, ["mcp", "--root", "/"], "quarn-sdk-review",
                                                { structured: true });

const subtypes = (file) => {
  const json = JSON.parse(execFileSync("qpdf", ["--json=1", "--json-key=objects", file], { encoding: "utf8" }));
  const out = [];
  for (const value of Object.values(json.objects)) {
    const v = value?.value ?? value;
    if (v && v["/Type"] === "/Annot" && typeof v["/Subtype"] === "string") out.push(v["/Subtype"].slice(1));
  }
  return out;
};
const text = (file) => execFileSync("pdftotext", [file, "-"], { encoding: "utf8" });

// Form values as qpdf reads them: field name to its /V.
const fieldValues = (file) => {
  const json = JSON.parse(execFileSync("qpdf", ["--json=1", "--json-key=acroform", file], { encoding: "utf8" }));
  return Object.fromEntries(json.acroform.fields.map((f) => [f.fullname, f.value]));
};
const fill = { "Last Name": "Ekwueme", Nationality: "German", gdpr: true };

// One comment of every type, each its own undo step.
const comments = [
  [{ type: "note", at: [72, 72], contents: "a note" }, "Add sticky note", "Text"],
  [{ type: "highlight", find: "Hello" }, "Add highlight", "Highlight"],
  [{ type: "underline", find: "meaning" }, "Add underline", "Underline"],
  [{ type: "strikeout", find: "printed" }, "Add strikethrough", "StrikeOut"],
  [{ type: "squiggly", find: "place" }, "Add squiggly underline", "Squiggly"],
  [{ type: "replace", find: "information", contents: "news" }, "Replace text", "StrikeOut"],
  [{ type: "rectangle", rect: [100, 300, 200, 350] }, "Add rectangle", "Square"],
  [{ type: "oval", rect: [220, 300, 320, 350] }, "Add oval", "Circle"],
  [{ type: "line", from: [100, 400], to: [200, 420] }, "Add line", "Line"],
  [{ type: "arrow", from: [220, 400], to: [320, 420] }, "Add arrow", "Line"],
  [{ type: "ink", strokes: [[[100, 450], [150, 470], [200, 450]]] }, "Add drawing", "Ink"],
  [{ type: "freehand_highlight", strokes: [[[220, 450], [320, 450]]] }, "Add freehand highlight", "Ink"],
  [{ type: "textbox", rect: [100, 500, 250, 540], contents: "a text box" }, "Add text box", "FreeText"],
  [{ type: "stamp", at: [400, 150], stamp: "Approved" }, "Add stamp", "Stamp"],
  [{ type: "polygon", points: [[100, 600], [150, 560], [200, 600]] }, "Add polygon", "Polygon"],
  [{ type: "cloud", points: [[220, 600], [270, 560], [320, 600]] }, "Add cloud", "Polygon"],
  [{ type: "polyline", points: [[340, 600], [390, 560], [440, 600]] }, "Add connected lines", "PolyLine"],
  [{ type: "callout", rect: [350, 300, 500, 340], to: [330, 380], knee: [340, 360], contents: "see here" },
   "Add callout", "FreeText"],
  [{ type: "caret", at: [300, 200] }, "Add inserted text", "Caret"],
  [{ type: "attachment", at: [500, 72], path: attachment }, "Add file attachment", "FileAttachment"],
];

// A form filled in one step and read back.
const form = (await call("doc_open", { path: formPdf })).doc;
const missing = await refusal("form_fill", { doc: form, values: { x: "1" } });
expect(missing.includes('there is no field named "x" (see form_fields)'), `form_fill names the missing field: ${missing}`);
const listedForm = (await call("doc_list", {})).documents.find((d) => d.doc === form);
expect(listedForm && listedForm.undo === null && !listedForm.dirty, "the refused fill adds no undo step");
const filled = await call("form_fill", { doc: form, values: fill });
expect(filled.undo === "Fill in form", `form_fill is one step "Fill in form" (got "${filled.undo}")`);
const readBack = Object.fromEntries((await call("form_fields", { doc: form })).fields.map((f) => [f.name, f.value]));
for (const [name, value] of Object.entries(fill))
  expect(readBack[name] === value, `form_fields reads ${name} back as ${JSON.stringify(value)} (got ${JSON.stringify(readBack[name])})`);
const formOut = path.join(scratch, "filled.pdf");
await call("doc_save", { doc: form, path: formOut });
qpdfCheck(formOut);
const saved = fieldValues(formOut);
expect(saved["Last Name"] === "Ekwueme" && saved.Nationality === "German" && saved.gdpr === "/Yes",
  `qpdf reads the saved values: ${JSON.stringify(saved)}`);
expect(text(formOut).includes("Ekwueme"), "pdftotext finds the typed name");

const doc = (await call("doc_open", { path: fourPdf })).doc;
for (const [args, label, subtype] of comments) {
  const out = await call("comment_add", { doc, page: 1, ...args });
  expect(out.undo === label, `comment_add ${args.type} is one step "${label}" (got "${out.undo}")`);
}
expect((await refusal("comment_add", { doc, page: 1, type: "Note", at: [1, 1] })) === 'unknown comment type "Note"',
  "comment_add refuses type Note");
const list = await call("comment_list", { doc });
const listedTypes = new Set(list.comments.map((c) => c.type));
for (const [args, , subtype] of comments)
  expect(listedTypes.has(subtype), `comment_list lists the ${args.type} as ${subtype}: ${[...listedTypes].join(", ")}`);
expect(list.comments.every((c) => c.page === 1), "every comment is on page 1");
const commented = path.join(scratch, "commented.pdf");
await call("doc_save", { doc, path: commented });
qpdfCheck(commented);
const inFile = subtypes(commented);
for (const [, , subtype] of comments) expect(inFile.includes(subtype), `the saved file holds a ${subtype} annotation`);

// Redaction: mark, audit, apply, audit.
const four = (await call("doc_open", { path: fourPdf })).doc;
expect((await refusal("redact_mark", { doc: four, find: "  " })).length > 0, "a blank find is refused");
await call("redact_mark", { doc: four, find: "Huardest" });
const before = await call("doc_audit_redactions", { doc: four });
expect(before.findings.length > 0 && before.findings.every((f) => f.kind === "unapplied-mark"),
  `the audit reports the pending marks: ${JSON.stringify(before.findings.slice(0, 2))}`);
const applied = await call("redact_apply", { doc: four });
expect(applied.applied === before.findings.length && applied.marks_pending === 0,
  `redact_apply applies every mark: ${JSON.stringify(applied)}`);
expect(applied.undo === "Apply redactions", "redact_apply is one step");
const after = await call("doc_audit_redactions", { doc: four });
expect(after.findings.length === 0, `the audit is clean afterwards: ${JSON.stringify(after.findings.slice(0, 2))}`);
const redacted = path.join(scratch, "redacted.pdf");
await call("doc_save", { doc: four, path: redacted });
qpdfCheck(redacted);
expect(!text(redacted).includes("Huardest"), "pdftotext finds no Huardest in the saved file");
expect(text(redacted).includes("gefburn"), "pdftotext still finds gefburn");
await client.close();

// The same steps as a script.
const again = path.join(scratch, "script");
fs.mkdirSync(again, { recursive: true });
const steps = [
  { tool: "doc_open", args: { path: formPdf } },
  { tool: "form_fill", args: { doc: 1, values: fill } },
  { tool: "doc_save", args: { doc: 1, path: path.join(again, "filled.pdf") } },
  { tool: "doc_open", args: { path: fourPdf } },
  ...comments.map(([args]) => ({ tool: "comment_add", args: { doc: 2, page: 1, ...args } })),
  { tool: "doc_save", args: { doc: 2, path: path.join(again, "commented.pdf") } },
  { tool: "doc_open", args: { path: fourPdf } },
  { tool: "redact_mark", args: { doc: 3, find: "Huardest" } },
  { tool: "redact_apply", args: { doc: 3 } },
  { tool: "doc_save", args: { doc: 3, path: path.join(again, "redacted.pdf") } },
];
const stepsFile = path.join(scratch, "steps.json");
fs.writeFileSync(stepsFile, JSON.stringify(steps));
try {
  execFileSync(program, ["run", "--root", "/", "--script", stepsFile], { stdio: "pipe" });
} catch (e) {
  expect(false, `quarn-cli run --script: ${e.stdout}${e.stderr}`);
}
qpdfCheck(path.join(again, "filled.pdf"));
expect(JSON.stringify(fieldValues(path.join(again, "filled.pdf"))) === JSON.stringify(saved),
  "the script run's form holds the same values");
qpdfCheck(path.join(again, "commented.pdf"));
expect(JSON.stringify(subtypes(path.join(again, "commented.pdf")).sort()) === JSON.stringify(inFile.sort()),
  "the script run's file holds the same annotations");
expect(text(path.join(again, "redacted.pdf")) === text(redacted), "the script run's redacted file reads the same");

console.log(`ok: ${Object.keys(fill).length} fields filled, ${comments.length} comments added and saved, ${applied.applied} redaction marks applied`);
