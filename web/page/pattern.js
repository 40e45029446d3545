// The measured pattern: its files held by the program in the worker, the peaks it finds drawn by
// the program's own plot, peaks moved and ranges excluded by hand, zoom and pan, and the
// satellites of the candidates of the last search drawn on the pattern.
"use strict";

(() => {
  const $ = (id) => document.getElementById(id);
  const page = MAGNOLITE_PAGE;
  const ROLES = ["pattern", "reference", "structure", "instrument"];
  const OPTIONS = ["wavelength", "bank", "exclude", "range", "zero", "min_significance", "cell",
    "centring", "space_group"];
  const PATTERN_EXT = /\.(xy|xye|dat|txt|csv|gss|gsa|gsas|gda|fxye|raw|pdcif)$/i;
  const INSTRUMENT_EXT = /\.(instprm|prm|inst|ins|iprm)$/i;

  // files: role -> {name, bytes}; overrides: x -> class; peaks: [{x, fwhm, cls}] of the last
  // extraction; full: the whole x range, view: the part shown; candidates of the last search.
  const st = {
    files: {}, overrides: new Map(), peaks: [], frame: null, full: null, view: null,
    candidates: [], chosen: 0, extracted: false, formFromPattern: false, busy: false, dirty: false,
  };
  const hook = { extractions: 0, plots: 0, last: null, frame: null, candidate: null, sMax: 0 };
  page.hook.pattern = hook;

  // The worker's calls take and give "key=value" lines.
  const lines = page.linesOf, parseLines = page.parseLines;
  function setMessage(message) {
    $("pattern-msg").textContent = message;
  }

  // ---- the files ----
  function showHeld() {
    const list = $("held");
    list.textContent = "";
    for (const role of ROLES) {
      const f = st.files[role];
      if (!f) continue;
      const li = document.createElement("li");
      const b = document.createElement("b");
      b.textContent = role + ": ";
      li.append(b, f.name);
      list.append(li);
    }
  }
  async function hold(role, name, bytes) {
    if (name) st.files[role] = { name, bytes };
    else delete st.files[role];
    showHeld();
    await page.ask("hold", { role, fileName: name || "", content: bytes || new Uint8Array(0) });
  }
  // A dropped file's role by its name (and a CIF's contents: a powder CIF is a pattern).
  function roleOf(name, bytes, taken) {
    if (INSTRUMENT_EXT.test(name)) return "instrument";
    if (/\.cif$/i.test(name)) {
      const head = page.text(bytes.subarray(0, 200000));
      if (!/_pd_(meas|proc)/.test(head)) return "structure";
    } else if (!PATTERN_EXT.test(name)) {
      return "";
    }
    return taken.has("pattern") ? "reference" : "pattern";
  }
  async function holdDropped(fileList) {
    const files = [...fileList].sort((a, b) => a.name.localeCompare(b.name));
    const taken = new Set();
    const unknown = [];
    for (const file of files) {
      const bytes = new Uint8Array(await file.arrayBuffer());
      const role = roleOf(file.name, bytes, taken);
      if (!role) {
        unknown.push(file.name);
        continue;
      }
      taken.add(role);
      await hold(role, file.name, bytes);
    }
    if (taken.size) await newPattern();
    // after the extraction, which clears the messages
    if (unknown.length) {
      const why = "Not a pattern, CIF or instrument file by its name: " + unknown.join(", ");
      $("pattern-msg").textContent = [why, $("pattern-msg").textContent].filter((m) => m).join(". ");
    }
  }

  // ---- the extraction ----
  function options() {
    const o = {};
    for (const k of OPTIONS) o[k] = $("po-" + k).value.trim();
    o.overrides = [...st.overrides].map(([x, c]) => x + " " + c).join("\n");
    return o;
  }
  // Files or options changed: the peaks moved by hand and the view start again.
  async function newPattern() {
    st.overrides.clear();
    st.view = null;
    await extract();
  }
  // The hook counts an extraction once all it does is done (the form filled).
  async function extract() {
    try {
      return await extractOnce();
    } finally {
      hook.extractions += 1;
    }
  }
  async function extractOnce() {
    setMessage("");
    for (const el of document.querySelectorAll("#pattern .invalid")) el.classList.remove("invalid");
    if (!st.files.pattern) {
      setMessage("No pattern: open a pattern file or choose a measured example.");
      return false;
    }
    $("extract-state").textContent = "Finding the peaks…";
    const r = await page.ask("extract", { options: lines(options()) });
    hook.last = { status: r.status, message: r.message ? page.text(r.message) : "",
      sat: r.sat ? page.latin1(r.sat) : "", peaksJson: r.peaks_json ? page.text(r.peaks_json) : "" };
    if (r.status !== 0) {
      $("extract-state").textContent = "";
      st.extracted = false;
      $("plot-box").hidden = true;
      setMessage((r.message ? page.text(r.message) : "The peaks could not be found.").trim());
      if (r.option) {
        const el = $("po-" + page.text(r.option).replace(/^--/, "").replaceAll("-", "_"));
        if (el) el.classList.add("invalid");
      }
      return false;
    }
    st.extracted = true;
    st.peaks = page.text(r.peaks).split("\n").filter((l) => l).map((l) => {
      const [x, fwhm, cls, inSat] = l.split(" ");
      return { x: Number(x), fwhm: Number(fwhm), cls, inSat: inSat === "1" };
    });
    hook.peaks = st.peaks;
    hook.sMax = Number(page.text(r.s_max));
    page.satelliteSMax = page.text(r.s_max);
    page.maxListed = page.text(r.k_max_listed);
    const notes = $("pattern-notes");
    notes.textContent = "";
    for (const n of page.text(r.notes).split("\n").filter((l) => l)) {
      const li = document.createElement("li");
      li.textContent = n;
      notes.append(li);
    }
    const extra = st.peaks.filter((p) => p.cls === "extra").length;
    $("extract-state").textContent = st.peaks.length + " peaks, " + extra + " extra.";
    clearCandidates();
    showPlot(r);
    if (!st.view) st.full = [st.frame.x_lo, st.frame.x_hi];
    else await replot();
    // The extra peaks fill the observation form, as NAME.sat.
    // The form is the pattern's only when its extra peaks fill it: a search then draws on it.
    st.formFromPattern = false;
    if (r.sat && r.sat.length) {
      st.formFromPattern = await page.loadFile(page.text(r.name) + ".sat", r.sat);
      $("o-max_unexplained").value = page.text(r.max_unexplained) === "0" ? "" : page.text(r.max_unexplained);
    } else setMessage("No extra peak: every peak found is a peak of the basic phase. Nothing to search.");
    return true;
  }

  // ---- the plot ----
  function showPlot(r) {
    const doc = new DOMParser().parseFromString("<div xmlns=\"http://www.w3.org/1999/xhtml\">" +
      page.text(r.svg) + "</div>", "application/xhtml+xml");
    const box = $("plot");
    box.textContent = "";
    const root = doc.documentElement;
    if (root.nodeName !== "div") {
      setMessage("The plot could not be read.");
      return;
    }
    for (const node of [...root.childNodes]) box.append(document.importNode(node, true));
    const f = parseLines(page.text(r.frame));
    st.frame = {};
    for (const k of Object.keys(f)) st.frame[k] = Number(f[k]);
    hook.frame = st.frame;
    hook.plots += 1;
    $("plot-box").hidden = false;
  }
  function satelliteLines(c) {
    if (!c || !c.all_satellites) return "";
    return c.all_satellites.satellites.map((s) => {
      const n = s.multiple;
      const title = s.hkl.join(" ") + (n < 0 ? " − " : " + ") + (Math.abs(n) === 1 ? "" : Math.abs(n)) +
        "k" + (s.harmonic ? " (harmonic)" : "") + "  S " + s.S;
      return s.S + " " + (s.harmonic ? 1 : 0) + " " + title;
    }).join("\n");
  }
  function kText(k) {
    return "k = (" + k.map((v) => Number(v).toFixed(4)).join(", ") + ")";
  }
  // The plot again, for the view and the chosen candidate; requests made while one is drawn
  // are folded into one.
  async function replot() {
    if (!st.extracted) return;
    if (st.busy) {
      st.dirty = true;
      return;
    }
    st.busy = true;
    try {
      do {
        st.dirty = false;
        const view = {};
        if (st.view) {
          view.lo = st.view[0];
          view.hi = st.view[1];
        }
        const c = st.candidates[st.chosen];
        if (c) {
          view.label = "k #" + c.rank;  // the legend is one row: the table gives k
        }
        hook.candidate = c ? st.chosen : null;
        const satellites = c ? satelliteLines(c) : "";
        const r = await page.ask("plot", { view: lines(view), satellites });
        if (r.status === 0) showPlot(r);
      } while (st.dirty);
    } finally {
      st.busy = false;
    }
  }
  // The x of a pointer over the plot.
  function xAt(clientX) {
    const svg = $("plot").querySelector("svg");
    if (!svg || !st.frame) return NaN;
    const box = svg.getBoundingClientRect();
    const px = (clientX - box.left) * st.frame.width / box.width;
    const f = st.frame;
    return f.x_lo + (px - f.px_left) * (f.x_hi - f.x_lo) / (f.px_right - f.px_left);
  }
  function pxPerX() {
    const svg = $("plot").querySelector("svg");
    const f = st.frame;
    const box = svg.getBoundingClientRect();
    return (f.px_right - f.px_left) / (f.x_hi - f.x_lo) * box.width / f.width;
  }
  function setView(lo, hi) {
    const [a, b] = st.full;
    const span = Math.min(Math.max(hi - lo, (b - a) / 2000), b - a);
    lo = Math.min(Math.max(lo, a), b - span);
    st.view = span >= b - a ? null : [lo, lo + span];
    replot();
  }
  function shown() {
    return st.view || st.full;
  }
  function zoom(factor, at) {
    const [lo, hi] = shown();
    const c = Number.isFinite(at) ? at : (lo + hi) / 2;
    setView(c - (c - lo) * factor, c + (hi - c) * factor);
  }
  function pan(fraction) {
    const [lo, hi] = shown();
    const d = (hi - lo) * fraction;
    setView(lo + d, hi + d);
  }

  // A click near a peak moves it between extra and basic.
  async function clickAt(clientX) {
    const x = xAt(clientX);
    if (!Number.isFinite(x) || !st.peaks.length) return;
    const scale = pxPerX();
    let best = null;
    for (const p of st.peaks) {
      const gap = Math.abs(p.x - x) * scale;
      if (gap <= 8 && (!best || gap < Math.abs(best.x - x) * scale)) best = p;
    }
    if (!best) return;
    st.overrides.set(best.x, best.cls === "extra" ? "basic" : "extra");
    await extract();
  }
  function rangeText(lo, hi) {
    const digits = st.full && st.full[1] > 1000 ? 1 : 3;
    return lo.toFixed(digits) + ":" + hi.toFixed(digits);
  }
  async function exclude(lo, hi) {
    const field = $("po-exclude");
    const old = field.value.trim();
    field.value = (old ? old + "," : "") + rangeText(lo, hi);
    st.overrides.clear();
    await extract();
  }

  function wirePlot() {
    const plot = $("plot");
    const band = $("drag-band");
    let drag = null;
    plot.addEventListener("wheel", (e) => {
      if (!st.extracted) return;
      e.preventDefault();
      const step = Math.sign(e.deltaY || e.deltaX);
      if (e.shiftKey || Math.abs(e.deltaX) > Math.abs(e.deltaY)) pan(0.1 * step);
      else zoom(step > 0 ? 1.25 : 0.8, xAt(e.clientX));
    }, { passive: false });
    plot.addEventListener("mousedown", (e) => {
      if (!st.extracted || e.button !== 0) return;
      e.preventDefault();
      plot.focus();
      drag = { x0: e.clientX, last: e.clientX, pan: e.shiftKey, moved: false };
    });
    window.addEventListener("mousemove", (e) => {
      if (!drag) return;
      if (Math.abs(e.clientX - drag.x0) > 4) drag.moved = true;
      if (drag.pan) {
        const dx = (e.clientX - drag.last) / pxPerX();
        drag.last = e.clientX;
        const [lo, hi] = shown();
        if (dx) setView(lo - dx, hi - dx);
        return;
      }
      if (!drag.moved) return;
      const box = plot.getBoundingClientRect();
      const a = Math.min(drag.x0, e.clientX), b = Math.max(drag.x0, e.clientX);
      Object.assign(band.style, { left: (a - box.left) + "px", width: (b - a) + "px", height: box.height + "px" });
      band.hidden = false;
    });
    window.addEventListener("mouseup", (e) => {
      if (!drag) return;
      const d = drag;
      drag = null;
      band.hidden = true;
      if (d.pan) return;
      if (!d.moved) return void clickAt(e.clientX);
      const a = xAt(Math.min(d.x0, e.clientX)), b = xAt(Math.max(d.x0, e.clientX));
      if (Number.isFinite(a) && Number.isFinite(b) && b > a) exclude(a, b);
    });
    plot.addEventListener("keydown", (e) => {
      if (!st.extracted) return;
      const keys = { "+": () => zoom(0.8), "=": () => zoom(0.8), "-": () => zoom(1.25),
        ArrowLeft: () => pan(-0.1), ArrowRight: () => pan(0.1), "0": () => setView(...st.full),
        Home: () => setView(...st.full) };
      const act = keys[e.key];
      if (!act) return;
      e.preventDefault();
      act();
    });
  }

  // ---- the candidates of the last search ----
  function clearCandidates() {
    st.candidates = [];
    st.chosen = 0;
    $("candidates").hidden = true;
    $("candidates").tBodies[0].textContent = "";
  }
  function choose(i) {
    st.chosen = i;
    for (const [j, tr] of [...$("candidates").tBodies[0].rows].entries()) {
      tr.setAttribute("aria-selected", String(j === i));
    }
    replot();
  }
  function showCandidates(json) {
    clearCandidates();
    let doc = null;
    try {
      doc = JSON.parse(json);
    } catch {
      return;
    }
    const k = doc.results && doc.results.propagation_vector;
    const list = (k && k.candidates) || [];
    st.candidates = list;
    const body = $("candidates").tBodies[0];
    for (const [i, c] of list.entries()) {
      const tr = body.insertRow();
      tr.tabIndex = 0;
      const n = c.all_satellites ? c.all_satellites.satellites.length : 0;
      for (const v of [c.rank, kText(c.k).slice(4), c.F === null || c.F === undefined ? "" : Number(c.F).toFixed(2),
        Number(c.R_factor).toFixed(4), c.all_satellites ? String(n) : "not listed"]) {
        tr.insertCell().textContent = v;
      }
      tr.addEventListener("click", () => choose(i));
      tr.addEventListener("keydown", (e) => {
        if (e.key === "Enter" || e.key === " ") {
          e.preventDefault();
          choose(i);
        }
      });
    }
    $("candidates").hidden = list.length === 0;
    if (list.length) choose(0);
  }

  // ---- wiring ----
  const measured = JSON.parse(MAGNOLITE_MEASURED);
  for (const name of Object.keys(measured)) $("measured").add(new Option(measured[name].title, name));
  async function chooseMeasured(name) {
    const ex = measured[name];
    for (const role of ROLES) {
      const f = ex.files[role];
      await hold(role, f ? f[0] : "", f ? page.bytesOfLatin1(f[1]) : null);
    }
    for (const k of OPTIONS) $("po-" + k).value = (ex.options && ex.options[k]) || "";
    await newPattern();
  }
  $("measured").addEventListener("change", async () => {
    const name = $("measured").value;
    if (name) await chooseMeasured(name);
  });
  for (const role of ROLES) {
    $("pf-" + role).addEventListener("change", async () => {
      const input = $("pf-" + role);
      const file = input.files[0];
      input.value = "";
      if (!file) return;
      await hold(role, file.name, new Uint8Array(await file.arrayBuffer()));
      if (st.files.pattern) await newPattern();
    });
  }
  $("extract").addEventListener("click", () => newPattern());
  // An observation file from elsewhere: the pattern is put away, the search no longer its own.
  function detach() {
    st.extracted = false;
    st.formFromPattern = false;
    page.satelliteSMax = "";
    page.maxListed = "";
    clearCandidates();
    $("plot-box").hidden = true;
    $("extract-state").textContent = "";
  }
  $("forget").addEventListener("click", async () => {
    for (const role of ROLES) await hold(role, "", null);
    detach();
  });
  $("example").addEventListener("change", detach);
  $("file").addEventListener("change", detach);
  $("problem").addEventListener("drop", detach);
  const section = $("pattern");
  section.addEventListener("dragover", (e) => {
    e.preventDefault();
    section.classList.add("dragging");
  });
  section.addEventListener("dragleave", () => section.classList.remove("dragging"));
  section.addEventListener("drop", async (e) => {
    e.preventDefault();
    e.stopPropagation();
    section.classList.remove("dragging");
    await holdDropped(e.dataTransfer.files);
  });
  wirePlot();
  page.afterRun.push((r) => {
    if (st.extracted && st.formFromPattern && r.json) showCandidates(page.text(r.json));
  });
  page.afterRestart.push(async () => {
    for (const role of ROLES) {
      const f = st.files[role];
      if (f) await page.ask("hold", { role, fileName: f.name, content: f.bytes });
    }
    if (st.extracted) await page.ask("extract", { options: lines(options()) });
  });
  hook.extract = () => newPattern();
  hook.choose = (i) => choose(i);
})();
