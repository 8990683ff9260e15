// An agent's accessibility session over MCP, driven with the official SDK
// client and checked with independent PDF tools (qpdf, pdfinfo, pdftotext):
//   node accessibility.mjs <quarn-cli> <sample-files folder> <scratch folder>
// Tags a text-only paper automatically, undoes and redoes it, saves and reads
// the structure back; refuses to tag a file with links and a form as text;
// tags a form's widgets; writes a review record whose hashes equal
// sha256sum's. The same tagging as a `quarn-cli run --script` file gives the
// same structure. Exits non-zero on the first failed expectation.
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import { CallToolResultSchema } from "@modelcontextprotocol/sdk/types.js";
import { execFileSync } from "node:child_process";
import crypto from "node:crypto";
import fs from "node:fs";
import path from "node:path";

const [program, corpus, scratch] = process.argv.slice(2);
if (!program || !corpus || !scratch) {
  console.error("usage: node accessibility.mjs <quarn-cli> <sample-files folder> <scratch folder>");
  process.exit(2);
}

function expect(condition, message) {
  if (!condition) {
    console.error("FAILED: " + message);
    process.exit(1);
  }
}

const listed = JSON.parse(fs.readFileSync(path.join(corpus, "files.json"), "utf8")).data.map((f) => f.path);
const sample = (prefix) => {
  const entry = listed.find((p) => p.startsWith(prefix));
  expect(entry, `files.json lists ${prefix}`);
  return path.resolve(corpus, entry);
};
const paper = sample("004-pdflatex-4-pages/");
const links = sample("016-libre-office-link/");
const officeForm = sample("012-libreoffice-form/");
const texForm = sample("010-pdflatex-forms/");

const transport = new StdioClientTransport({ command: program, args: ["mcp", "--root", "/"], stderr: "inherit" });
const client = new Client({ name: "quarn-sdk-accessibility", version: "1.0.0" });
await client.connect(transport);

const call = async (name, args) => {
  const result = await client.callTool({ name, arguments: args }, CallToolResultSchema);
  expect(!result.isError, `${name} succeeded: ${JSON.stringify(result.content)}`);
  return result.structuredContent;
};
const refusal = async (name, args) => {
  const result = await client.callTool({ name, arguments: args }, CallToolResultSchema);
  expect(result.isError, `${name} is refused: ${JSON.stringify(result.content)}`);
  return result.content.map((c) => c.text).join("");
};
const qpdfCheck = (file) => {
  try {
    execFileSync("qpdf", ["--check", file], { stdio: "pipe" });
  } catch (e) {
    expect(false, `qpdf --check ${file}: ${e.stdout}${e.stderr}`);
  }
};
const objects = (file) => {
  const json = JSON.parse(execFileSync("qpdf", ["--json=1", "--json-key=objects", file], { encoding: "utf8" }));
  return Object.values(json.objects).map((o) => o?.value ?? o);
};
const tagged = (file) => /Tagged:\s+yes/.test(execFileSync("pdfinfo", [file], { encoding: "utf8" }));
const text = (file) => execFileSync("pdftotext", [file, "-"], { encoding: "utf8" });
const sha256 = (file) => crypto.createHash("sha256").update(fs.readFileSync(file)).digest("hex");

// The paper: one paragraph per page, one undo step.
const doc = (await call("doc_open", { path: paper })).doc;
const applied = await call("accessibility_autotag_apply", { doc });
expect(applied.count === 5, `a Document and four paragraphs: ${applied.count}`);
const undone = await call("edit_undo", { doc });
expect(JSON.stringify(undone).includes("Automatically tag text"), `undo names the step: ${JSON.stringify(undone)}`);
await call("edit_redo", { doc });
const out = path.join(scratch, "paper-tagged.pdf");
await call("doc_save", { doc, path: out });
qpdfCheck(out);
expect(tagged(out), "pdfinfo reads the paper as tagged");
expect(text(out) === text(paper), "the text reads as before");
const all = objects(out);
const paragraphs = all.filter((v) => v && v["/S"] === "/P");
expect(paragraphs.length === 4, `four P elements: ${paragraphs.length}`);
const root = all.find((v) => v && v["/Type"] === "/StructTreeRoot");
expect(root && root["/ParentTreeNextKey"] === 4, "the parent tree's next key is 4");
const keys = all.filter((v) => v && v["/Type"] === "/Page").map((p) => p["/StructParents"]).sort();
expect(JSON.stringify(keys) === "[0,1,2,3]", `pages keyed 0 to 3: ${JSON.stringify(keys)}`);
const checked = await call("accessibility_check", { doc, rules: ["tagged-pdf", "tagged-content"] });
expect(checked.results.every((r) => r.status === "passed"), `tagged-pdf and tagged-content pass: ${JSON.stringify(checked)}`);

// Text tagging refuses what it cannot tag faithfully.
const withLinks = (await call("doc_open", { path: links })).doc;
expect((await refusal("accessibility_autotag_apply", { doc: withLinks })) ===
  "page 1: annotations need separate structure tags", "links are refused");
const office = (await call("doc_open", { path: officeForm })).doc;
expect((await refusal("accessibility_autotag_apply", { doc: office })) ===
  "page 1: form fields need their own tags; this text-only action cannot tag them", "forms are refused");

// Form widgets get tags of their own.
const tex = (await call("doc_open", { path: texForm })).doc;
const fields = await call("accessibility_autotag_form_fields", { doc: tex });
expect(fields.status === "passed", `tagged-form-fields passes: ${JSON.stringify(fields)}`);
const formOut = path.join(scratch, "form-tagged.pdf");
await call("doc_save", { doc: tex, path: formOut });
qpdfCheck(formOut);
const forms = objects(formOut).filter((v) => v && v["/S"] === "/Form");
expect(forms.length > 0, "Form elements are written");

// The review record ties each version to its bytes.
const original = (await call("doc_open", { path: paper })).doc;
const recordPath = path.join(scratch, "review.json");
const review = await call("accessibility_review_record", { before: original, after: doc, path: recordPath });
expect(review.record.before.sha256 === sha256(paper), "the original's hash is sha256sum's");
expect(!fs.readFileSync(recordPath, "utf8").endsWith("\n"), "the record ends without a line feed");
expect(review.record.changed.includes("tagged-pdf"), "tagged-pdf changed");

await client.close();

// The same tagging as a script.
const again = path.join(scratch, "script");
fs.mkdirSync(again);
const steps = [
  { tool: "doc_open", args: { path: paper } },
  { tool: "accessibility_autotag_apply", args: { doc: 1 } },
  { tool: "doc_save", args: { doc: 1, path: path.join(again, "paper-tagged.pdf") } },
];
const stepsFile = path.join(scratch, "steps.json");
fs.writeFileSync(stepsFile, JSON.stringify(steps));
try {
  execFileSync(program, ["run", "--root", "/", "--script", stepsFile], { stdio: "pipe" });
} catch (e) {
  expect(false, `quarn-cli run --script: ${e.stdout}${e.stderr}`);
}
const scripted = path.join(again, "paper-tagged.pdf");
qpdfCheck(scripted);
expect(objects(scripted).filter((v) => v && v["/S"] === "/P").length === 4, "the script run tags four paragraphs");

console.log(`ok: ${paragraphs.length} paragraphs tagged, ${forms.length} form widgets tagged, review recorded`);
