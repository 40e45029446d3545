#!/usr/bin/env python3
"""Assembles the page in the browser: web/page/index.html with its style, its script, the worker's
source (prelude, the program's module with the wasm inside, worker script), the bundled
examples and the measured examples' files (web/page/measured.json says which file plays which
part, from examples/measured/) inlined, so that one file works from disk. The Content-Security-Policy lists the hash of each
inline script: nothing else runs, and nothing is fetched."""
import argparse
import base64
import hashlib
import json
import pathlib


def js_string(text):
    # A JavaScript string literal that cannot end the script element it sits in.
    return json.dumps(text).replace("</", "<\\/")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--page", required=True, type=pathlib.Path)
    ap.add_argument("--module", required=True, type=pathlib.Path)
    # The field table (record_fields.js, generated): a script before the page's own.
    ap.add_argument("--fields", type=pathlib.Path)
    ap.add_argument("--examples", required=True, type=pathlib.Path)
    ap.add_argument("--version", required=True)
    ap.add_argument("--out", required=True, type=pathlib.Path)
    a = ap.parse_args()

    worker = "\n".join([(a.page / "worker_prelude.js").read_text(), a.module.read_text(),
                        (a.page / "worker.js").read_text()])
    # Bytes as they are: each byte one character (the page turns them back into bytes).
    examples = {p.name: p.read_bytes().decode("latin-1") for p in sorted(a.examples.glob("*.sat"))}
    manifest = json.loads((a.page / "measured.json").read_text())
    measured = {}
    for folder, entry in manifest.items():
        files = {role: [name, (a.examples / "measured" / folder / name).read_bytes().decode("latin-1")]
                 for role, name in entry["files"].items()}
        measured[folder] = {"title": entry["title"], "files": files, "options": entry["options"]}
    data = ("const MAGNOLITE_WORKER_SOURCE = " + js_string(worker) + ";\n" +
            "const MAGNOLITE_EXAMPLES = " + js_string(json.dumps(examples)) + ";\n" +
            "const MAGNOLITE_MEASURED = " + js_string(json.dumps(measured)) + ";\n" +
            "const MAGNOLITE_VERSION = " + js_string(a.version) + ";\n")
    fields = [a.fields.read_text()] if a.fields else []
    scripts = [data] + fields + [(a.page / "page.js").read_text(), (a.page / "pattern.js").read_text()]

    def digest(text):
        return "'sha256-" + base64.b64encode(hashlib.sha256(text.encode()).digest()).decode() + "'"

    csp = ("default-src 'none'; script-src " + " ".join(digest(s) for s in scripts) +
           " 'wasm-unsafe-eval'; worker-src blob:; style-src 'unsafe-inline'; img-src data: blob:;"
           " form-action 'none'; base-uri 'none'")
    html = (a.page / "index.html").read_text()
    html = html.replace("@CSP@", csp).replace("@VERSION@", a.version)
    html = html.replace("@STYLE@", (a.page / "style.css").read_text())
    html = html.replace("@SCRIPTS@", "\n".join("<script>" + s + "</script>" for s in scripts))
    a.out.mkdir(parents=True, exist_ok=True)
    (a.out / "index.html").write_text(html)


if __name__ == "__main__":
    main()
