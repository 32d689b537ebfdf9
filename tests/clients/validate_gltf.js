// Validates glTF files with the Khronos glTF validator and prints one line per file:
//   node validate_gltf.js FILE...
// "FILE: E errors, W warnings, I infos, H hints" followed by each error and warning message.
// Exits 0 when no file has an error or a warning, 1 otherwise, 2 when a file cannot be read.
"use strict";
const fs = require("fs");
const path = require("path");
const validator = require("gltf-validator");

async function main(files) {
  let failed = false;
  for (const file of files) {
    let bytes;
    try {
      bytes = new Uint8Array(fs.readFileSync(file));
    } catch (e) {
      console.log(`${file}: cannot read (${e.message})`);
      process.exit(2);
    }
    const report = await validator.validateBytes(bytes, {
      uri: path.basename(file),
      maxIssues: 100,
      // Images beside the file (baked maps) are read from its folder, nothing from elsewhere.
      externalResourceFunction: (uri) => {
        const name = decodeURIComponent(uri);
        if (name.includes("/") || name.includes("\\") || name.startsWith(".")) {
          return Promise.reject(new Error("only files beside the GLB"));
        }
        try {
          return Promise.resolve(new Uint8Array(fs.readFileSync(path.join(path.dirname(file), name))));
        } catch (e) {
          return Promise.reject(e);
        }
      },
    });
    const n = report.issues;
    console.log(`${file}: ${n.numErrors} errors, ${n.numWarnings} warnings, ${n.numInfos} infos, ${n.numHints} hints`);
    for (const m of n.messages) {
      if (m.severity <= 1) console.log(`  ${m.severity === 0 ? "error" : "warning"} ${m.code} ${m.pointer || ""}: ${m.message}`);
    }
    if (n.numErrors > 0 || n.numWarnings > 0) failed = true;
  }
  process.exit(failed ? 1 : 0);
}

main(process.argv.slice(2)).catch((e) => {
  console.log(`validator failed: ${e.message}`);
  process.exit(2);
});
