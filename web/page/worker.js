// The page's worker: one instance of the program (createMagnolite, above this script), its calls
// made one at a time. Requests {id, op, ...}; replies {id, status, parts}, and {type: "progress"}
// while a search scans.
"use strict";

const started = performance.now();
let program = null;
const waiting = [];

function utf8(text) {
  return new TextEncoder().encode(text);
}

// Copies byte strings into the program's memory, calls, frees.
function call(name, args) {
  const pointers = [];
  const values = [];
  for (const arg of args) {
    if (typeof arg === "number") {
      values.push(arg);
      continue;
    }
    const bytes = typeof arg === "string" ? utf8(arg) : arg;
    const p = program._malloc(bytes.length + 1);
    program.HEAPU8.set(bytes, p);
    program.HEAPU8[p + bytes.length] = 0;
    pointers.push(p);
    values.push(p);
  }
  try {
    return program["_" + name](...values);
  } finally {
    for (const p of pointers) program._free(p);
  }
}

function part(key) {
  const k = utf8(key);
  const p = program._malloc(k.length + 1);
  program.HEAPU8.set(k, p);
  program.HEAPU8[p + k.length] = 0;
  try {
    const size = program._mg_output_size(p);
    if (size < 0) return null;
    const at = program._mg_output(p);
    return program.HEAPU8.slice(at, at + size);
  } finally {
    program._free(p);
  }
}

function parts(keys) {
  const out = {};
  for (const key of keys) {
    const bytes = part(key);
    if (bytes !== null) out[key] = bytes;
  }
  return out;
}

const ops = {
  name(r) {
    const status = call("mg_name", [r.fileName]);
    return Object.assign(parts(["name"]), { status });
  },
  read(r) {
    const status = call("mg_read", [r.content, r.content.length, r.fileName]);
    return Object.assign(parts(["fields", "errors", "message", "field"]), { status });
  },
  write(r) {
    const status = call("mg_write", [r.fields]);
    return Object.assign(parts(["sat", "errors", "field"]), { status });
  },
  grid(r) {
    const status = call("mg_grid", [r.content, r.content.length, r.name, r.options, r.tolerance]);
    return Object.assign(parts(["grid", "errors", "message", "field", "record", "option", "console"]), { status });
  },
  hold(r) {
    const status = call("mg_hold", [r.role, r.fileName, r.content, r.content.length]);
    return Object.assign(parts(["errors", "message"]), { status });
  },
  extract(r) {
    const status = call("mg_extract", [r.options]);
    return Object.assign(parts(["sat", "fields", "peaks", "notes", "peaks_json", "name", "svg",
      "frame", "s_max", "max_unexplained", "k_max_listed", "errors", "message", "option"]), { status });
  },
  plot(r) {
    const status = call("mg_plot", [r.view, r.satellites]);
    return Object.assign(parts(["svg", "frame", "errors", "message"]), { status });
  },
  run(r) {
    const t0 = performance.now();
    const status = call("mg_run", [r.content, r.content.length, r.name, r.options]);
    const ms = performance.now() - t0;
    return Object.assign(parts(["sup", "json", "html", "console", "errors", "message", "record", "option"]),
      { status, ms });
  },
};

function handle(r) {
  let reply;
  try {
    if (!Object.hasOwn(ops, r.op)) throw new Error("no call named " + r.op);
    reply = ops[r.op](r);
  } catch (e) {
    reply = { status: 4, errors: utf8("magnolite: the program failed: " + e) };
  }
  reply.id = r.id;
  postMessage(reply);
}

self.onmessage = (e) => {
  if (program) handle(e.data);
  else waiting.push(e.data);
};

createMagnolite({
  onProgress: (done, total) => postMessage({ type: "progress", done, total }),
  print: () => {},
  printErr: () => {},
}).then(
  (m) => {
    program = m;
    postMessage({ type: "ready", ms: performance.now() - started });
    for (const r of waiting.splice(0)) handle(r);
  },
  (e) => postMessage({ type: "failed", message: String(e) }),
);
