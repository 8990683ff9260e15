// What the SDK checks share: their three arguments, the end of the run at the
// first unmet expectation, the sample files by the names files.json gives
// them, qpdf's check, and a client whose calls must succeed or be refused.
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import { CallToolResultSchema } from "@modelcontextprotocol/sdk/types.js";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";

export function expect(condition, message) {
  if (!condition) {
    console.error("FAILED: " + message);
    process.exit(1);
  }
}

// The program, the sample-files folder and the scratch folder, and a finder
// of the sample file in a folder of the collection.
export function begin(script) {
  const [program, corpus, scratch] = process.argv.slice(2);
  if (!program || !corpus || !scratch) {
    console.error(`usage: node ${script} <quarn-cli> <sample-files folder> <scratch folder>`);
    process.exit(2);
  }
  const listed = JSON.parse(fs.readFileSync(path.join(corpus, "files.json"), "utf8")).data.map((f) => f.path);
  const sample = (folder) => {
    const entry = listed.find((p) => p.startsWith(folder + "/"));
    expect(entry, `files.json lists a file in ${folder}`);
    return path.resolve(corpus, entry);
  };
  return { program, corpus, scratch, sample };
}

export function qpdfCheck(file) {
  try {
    execFileSync("qpdf", ["--check", file], { stdio: "pipe" });
  } catch (e) {
    expect(false, `qpdf --check ${file}: ${e.stdout}${e.stderr}`);
  }
}

// `call` expects success (and, with `structured`, structured content) and
// answers the structured content; `refusal` expects a failed result, which
// the model reads, never a protocol error, and answers its text;
// `protocolError` expects the call refused as a protocol error and answers
// its code and message.
export async function connect(program, args, name, { structured = false } = {}) {
  const transport = new StdioClientTransport({ command: program, args, stderr: "inherit" });
  const client = new Client({ name, version: "1.0.0" });
  await client.connect(transport);
  const result = (tool, toolArgs) => client.callTool({ name: tool, arguments: toolArgs }, CallToolResultSchema);
  const call = async (tool, toolArgs) => {
    const r = await result(tool, toolArgs);
    expect(!r.isError, `${tool} succeeded: ${JSON.stringify(r.content)}`);
    if (structured) expect(r.structuredContent, `${tool} returns structured content`);
    return r.structuredContent;
  };
  const refusal = async (tool, toolArgs) => {
    const r = await result(tool, toolArgs);
    expect(r.isError === true, `${tool} ${JSON.stringify(toolArgs)} is refused: ${JSON.stringify(r.content)}`);
    return r.content.map((c) => c.text).join("");
  };
  const protocolError = async (tool, toolArgs) => {
    try {
      const r = await result(tool, toolArgs);
      expect(false, `${tool} ${JSON.stringify(toolArgs)} is a protocol error: ${JSON.stringify(r.content)}`);
    } catch (e) {
      return { code: e.code, message: String(e.message) };
    }
  };
  return { client, result, call, refusal, protocolError };
}
