// The filter in WebAssembly, run in node: every drawing among the examples, the WPG files of
// tests/data, the corpus files and the builder's version-2 fuzz seeds gives byte for byte the SVG
// native wpgconv writes, a
// bitmap its width, height and depth with progress reports as its rows come, and a file wpgconv
// refuses the same reason.
//
// node module_test.js PAGE_DIR WPGCONV SOURCE_DIR
'use strict';

const { spawnSync } = require('child_process');
const fs = require('fs');
const path = require('path');

const [pageDir, wpgconv, sourceDir] = process.argv.slice(2).map((p) => path.resolve(p));

let failures = 0;
function check(ok, what) {
  console.log(`${ok ? 'ok' : 'FAIL'}: ${what}`);
  if (!ok) failures++;
}

function inputs() {
  const list = [path.join(sourceDir, 'README.md')];
  for (const dir of [path.join(sourceDir, 'examples'), path.join(sourceDir, 'tests', 'data'),
    path.join(sourceDir, '..', 'shared', 'corpus', 'wpg1'), path.join(sourceDir, '..', 'shared', 'corpus', 'wpg2')]) {
    if (!fs.existsSync(dir)) continue;
    for (const f of fs.readdirSync(dir).sort()) if (f.endsWith('.wpg')) list.push(path.join(dir, f));
  }
  // Version-2 drawings the builder made for the fuzz seeds: capsules, layers, pen styles, compound
  // shapes, text. (Their bitmaps are cut short on purpose; the corpus has whole ones.)
  const seeds = path.join(sourceDir, 'fuzz', 'corpus');
  for (const f of fs.readdirSync(seeds).sort()) {
    if (f.startsWith('v2-') && !f.startsWith('v2-bitmap-')) list.push(path.join(seeds, f));
  }
  return list;
}

async function main() {
  const createWpgWeb = require(path.join(pageDir, 'wpgweb.js'));
  // Loaded from a buffer: node's fetch does not read files.
  const m = await createWpgWeb({ wasmBinary: fs.readFileSync(path.join(pageDir, 'wpgweb.wasm')) });
  for (const file of inputs()) {
    const name = path.basename(file);
    const bytes = fs.readFileSync(file);
    const at = m._malloc(Math.max(bytes.length, 1));
    m.HEAPU8.set(bytes, at);
    const reports = [];
    m.onProgress = (rows, height) => reports.push([rows, height]);
    const ok = m._wpgweb_read(at, bytes.length) === 1;
    m._free(at);
    const info = spawnSync(wpgconv, ['--info', file], { encoding: 'utf8' });
    const native = spawnSync(wpgconv, ['-q', '-f', 'svg', '-o', '-', file], { encoding: 'utf8' });
    if (native.status !== 0) {
      const reason = native.stderr.trim().split('\n').pop().replace(/^wpgconv: /, '').replace(file + ': ', '');
      check(!ok && m.UTF8ToString(m._wpgweb_text()) === reason, `${name}: refused with wpgconv's reason "${reason}"`);
      continue;
    }
    if (!ok) {
      check(false, `${name}: read (${m.UTF8ToString(m._wpgweb_text())})`);
      continue;
    }
    if (m._wpgweb_is_bitmap()) {
      const size = `${m._wpgweb_width()} x ${m._wpgweb_height()} x ${m._wpgweb_depth()} bits per pixel`;
      check(info.stdout.includes(`size: ${size}`), `${name}: a bitmap of ${size}, as wpgconv --info says`);
      const height = m._wpgweb_height();
      const rising = reports.every(([r, h], i) => h === height && r > (i > 0 ? reports[i - 1][0] : 0));
      check(reports.length >= Math.min(height, 32) && rising && reports[reports.length - 1][0] === height,
        `${name}: ${reports.length} progress reports, rising to the last row`);
    } else {
      check(m.UTF8ToString(m._wpgweb_text()) === native.stdout, `${name}: the SVG is wpgconv's, byte for byte`);
    }
  }
  // Files cut short are shown as far as they were read, with the caption saying so, and the SVG
  // is the one wpgconv writes before its warning.
  const os = require('os');
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'wpgweb-cut-'));
  for (const [example, size, where] of [['shapes.wpg', 100, 'byte 100'], ['palette.wpg', 200, 'byte 200, in row 49 of 64']]) {
    const bytes = fs.readFileSync(path.join(sourceDir, 'examples', example)).subarray(0, size);
    const file = path.join(scratch, example);
    fs.writeFileSync(file, bytes);
    const at = m._malloc(bytes.length);
    m.HEAPU8.set(bytes, at);
    const ok = m._wpgweb_read(at, bytes.length) === 1;
    m._free(at);
    const caption = m.UTF8ToString(m._wpgweb_caption());
    check(ok && caption.endsWith(`; the file is cut short: its data ends at ${where}; the picture ends before it`),
      `${example} cut at ${size}: shown, and the caption says where the data ends (${caption})`);
    if (!m._wpgweb_is_bitmap()) {
      const native = spawnSync(wpgconv, ['-q', '-f', 'svg', '-o', '-', file], { encoding: 'utf8' });
      check(native.status === 1 && m.UTF8ToString(m._wpgweb_text()) === native.stdout,
        `${example} cut at ${size}: the SVG is wpgconv's, which exits 1`);
    }
  }
  fs.rmSync(scratch, { recursive: true });
  return failures === 0 ? 0 : 1;
}

main().then((code) => process.exit(code), (e) => {
  console.log(`FAIL: ${e.stack || e}`);
  process.exit(1);
});
