// An agent's accessibility session over MCP, driven with the official SDK
// client and checked with independent PDF tools (qpdf, pdfinfo, pdftotext):
//   node accessibility.mjs <quarn-cli> <sample-files folder> <scratch folder>
// Tags a text-only paper automatically, undoes and redoes it, saves and reads
// the structure back; refuses to tag a file with links and a form as text;
// tags the widgets of two forms; writes a review record whose hashes equal
// sha256sum's. The same tagging as a `quarn-cli run --script` file gives the
// same structure. Exits non-zero on the first failed expectation.
import { execFileSync } from "node:child_process";
import crypto from "node:crypto";
import fs from "node:fs";
import path from "node:path";
import { begin, connect, expect, qpdfCheck } from "./sdk.mjs";

const { program, scratch, sample } = begin("accessibility.mjs");
const paper = sample("004-pdflatex-4-pages");
const links = sample("016-libre-office-link");
const officeForm = sample("012-libreoffice-form");
const texForm = sample("010-pdflatex-forms");

const { client, call, refusal } = await connect(program, ["mcp", "--root", "/"], "quarn-sdk-accessibility");

const objectMap = (file) => {
  const json = JSON.parse(execFileSync("qpdf", ["--json=1", "--json-key=objects", file], { encoding: "utf8" }));
  const out = {};
  for (const [key, o] of Object.entries(json.objects)) out[key] = o?.value ?? o;
  return out;
};
const objects = (file) => Object.values(objectMap(file));
// The page objects' references in page order, from the catalog's /Pages.
const pageRefs = (map) => {
  const catalog = Object.values(map).find((v) => v && v["/Type"] === "/Catalog");
  const out = [];
  const walk = (ref, depth) => {
    const node = map[ref];
    if (!node || depth > 32) return;
    if (node["/Kids"]) node["/Kids"].forEach((kid) => walk(kid, depth + 1));
    else out.push(ref);
  };
  walk(catalog["/Pages"], 0);
  return out;
};
// Every page drawn small, as bytes: tags must not change what a page shows.
const rendered = (file, name) => {
  const prefix = path.join(scratch, name);
  execFileSync("pdftoppm", ["-r", "20", file, prefix]);
  const pictures = fs.readdirSync(scratch).filter((f) => f.startsWith(name + "-")).sort();
  expect(pictures.length > 0, `pdftoppm drew ${file}`);
  return pictures.map((f) => fs.readFileSync(path.join(scratch, f)).toString("base64")).join("|");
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
const map = objectMap(out);
const all = Object.values(map);
const paragraphs = all.filter((v) => v && v["/S"] === "/P");
expect(paragraphs.length === 4, `four P elements: ${paragraphs.length}`);
const root = all.find((v) => v && v["/Type"] === "/StructTreeRoot");
expect(root && root["/ParentTreeNextKey"] === 4, "the parent tree's next key is 4");
const order = pageRefs(map);
const keys = order.map((ref) => map[ref]["/StructParents"]);
expect(JSON.stringify(keys) === "[0,1,2,3]", `pages keyed 0 to 3 in page order: ${JSON.stringify(keys)}`);
// The Document element holds the four paragraphs in page order.
const documentTag = map[root["/K"]];
expect(documentTag && documentTag["/S"] === "/Document", "the root holds a Document element");
const onPages = documentTag["/K"].map((ref) => [map[ref]["/S"], map[ref]["/Pg"]]);
expect(JSON.stringify(onPages) === JSON.stringify(order.map((ref) => ["/P", ref])),
  `a P a page, in page order: ${JSON.stringify(onPages)}`);
const catalog = all.find((v) => v && v["/Type"] === "/Catalog");
expect(catalog["/MarkInfo"]?.["/Marked"] === true, "the catalog says /Marked true");
expect(rendered(out, "tagged") === rendered(paper, "plain"), "the pages draw as before");
const checked = await call("accessibility_check", { doc, rules: ["tagged-pdf", "tagged-content"] });
expect(checked.results.every((r) => r.status === "passed"), `tagged-pdf and tagged-content pass: ${JSON.stringify(checked)}`);

// Text tagging refuses what it cannot tag faithfully.
const withLinks = (await call("doc_open", { path: links })).doc;
expect((await refusal("accessibility_autotag_apply", { doc: withLinks })) ===
  "page 1: annotations need separate structure tags", "links are refused");
const office = (await call("doc_open", { path: officeForm })).doc;
expect((await refusal("accessibility_autotag_apply", { doc: office })) ===
  "page 1: form fields need their own tags; this text-only action cannot tag them", "forms are refused");

// Form widgets get tags of their own: a Form element per widget and keys 0
// to n-1 in the parent tree; a tree made new carries no next key, which the
// edit neither reads nor writes.
let forms = [];
for (const [name, file] of [["tex", texForm], ["office", officeForm]]) {
  const formDoc = (await call("doc_open", { path: file })).doc;
  const fields = await call("accessibility_autotag_form_fields", { doc: formDoc });
  expect(fields.status === "passed", `${name}: tagged-form-fields passes: ${JSON.stringify(fields)}`);
  const undoneFields = await call("edit_undo", { doc: formDoc });
  expect(JSON.stringify(undoneFields).includes("Tag form fields"), `${name}: undo names the step`);
  await call("edit_redo", { doc: formDoc });
  const formOut = path.join(scratch, `form-${name}-tagged.pdf`);
  await call("doc_save", { doc: formDoc, path: formOut });
  qpdfCheck(formOut);
  const formMap = objectMap(formOut);
  const widgets = Object.entries(formMap).filter(([, v]) => v && v["/Subtype"] === "/Widget");
  const elements = Object.entries(formMap).filter(([, v]) => v && v["/S"] === "/Form");
  const n = widgets.length;
  expect(n > 0 && elements.length === n, `${name}: a Form element per widget: ${elements.length} of ${n}`);
  const widgetKeys = widgets.map(([, v]) => v["/StructParent"]).sort((x, y) => x - y);
  expect(JSON.stringify(widgetKeys) === JSON.stringify([...Array(n).keys()]),
    `${name}: widgets keyed 0 to n-1: ${JSON.stringify(widgetKeys)}`);
  const formRoot = Object.values(formMap).find((v) => v && v["/Type"] === "/StructTreeRoot");
  expect(!("/ParentTreeNextKey" in formRoot), `${name}: no next key is written`);
  const nums = formMap[formRoot["/ParentTree"]]["/Nums"];
  expect(nums.length === 2 * n, `${name}: a key and an element for each widget`);
  for (let i = 0; i < nums.length; i += 2) {
    const element = formMap[nums[i + 1]];
    const widget = formMap[element?.["/K"]?.["/Obj"]];
    expect(element["/S"] === "/Form" && widget["/StructParent"] === nums[i],
      `${name}: key ${nums[i]} leads to the Form element of its widget`);
  }
  forms = forms.concat(elements);
}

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
