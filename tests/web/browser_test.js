// The page in a real browser: headless Chromium, driven over its DevTools protocol on a pipe, opens
// the page from a static server on 127.0.0.1, is given the examples, the version-1 corpus files and
// files it cannot read, and the test checks what every figure shows and offers for download:
// valid SVG and PNG, a bitmap's PNG pixel for pixel wpgconv's, a drawing's PNG like wpgconv's
// within a tolerance (the browser and cairo rasterise differently), the alert for a bad file, and
// no request outside the page's origin.
//
// node browser_test.js PAGE_DIR WPGCONV SOURCE_DIR OUT_DIR
// Exits 0 when every check holds, 1 when one fails, 77 when no browser can run here.
'use strict';

const { spawn, spawnSync } = require('child_process');
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');

const [pageDir, wpgconv, sourceDir, outDir] = process.argv.slice(2).map((p) => path.resolve(p));
const kTimeLimitMs = 90000;
// A drawing's PNG from the browser matches wpgconv's when fewer than this share of the inked
// cells of either picture lack inked cells nearby in the other.
const kClose = 0.25;

let failures = 0;
function check(ok, what) {
  console.log(`${ok ? 'ok' : 'FAIL'}: ${what}`);
  if (!ok) failures++;
}

function findChromium() {
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const p = path.join(dir, name);
      try {
        fs.accessSync(p, fs.constants.X_OK);
        return p;
      } catch (e) { /* next */ }
    }
  }
  return null;
}

// The files the page is given, in this order: a bad file comes before good ones so that the test
// sees the page go on after it.
function inputs() {
  const list = [];
  const examples = path.join(sourceDir, 'examples');
  for (const f of fs.readdirSync(examples).sort()) if (f.endsWith('.wpg')) list.push(path.join(examples, f));
  list.splice(1, 0, path.join(sourceDir, 'README.md'));
  const corpus = path.join(sourceDir, '..', 'shared', 'corpus', 'wpg1');
  if (fs.existsSync(corpus)) {
    for (const f of fs.readdirSync(corpus).sort()) list.push(path.join(corpus, f));
  } else {
    console.log('note: no version-1 corpus beside the source tree; only the examples are shown');
  }
  return list;
}

// wpgconv's PNG of each file, and its one-line message for those it refuses.
function references(files, dir) {
  const refs = {};
  for (const f of files) {
    const name = path.basename(f);
    const png = path.join(dir, name + '.png');
    const run = spawnSync(wpgconv, ['-q', '-f', 'png', '-o', png, f], { encoding: 'utf8' });
    refs[name] = run.status === 0 ? { png: '/ref/' + name + '.png' }
      : { message: name + ': ' + run.stderr.trim().split('\n').pop().replace(/^wpgconv: /, '').replace(f + ': ', '') };
  }
  return refs;
}

const kTypes = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm',
  '.png': 'image/png' };

