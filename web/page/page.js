// The page: the problem from a file, an example or the form; the program in a worker; the results
// as the program writes them.
"use strict";

// What the measured pattern's script (pattern.js, after this one) uses of the page: the worker's
// calls, loading an observation file into the form, and what happens after a run or a restart.
const MAGNOLITE_PAGE = { afterRun: [], afterRestart: [] };

(() => {
  const $ = (id) => document.getElementById(id);

  // The form's fields by the names the program's calls use.
  const TEXT_KEYS = ["title", "Kvt", "Idat", "tolerance", "Nsol", "Ind", "a", "b", "c", "alpha",
    "beta", "gamma", "wavelength", "peaks", "IaMax", "IbMax", "IcMax", "n_cell_trials",
    "crystal_system", "da", "db", "dc", "dalpha", "dbeta", "dgamma", "lattice", "harmonic_index",
    "k_axis", "r_max", "Kxmin", "Kxmax", "Kymin", "Kymax", "Kzmin", "Kzmax", "ndiv_x", "ndiv_y",
    "ndiv_z"];
  const CHECK_KEYS = ["kx_eq_ky", "kz_zero", "ky_eq_kz", "kx_zero", "kx_eq_kz", "ky_zero",
    "k_ranges_given"];
  const OPTION_KEYS = ["max_unexplained", "omit", "zero"];
  const STORE = "magnolite.problem";

  // ---- bytes and text ----
  const utf8 = new TextDecoder("utf-8", { fatal: true });
  const cp1252 = new TextDecoder("windows-1252");
  function text(bytes) {
    if (!bytes) return "";
    try {
      return utf8.decode(bytes);
    } catch {
      return cp1252.decode(bytes);
    }
  }
  function latin1(bytes) {  // one character a byte, for storage and the test hook
    let s = "";
    for (let i = 0; i < bytes.length; i += 8192) s += String.fromCharCode(...bytes.subarray(i, i + 8192));
    return s;
  }
  function bytesOfLatin1(s) {
    const b = new Uint8Array(s.length);
    for (let i = 0; i < s.length; ++i) b[i] = s.charCodeAt(i) & 255;
    return b;
  }
  function parseLines(t) {
    const out = {};
    for (const line of t.split("\n")) {
      const eq = line.indexOf("=");
      if (eq > 0) out[line.slice(0, eq)] = line.slice(eq + 1);
    }
    return out;
  }
  function linesOf(obj) {
    return Object.entries(obj).map(([k, v]) => k + "=" + String(v).replace(/[\r\n]+/g, " ")).join("\n") + "\n";
  }

  // ---- the worker ----
  class Cancelled extends Error {}
  const workerUrl = URL.createObjectURL(new Blob([MAGNOLITE_WORKER_SOURCE], { type: "text/javascript" }));
  let worker = null;
  let nextId = 1;
  const pending = new Map();
  const hook = { ready: false, busy: false, runs: 0, last: null, startMs: null, workers: 0 };
  window.magnoliteTest = hook;

  function startWorker() {
    hook.ready = false;
    hook.workers += 1;
    setRunState();
    worker = new Worker(workerUrl);
    worker.onmessage = (e) => {
      const m = e.data;
      if (m.type === "progress") return showProgress(m.done, m.total);
      if (m.type === "ready") {
        hook.ready = true;
        hook.startMs = m.ms;
        setProgressText("Ready.");
        return setRunState();
      }
      if (m.type === "failed") return failed("The program could not start in this browser: " + m.message);
      const p = pending.get(m.id);
      if (p) {
        pending.delete(m.id);
        p.resolve(m);
      }
      // The program failed inside (status 4): its memory cannot be trusted; a fresh instance.
      if (m.status === 4) restartWorker();
    };
    worker.onerror = (e) => {
      e.preventDefault();
      failed("The program stopped: " + (e.message || "an error in its worker"));
      restartWorker();
    };
  }
  function failed(message) {
    for (const p of pending.values()) p.reject(new Error(message));
    pending.clear();
    $("run-msg").textContent = message;
    setProgressText("Stopped.");
  }
  function ask(op, args) {
    return new Promise((resolve, reject) => {
      const id = nextId++;
      pending.set(id, { resolve, reject });
      worker.postMessage(Object.assign({ id, op }, args));
    });
  }
  function restartWorker() {
    worker.terminate();
    startWorker();
    // A fresh instance knows nothing: the pattern's files are given again.
    for (const f of MAGNOLITE_PAGE.afterRestart) f();
  }
  // Cancel: the worker ends at once; a fresh instance starts.
  function cancel() {
    for (const p of pending.values()) p.reject(new Cancelled("cancelled"));
    pending.clear();
    restartWorker();
  }

  // ---- the form ----
  // unit: what the progress counts, the k scan's grid points or the candidate cells of the
  // multiple-cell search (trial cells times multiples).
  const state = { name: "problem", source: null, unit: "grid points" };

  function element(key) {
    return $("f-" + key) || $("o-" + key) || $(key);
  }
  function formFields() {
    const f = {};
    for (const k of TEXT_KEYS) f[k] = $("f-" + k).value.trim();
    f.peaks = f.peaks.split(/[\s,]+/).filter((x) => x).join(" ");
    for (const k of CHECK_KEYS) f[k] = $("f-" + k).checked ? "1" : "0";
    return f;
  }
  function setSelect(select, value) {
    if (![...select.options].some((o) => o.value === value)) {
      select.add(new Option("value " + value, value));  // kept as the file has it
    }
    select.value = value;
  }
  function fillForm(f) {
    for (const k of TEXT_KEYS) {
      const el = $("f-" + k);
      const v = f[k] === undefined ? "" : f[k];
      if (el.tagName === "SELECT") setSelect(el, v === "" ? el.options[0].value : v);
      else el.value = k === "peaks" ? v.split(/\s+/).filter((x) => x).join("\n") : v;
    }
    for (const k of CHECK_KEYS) $("f-" + k).checked = f[k] !== undefined && f[k] !== "0";
    updateSections();
  }
  function updateSections() {
    const kvt = $("f-Kvt").value;
    $("cells-set").disabled = kvt !== "0";
    $("k-set").disabled = kvt !== "1";
    $("ranges").hidden = !$("f-k_ranges_given").checked;
    for (const el of $("ranges").querySelectorAll("input")) el.disabled = !$("f-k_ranges_given").checked;
  }
  function optionFields(newTolerance) {
    const o = {
      fom: $("o-fom").checked ? "1" : "0",
      full_zone: $("o-full_zone").checked ? "1" : "0",
      new_tolerance: newTolerance || "",
      // a measured pattern's top: the candidates' satellites are listed up to it
      satellite_s_max: MAGNOLITE_PAGE.satelliteSMax || "",
      k_max_listed: MAGNOLITE_PAGE.maxListed || "",
    };
    for (const k of OPTION_KEYS) o[k] = $("o-" + k).value.trim();
    return o;
  }

  // ---- messages ----
  function clearMessages() {
    for (const el of document.querySelectorAll(".msg")) {
      el.textContent = "";
      el.classList.remove("note");
    }
    for (const el of document.querySelectorAll(".invalid")) el.classList.remove("invalid");
  }
  function fieldMessage(key, message) {
    const el = element(key);
    const box = el && el.closest(".field, .checks, fieldset");
    const slot = box && box.querySelector(".msg");
    if (!el || !slot || el.disabled) {
      $("run-msg").textContent = message;
      return;
    }
    slot.textContent = message;
    el.classList.add("invalid");
    el.scrollIntoView({ block: "center" });
  }
  // The form's field of a stop: the option it names ("--max-unexplained" is max_unexplained), else
  // the first field of its record, by the program's field table, that the form shows (the form
  // calls the observations "peaks"); "" when the stop names neither.
  function stopField(r) {
    if (r.field) return text(r.field);
    if (r.option) return text(r.option).replace(/^--/, "").replaceAll("-", "_");
    const names = r.record ? MAGNOLITE_RECORD_FIELDS.fieldsOfRecord[text(r.record)] : null;
    const keys = (names || []).map((n) => (n === "obs_value" ? "peaks" : n));
    return keys.find((k) => element(k)) || "";
  }
  // A stop of the program: its message, shown beside the field it is about, else under the
  // search button.
  function showProgramMessage(r, fromFile) {
    const message = stopMessage(r);
    const field = stopField(r);
    if (fromFile && !OPTION_KEYS.includes(field)) $("file-msg").textContent = message;
    if (field) fieldMessage(field, message);
    else $("run-msg").textContent = message;
  }
  function stopMessage(r) {
    return (r.message ? text(r.message) : "").trim() || "The run stopped.";
  }

  // ---- progress and the run buttons ----
  function setProgressText(t) {
    $("progress-text").textContent = t;
  }
  function showProgress(done, total) {
    const bar = $("progress");
    bar.max = Math.max(total, 1);
    bar.value = done;
    setProgressText(done.toLocaleString("en-US") + " of " + total.toLocaleString("en-US") + " " + state.unit);
  }
  function setRunState() {
    $("search").disabled = !hook.ready || hook.busy;
    $("cancel").disabled = !hook.busy;
    for (const id of ["q-try", "q-use", "q-keep"]) $(id).disabled = !hook.ready || hook.busy;
  }
  function setBusy(busy) {
    hook.busy = busy;
    setRunState();
  }

  // ---- loading a problem ----
  async function loadFile(fileName, bytes) {
    clearMessages();
    hideQuestion();
    const r = await ask("read", { content: bytes, fileName });
    if (r.status !== 0) {
      $("file-msg").textContent = stopMessage(r);
      return false;
    }
    const n = await ask("name", { fileName });
    state.name = text(n.name);
    fillForm(parseLines(text(r.fields)));
    state.source = { bytes, fieldsText: linesOf(formFields()), fileName };
    $("source-name").textContent = "From " + fileName + " (results as " + state.name + ".sup).";
    saveProblem();
    return true;
  }
  async function loadDropped(file) {
    const bytes = new Uint8Array(await file.arrayBuffer());
    return loadFile(file.name, bytes);
  }

  function saveProblem() {
    try {
      const saved = {
        name: state.name,
        fields: formFields(),
        options: optionFields(""),
        source: state.source ? { bytes: latin1(state.source.bytes), fieldsText: state.source.fieldsText,
          fileName: state.source.fileName } : null,
      };
      localStorage.setItem(STORE, JSON.stringify(saved));
    } catch {
      // storage full or not allowed: the page works without it
    }
  }
  function restoreProblem() {
    let saved = null;
    try {
      saved = JSON.parse(localStorage.getItem(STORE) || "null");
    } catch {
      saved = null;
    }
    if (!saved || !saved.fields) return false;
    state.name = saved.name || "problem";
    fillForm(saved.fields);
    $("o-fom").checked = saved.options.fom !== "0";
    $("o-full_zone").checked = saved.options.full_zone === "1";
    for (const k of OPTION_KEYS) $("o-" + k).value = saved.options[k] || "";
    if (saved.source) {
      state.source = { bytes: bytesOfLatin1(saved.source.bytes), fieldsText: saved.source.fieldsText,
        fileName: saved.source.fileName };
      $("source-name").textContent = "From " + saved.source.fileName + " (remembered).";
    }
    return true;
  }

  // ---- the search ----
  // The observation file of the run: the file as loaded while the form shows it unchanged,
  // otherwise the file the program writes from the form.
  async function problemBytes() {
    const fields = formFields();
    if (state.source && state.source.fieldsText === linesOf(fields)) return state.source.bytes;
    const r = await ask("write", { fields: linesOf(fields) });
    if (r.status !== 0) {
      fieldMessage(text(r.field), text(r.errors));
      return null;
    }
    return r.sat;
  }

  let asked = null;  // the problem whose tolerance question is shown
  function hideQuestion() {
    $("question").hidden = true;
    asked = null;
  }
  function gridLine(points, tolerance) {
    return Number(points).toLocaleString("en-US") + " points for the tolerance " + tolerance + " (1/Å)";
  }

  async function search(e) {
    if (e) e.preventDefault();
    if (hook.busy || !hook.ready) return;
    clearMessages();
    hideQuestion();
    saveProblem();
    const fromFile = state.source && state.source.fieldsText === linesOf(formFields());
    const bytes = await problemBytes();
    if (!bytes) return;
    const f = formFields();
    if (f.Kvt === "1" && f.k_ranges_given === "0") {
      const g = await ask("grid", { content: bytes, name: state.name, options: linesOf(optionFields("")), tolerance: "" });
      if (g.status === 0) {
        const grid = parseLines(text(g.grid));
        asked = { bytes, fromFile };
        $("q-text").textContent = "The automatic grid has " + gridLine(grid.points, grid.tolerance) +
          ". Change the tolerance before the search?";
        $("q-tolerance").value = grid.tolerance;
        $("question").hidden = false;
        $("q-tolerance").focus();
        return;
      }
      if (g.status !== 3) return showStop(g, fromFile);
    }
    await runSearch(bytes, "", fromFile);
  }

  async function tryTolerance() {
    if (!asked) return null;
    $("q-msg").textContent = "";
    $("q-msg").classList.remove("note");
    const tolerance = $("q-tolerance").value.trim();
    const g = await ask("grid", { content: asked.bytes, name: state.name, options: linesOf(optionFields("")), tolerance });
    if (g.status !== 0) {
      $("q-msg").textContent = stopMessage(g);
      return null;
    }
    const grid = parseLines(text(g.grid));
    $("q-msg").classList.add("note");
    $("q-msg").textContent = "With it: " + gridLine(grid.tried_points, grid.tried_tolerance) + ".";
    return tolerance;
  }

  async function runSearch(bytes, newTolerance, fromFile) {
    hideQuestion();
    state.unit = formFields().Kvt === "0" ? "candidate cells" : "grid points";
    setBusy(true);
    $("progress").removeAttribute("value");
    setProgressText("Searching…");
    let r;
    try {
      r = await ask("run", { content: bytes, name: state.name, options: linesOf(optionFields(newTolerance)) });
    } catch (err) {
      setBusy(false);
      if (err instanceof Cancelled) {
        $("progress").value = 0;
        setProgressText("Cancelled.");
      }
      return;
    }
    setBusy(false);
    $("progress").max = 1;
    $("progress").value = r.status === 0 ? 1 : 0;
    hook.runs += 1;
    hook.last = {
      status: r.status, ms: r.ms, name: state.name,
      sup: r.sup ? latin1(r.sup) : null, json: r.json ? text(r.json) : null,
      html: r.html ? text(r.html) : null, console: text(r.console), errors: text(r.errors),
      sat: latin1(bytes),
    };
    // An input error (2) leaves only the echo of a results file: the last results stay.
    if (r.sup && (r.status === 0 || r.status === 1)) showResults(r, bytes);
    for (const f of MAGNOLITE_PAGE.afterRun) f(r);
    if (r.status === 0) setProgressText("Done.");
    else showStop(r, fromFile);
  }

  function showStop(r, fromFile) {
    setProgressText("Stopped.");
    showProgramMessage(r, fromFile);
    if (!r.sup) $("view-console").textContent = text(r.console) + text(r.errors);
  }

  const urls = [];
  // The links keep their short text (".sup"), so that the bar keeps its size; the name is in
  // the file saved and in the link's title.
  function offer(id, bytes, fileName, type) {
    const a = $(id);
    a.title = fileName;
    a.setAttribute("aria-label", "Download " + fileName);
    if (!bytes) {
      a.removeAttribute("href");
      a.classList.add("disabled");
      a.setAttribute("aria-disabled", "true");
      return;
    }
    const url = URL.createObjectURL(new Blob([bytes], { type }));
    urls.push(url);
    a.href = url;
    a.download = fileName;
    a.classList.remove("disabled");
    a.removeAttribute("aria-disabled");
  }
  function showResults(r, bytes) {
    for (const u of urls.splice(0)) URL.revokeObjectURL(u);
    const n = state.name;
    offer("dl-sup", r.sup, n + ".sup", "text/plain");
    offer("dl-json", r.json, n + ".json", "application/json");
    offer("dl-html", r.html, n + ".html", "text/html");
    offer("dl-sat", bytes, n + ".sat", "text/plain");
    $("report").srcdoc = r.html ? text(r.html) : "<p>No report page for this run.</p>";
    $("placeholder").hidden = true;
    $("view-sup").textContent = text(r.sup);
    $("view-console").textContent = text(r.console) + text(r.errors);
  }

  function selectTab(name) {
    for (const t of ["report", "sup", "console"]) {
      const on = t === name;
      $("tab-" + t).setAttribute("aria-selected", String(on));
      $("tab-" + t).tabIndex = on ? 0 : -1;
      $("view-" + t).hidden = !on;
    }
  }

  Object.assign(MAGNOLITE_PAGE, { ask, loadFile, text, latin1, bytesOfLatin1, optionFields, hook,
    linesOf, parseLines });

  // ---- wiring ----
  const examples = JSON.parse(MAGNOLITE_EXAMPLES);
  for (const name of Object.keys(examples)) $("example").add(new Option(name, name));
  $("example").addEventListener("change", async () => {
    const name = $("example").value;
    if (name) await loadFile(name, bytesOfLatin1(examples[name]));
  });
  $("file").addEventListener("change", async () => {
    const file = $("file").files[0];
    $("file").value = "";  // the same file chosen again loads again
    if (file) await loadDropped(file);
  });
  const problem = $("problem");
  problem.addEventListener("dragover", (e) => {
    e.preventDefault();
    problem.classList.add("dragging");
  });
  problem.addEventListener("dragleave", () => problem.classList.remove("dragging"));
  problem.addEventListener("drop", async (e) => {
    e.preventDefault();
    problem.classList.remove("dragging");
    const file = e.dataTransfer.files[0];
    if (file) await loadDropped(file);
  });
  $("f-Kvt").addEventListener("change", updateSections);
  $("f-k_ranges_given").addEventListener("change", updateSections);
  $("form").addEventListener("input", () => saveProblem());
  $("form").addEventListener("submit", search);
  $("cancel").addEventListener("click", cancel);
  $("q-try").addEventListener("click", () => tryTolerance());
  $("q-use").addEventListener("click", async () => {
    const a = asked;
    if (!a) return;
    const t = await tryTolerance();
    if (t !== null) await runSearch(a.bytes, t, a.fromFile);
  });
  $("q-keep").addEventListener("click", () => asked && runSearch(asked.bytes, "", asked.fromFile));
  for (const t of ["report", "sup", "console"]) $("tab-" + t).addEventListener("click", () => selectTab(t));
  $("results").querySelector(".tabs").addEventListener("keydown", (e) => {
    const order = ["report", "sup", "console"];
    const at = order.findIndex((t) => $("tab-" + t).getAttribute("aria-selected") === "true");
    const step = e.key === "ArrowRight" ? 1 : e.key === "ArrowLeft" ? -1 : 0;
    if (!step) return;
    const next = order[(at + step + order.length) % order.length];
    selectTab(next);
    $("tab-" + next).focus();
  });

  selectTab("report");
  startWorker();
  if (!restoreProblem()) {
    const first = Object.keys(examples).find((n) => n.startsWith("mno_antiferro")) || Object.keys(examples)[0];
    $("example").value = first;
    loadFile(first, bytesOfLatin1(examples[first]));
  }
  updateSections();
})();
