// Runs before the program's module in the worker. The module would first try to fetch its own
// wasm (a data: URL) and fall back to decoding it when that fails; the page fetches nothing, so
// the worker has no fetch at all.
"use strict";
self.fetch = undefined;