// Serves the page from a folder below the root (the page must work from any folder) and
// wpgconv's pictures from /ref/; records every request.
function serve(refDir, requests) {
  const server = http.createServer((req, res) => {
    requests.push(req.url);
    const url = new URL(req.url, 'http://127.0.0.1');
    let file = null;
    if (url.pathname.startsWith('/some/folder/')) file = path.join(pageDir, url.pathname.slice(13) || 'index.html');
    if (url.pathname.startsWith('/ref/')) file = path.join(refDir, decodeURIComponent(url.pathname.slice(5)));
    if (url.pathname.startsWith('/examples/')) file = path.join(sourceDir, 'examples', path.basename(url.pathname));
    if (file === null || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, { 'Content-Type': kTypes[path.extname(file)] || 'application/octet-stream' });
    res.end(fs.readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// The DevTools protocol over the pipe Chromium opens on its descriptors 3 (in) and 4 (out).
class Browser {
  constructor(executable, profile) {
    const flags = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--disable-default-apps', '--disable-extensions', '--mute-audio', '--window-size=1200,900',
      `--user-data-dir=${profile}`, '--remote-debugging-pipe', 'about:blank'];
    if (process.geteuid() === 0) flags.unshift('--no-sandbox');
    this.process = spawn(executable, flags, { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'] });
    this.stderr = '';
    this.process.stderr.on('data', (d) => { this.stderr += d; });
    this.nextId = 1;
    this.waiting = new Map();
    this.listeners = [];
    let buffer = '';
    this.process.stdio[4].on('data', (d) => {
      buffer += d;
      let end;
      while ((end = buffer.indexOf('\0')) >= 0) {
        const message = JSON.parse(buffer.slice(0, end));
        buffer = buffer.slice(end + 1);
        if (message.id !== undefined && this.waiting.has(message.id)) {
          const { resolve, reject } = this.waiting.get(message.id);
          this.waiting.delete(message.id);
          if (message.error) reject(new Error(JSON.stringify(message.error)));
          else resolve(message.result);
        } else {
          for (const l of this.listeners) l(message);
        }
      }
    });
    this.exited = new Promise((resolve) => this.process.on('exit', resolve));
  }
  send(method, params = {}, sessionId) {
    const id = this.nextId++;
    const message = { id, method, params };
    if (sessionId) message.sessionId = sessionId;
    this.process.stdio[3].write(JSON.stringify(message) + '\0');
    return new Promise((resolve, reject) => this.waiting.set(id, { resolve, reject }));
  }
  on(listener) { this.listeners.push(listener); }
  // Asks the browser to close, so that its helper processes are gone with it; kills it if not.
  async close() {
    const killer = setTimeout(() => this.process.kill(), 5000);
    this.send('Browser.close').catch(() => this.process.kill());
    await this.exited;
    clearTimeout(killer);
  }
}

// Runs in the page: waits until every figure is done, then reports on each, with its downloads
// checked and its PNG compared with wpgconv's.
async function inspect(refs, count, kClose) {
  const deadline = Date.now() + 60000;
  while (document.querySelectorAll('figure').length < count ||
         document.querySelector('figure[data-state="working"]')) {
    if (Date.now() > deadline) return { timeout: true };
    await new Promise((r) => setTimeout(r, 50));
  }
  async function pixelsOf(blob) {
    const bitmap = await createImageBitmap(blob);
    const c = new OffscreenCanvas(bitmap.width, bitmap.height);
    const g = c.getContext('2d');
    g.drawImage(bitmap, 0, 0);
    return { width: bitmap.width, height: bitmap.height, data: g.getImageData(0, 0, bitmap.width, bitmap.height).data };
  }
  // The share of inked 6-pixel cells of `a` with no inked cell of `b` within two cells.
  function unmatched(a, b) {
    const cell = 6, reach = 2;
    const w = Math.min(a.width, b.width), h = Math.min(a.height, b.height);
    const cw = Math.ceil(w / cell), ch = Math.ceil(h / cell);
    const inked = (p) => {
      const cells = new Uint8Array(cw * ch);
      for (let y = 0; y < h; y++) {
        for (let x = 0; x < w; x++) {
          const i = 4 * (y * p.width + x);
          const far = 765 - p.data[i] - p.data[i + 1] - p.data[i + 2] > 96;
          if (far) cells[Math.floor(y / cell) * cw + Math.floor(x / cell)] = 1;
        }
      }
      return cells;
    };
    const ca = inked(a), cb = inked(b);
    let ink = 0, lost = 0;
    for (let y = 0; y < ch; y++) {
      for (let x = 0; x < cw; x++) {
        if (!ca[y * cw + x]) continue;
        ink++;
        let found = false;
        for (let v = Math.max(0, y - reach); v <= Math.min(ch - 1, y + reach) && !found; v++) {
          for (let u = Math.max(0, x - reach); u <= Math.min(cw - 1, x + reach) && !found; u++) {
            found = cb[v * cw + u] === 1;
          }
        }
        if (!found) lost++;
      }
    }
    return { ink, share: ink === 0 ? 0 : lost / ink };
  }
  const report = [];
  for (const figure of document.querySelectorAll('figure')) {
    const name = figure.dataset.name;
    const r = { name, state: figure.dataset.state, kind: figure.dataset.kind || '',
      caption: figure.querySelector('figcaption').textContent };
    const alert = figure.querySelector('[role="alert"]');
    r.alert = alert ? alert.textContent : '';
    const img = figure.querySelector('img');
    if (img) {
      r.alt = img.alt;
      r.shown = img.complete && img.naturalWidth > 0 && img.getBoundingClientRect().width > 0;
      r.fits = img.getBoundingClientRect().right <= document.documentElement.clientWidth;
      const rendering = getComputedStyle(img).imageRendering;
      r.sharp = img.className !== 'bitmap' || rendering === 'pixelated' || rendering === 'crisp-edges';
    }
    const links = [...figure.querySelectorAll('a[download]')];
    r.links = links.map((a) => ({ download: a.download, live: a.href.startsWith('blob:') }));
    const svgLink = links.find((a) => a.download.endsWith('.svg'));
    if (svgLink) {
      const text = await (await fetch(svgLink.href)).text();
      const doc = new DOMParser().parseFromString(text, 'image/svg+xml');
      r.svgValid = !doc.querySelector('parsererror') && doc.documentElement.localName === 'svg' &&
        doc.documentElement.namespaceURI === 'http://www.w3.org/2000/svg';
    }
    const pngLink = links.find((a) => a.download.endsWith('.png'));
    if (pngLink) {
      const blob = await (await fetch(pngLink.href)).blob();
      const head = new Uint8Array(await blob.slice(0, 8).arrayBuffer());
      r.pngSignature = [...head].join(',') === '137,80,78,71,13,10,26,10';
      const have = await pixelsOf(blob);
      const ref = refs[name];
      if (ref && ref.png) {
        const want = await pixelsOf(await (await fetch(ref.png)).blob());
        r.size = [have.width, have.height, want.width, want.height];
        if (r.kind === 'bitmap') {
          let differing = 0;
          if (have.width === want.width && have.height === want.height) {
            for (let i = 0; i < have.data.length; i++) if (have.data[i] !== want.data[i]) differing++;
          }
          r.pixelsEqual = have.width === want.width && have.height === want.height && differing === 0;
        } else {
          const missing = unmatched(want, have), extra = unmatched(have, want);
          r.likeness = { missing: missing.share, extra: extra.share, ink: missing.ink };
          r.alike = missing.ink > 0 && missing.share < kClose && extra.share < kClose;
        }
      }
    }
    report.push(r);
  }
  return report;
}

async function main() {
  const chromium = findChromium();
  if (chromium === null) {
    console.log('web stage: skipped: no chromium on the PATH, so the page cannot be tried in a browser');
    return 77;
  }
  fs.rmSync(outDir, { recursive: true, force: true });
  const refDir = path.join(outDir, 'ref');
  fs.mkdirSync(refDir, { recursive: true });
  const files = inputs();
  const refs = references(files, refDir);
  const requests = [];
  const server = await serve(refDir, requests);
  const origin = `http://127.0.0.1:${server.address().port}`;
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'wpgweb-profile-'));
  const browser = new Browser(chromium, profile);
  const seen = [];  // every URL the page and its worker ask for
  browser.on((m) => {
    if (m.method === 'Network.requestWillBeSent') seen.push(m.params.request.url);
    if (m.method === 'Target.attachedToTarget') {
      const s = m.params.sessionId;
      browser.send('Network.enable', {}, s).then(() => browser.send('Runtime.runIfWaitingForDebugger', {}, s))
        .catch(() => {});
    }
  });
  const timer = setTimeout(() => {
    console.log(`FAIL: the browser stage took longer than ${kTimeLimitMs / 1000} s`);
    browser.process.kill();
    process.exit(1);
  }, kTimeLimitMs);
  try {
    const { targetId } = await browser.send('Target.createTarget', { url: 'about:blank' });
    const { sessionId: s } = await browser.send('Target.attachToTarget', { targetId, flatten: true });
    await browser.send('Target.setAutoAttach', { autoAttach: true, waitForDebuggerOnStart: true, flatten: true }, s);
    await browser.send('Network.enable', {}, s);
    await browser.send('Page.enable', {}, s);
    await browser.send('Emulation.setDeviceMetricsOverride',
      { width: 1200, height: 900, deviceScaleFactor: 1, mobile: false }, s);
    const loaded = new Promise((resolve) => browser.on((m) => { if (m.method === 'Page.loadEventFired') resolve(); }));
    await browser.send('Page.navigate', { url: `${origin}/some/folder/` }, s);
    await loaded;
    const evaluate = async (expression) => {
      const r = await browser.send('Runtime.evaluate', { expression, awaitPromise: true, returnByValue: true }, s);
      if (r.exceptionDetails) throw new Error(JSON.stringify(r.exceptionDetails));
      return r.result.value;
    };
    check(await evaluate("document.getElementById('files').labels.length === 1 && " +
      "document.getElementById('files').multiple"), 'the file input takes several files and has a label');

    const { root } = await browser.send('DOM.getDocument', {}, s);
    const { nodeId } = await browser.send('DOM.querySelector', { nodeId: root.nodeId, selector: '#files' }, s);
    await browser.send('DOM.setFileInputFiles', { nodeId, files }, s);
    const report = await evaluate(`(${inspect.toString()})(${JSON.stringify(refs)}, ${files.length}, ${kClose})`);
    if (report.timeout) {
      check(false, 'every figure is done within a minute');
      return 1;
    }
    check(report.length === files.length, `one figure per file (${report.length} of ${files.length})`);
    for (const r of report) {
      const ref = refs[r.name];
      if (ref.message) {
        check(r.state === 'error' && r.alert === ref.message,
          `${r.name}: the alert says wpgconv's "${ref.message}" (shows "${r.alert}")`);
        continue;
      }
      check(r.state === 'done' && r.alert === '', `${r.name}: shown (${r.caption})`);
      check(r.shown && r.fits && r.sharp && r.alt.startsWith(r.name),
        `${r.name}: the picture shows (${r.shown}), fits (${r.fits}), is sharp (${r.sharp}) and has alt text`);
      const stem = r.name.replace(/\.[^.]*$/, '');
      check(r.links.length === 2 && r.links.every((l) => l.live) && r.links[0].download === stem + '.svg' &&
        r.links[1].download === stem + '.png', `${r.name}: live downloads ${stem}.svg and ${stem}.png`);
      check(r.svgValid === true, `${r.name}: the SVG download is an SVG document`);
      check(r.pngSignature === true, `${r.name}: the PNG download is a PNG`);
      if (r.kind === 'bitmap') {
        check(r.pixelsEqual === true, `${r.name}: the PNG's pixels equal wpgconv's (${r.size})`);
      } else {
        const l = r.likeness || {};
        check(r.alike === true, `${r.name}: the PNG is like wpgconv's (sizes ${r.size}; unmatched ink ` +
          `${(l.missing * 100).toFixed(1)} % and ${(l.extra * 100).toFixed(1)} % of ${l.ink} cells)`);
      }
    }

    // Files dropped anywhere on the window are read as chosen ones are.
    const dropped = await evaluate(`(async () => {
      const bytes = await (await fetch('/examples/shapes.wpg')).arrayBuffer();
      const data = new DataTransfer();
      data.items.add(new File([bytes], 'dropped.wpg'));
      document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
      const deadline = Date.now() + 20000;
      let f;
      while (!(f = document.querySelector('figure[data-name="dropped.wpg"]:not([data-state="working"])')) &&
             Date.now() < deadline) await new Promise((r) => setTimeout(r, 50));
      if (!f) return 'none';
      return f.dataset.state + ' ' + [...f.querySelectorAll('a[download]')].map((a) => a.download).join(' ');
    })()`);
    check(dropped === 'done dropped.svg dropped.png', `a file dropped on the page is shown (${dropped})`);

    // The keyboard reaches the input and then the first download link.
    const tab = async () => {
      for (const type of ['keyDown', 'keyUp']) {
        await browser.send('Input.dispatchKeyEvent', { type, key: 'Tab', code: 'Tab', windowsVirtualKeyCode: 9 }, s);
      }
    };
    await tab();
    check(await evaluate("document.activeElement.id === 'files'"), 'Tab reaches the file input');
    await tab();
    check(await evaluate("document.activeElement.matches('a[download]')"), 'the next Tab reaches a download link');

    const metrics = await browser.send('Page.getLayoutMetrics', {}, s);
    const height = Math.ceil(metrics.cssContentSize.height);
    const shot = await browser.send('Page.captureScreenshot',
      { format: 'png', captureBeyondViewport: true, clip: { x: 0, y: 0, width: 1200, height, scale: 1 } }, s);
    fs.writeFileSync(path.join(outDir, 'page.png'), Buffer.from(shot.data, 'base64'));
    console.log(`screenshot: ${path.join(outDir, 'page.png')}`);

    const foreign = seen.filter((u) => u !== 'about:blank' &&
      ![origin + '/', 'blob:', 'data:'].some((p) => u.startsWith(p)));
    check(seen.some((u) => u.endsWith('/wpgweb.wasm')), "the worker's requests are watched too");
    check(foreign.length === 0, `no request leaves the page's origin${foreign.length ? ': ' + foreign.join(' ') : ''}`);
    const strays = requests.filter((u) => !['/some/folder/', '/ref/', '/examples/'].some((p) => u.startsWith(p)));
    check(strays.length === 0,
      `the page asks only for its own folder (relative paths)${strays.length ? ': ' + strays.join(' ') : ''}`);
  } finally {
    clearTimeout(timer);
    await browser.close();
    server.close();
    fs.rmSync(profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }
  return failures === 0 ? 0 : 1;
}

main().then((code) => process.exit(code), (e) => {
  console.log(`FAIL: ${e.stack || e}`);
  process.exit(1);
});
