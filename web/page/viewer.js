// The page: every chosen or dropped file gets a figure; the worker reads it, and the figure shows
// the picture, what it is, and links to its SVG and PNG.
'use strict';

const worker = new Worker('worker.js');
const pending = new Map();  // request id to its figure
let nextId = 1;

// A file's name without its extension, for the downloads.
function stem(name) {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) : name;
}

function element(tag, attributes = {}, text) {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(attributes)) e.setAttribute(k, v);
  if (text !== undefined) e.textContent = text;
  return e;
}

function canvasBlob(canvas) {
  return new Promise((resolve, reject) =>
    canvas.toBlob((b) => (b ? resolve(b) : reject(new Error('the PNG could not be made'))), 'image/png'));
}

function loadImage(url) {
  return new Promise((resolve, reject) => {
    const img = new Image();
    img.onload = () => resolve(img);
    img.onerror = () => reject(new Error('the picture could not be shown'));
    img.src = url;
  });
}

function base64(bytes) {
  let s = '';
  for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  return btoa(s);
}

// A bitmap as wpgconv writes it to SVG: one image holding the PNG.
function svgForImage(width, height, png) {
  return '<?xml version="1.0" encoding="UTF-8"?>\n' +
    '<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" version="1.1" ' +
    `width="${width}" height="${height}" viewBox="0 0 ${width} ${height}">\n` +
    `<image width="${width}" height="${height}" style="image-rendering:pixelated" ` +
    `xlink:href="data:image/png;base64,${base64(png)}"/>\n</svg>\n`;
}

// The bitmap's pixels as a PNG, and its SVG.
async function bitmapFiles(bitmap) {
  const canvas = element('canvas', { width: bitmap.width, height: bitmap.height });
  const pixels = new Uint8ClampedArray(bitmap.pixels.buffer, bitmap.pixels.byteOffset, bitmap.pixels.length);
  canvas.getContext('2d').putImageData(new ImageData(pixels, bitmap.width, bitmap.height), 0, 0);
  const png = await canvasBlob(canvas);
  const svg = new Blob([svgForImage(bitmap.width, bitmap.height, new Uint8Array(await png.arrayBuffer()))],
    { type: 'image/svg+xml' });
  return { svg, png };
}

// The drawing's SVG and the browser's rasterising of it, at 96 pixels to the inch on white.
async function drawingFiles(text) {
  const svg = new Blob([text], { type: 'image/svg+xml' });
  const url = URL.createObjectURL(svg);
  try {
    const img = await loadImage(url);
    const canvas = element('canvas', { width: Math.max(1, img.naturalWidth), height: Math.max(1, img.naturalHeight) });
    const g = canvas.getContext('2d');
    g.fillStyle = '#fff';
    g.fillRect(0, 0, canvas.width, canvas.height);
    g.drawImage(img, 0, 0, canvas.width, canvas.height);
    return { svg, png: await canvasBlob(canvas) };
  } finally {
    URL.revokeObjectURL(url);
  }
}

function link(blob, name, text) {
  return element('a', { href: URL.createObjectURL(blob), download: name }, text);
}

async function show(figure, message) {
  const name = figure.dataset.name;
  figure.querySelector('.working').remove();
  if (message.error) {
    figure.append(element('p', { role: 'alert' }, message.error));
    figure.dataset.state = 'error';
    figure.removeAttribute('aria-busy');
    return;
  }
  try {
    const bitmap = message.bitmap;
    const files = bitmap ? await bitmapFiles(bitmap) : await drawingFiles(message.svg);
    const img = element('img', {
      src: URL.createObjectURL(bitmap ? files.png : files.svg),
      alt: `${name}: ${message.caption}`,
    });
    if (bitmap) {
      // Small bitmaps are enlarged by a whole factor, pixel edges kept sharp.
      img.className = 'bitmap';
      const scale = Math.max(1, Math.floor(Math.min(480 / bitmap.width, 480 / bitmap.height)));
      img.width = bitmap.width * scale;
      img.height = bitmap.height * scale;
    }
    figure.dataset.kind = bitmap ? 'bitmap' : 'drawing';
    figure.prepend(img);
    const caption = figure.querySelector('figcaption');
    caption.append(' ', element('span', { class: 'kind' }, message.caption));
    const downloads = element('p', { class: 'downloads' });
    downloads.append(link(files.svg, stem(name) + '.svg', 'Download SVG'),
      link(files.png, stem(name) + '.png', 'Download PNG'));
    figure.append(downloads);
    figure.dataset.state = 'done';
  } catch (e) {
    figure.append(element('p', { role: 'alert' }, `${name}: ${e.message}`));
    figure.dataset.state = 'error';
  }
  figure.removeAttribute('aria-busy');
}

worker.onmessage = (event) => {
  if (event.data.progress !== undefined) {
    const bar = pending.has(event.data.id) && pending.get(event.data.id).querySelector('progress');
    if (bar) bar.value = event.data.progress;
    return;
  }
  const figure = pending.get(event.data.id);
  pending.delete(event.data.id);
  if (figure) show(figure, event.data);
};

async function open(file) {
  const id = nextId++;
  const figure = element('figure', { 'aria-busy': 'true', 'data-state': 'working' });
  figure.dataset.name = file.name;
  const caption = element('figcaption');
  caption.append(element('span', { class: 'name' }, file.name));
  figure.append(caption);
  // Shown once reading takes more than a moment; a bitmap's rows fill it as they come.
  const working = element('p', { class: 'working', hidden: '' });
  working.append(element('progress', { 'aria-label': `reading ${file.name}` }), ` reading ${file.name}`);
  figure.append(working);
  setTimeout(() => { working.hidden = false; }, 300);
  document.getElementById('pictures').append(figure);
  pending.set(id, figure);
  try {
    const buffer = await file.arrayBuffer();
    worker.postMessage({ id, name: file.name, buffer }, [buffer]);
  } catch (e) {
    pending.delete(id);
    show(figure, { error: `${file.name}: cannot read: ${e.message}` });
  }
}

function openAll(files) {
  for (const f of files) open(f);
}

const input = document.getElementById('files');
input.addEventListener('change', () => {
  openAll(Array.from(input.files));
  input.value = '';
});

// The whole window takes dropped files.
const drop = document.getElementById('drop');
let dragDepth = 0;
window.addEventListener('dragenter', (e) => {
  e.preventDefault();
  dragDepth++;
  drop.hidden = false;
});
window.addEventListener('dragover', (e) => e.preventDefault());
window.addEventListener('dragleave', () => {
  if (--dragDepth <= 0) { dragDepth = 0; drop.hidden = true; }
});
window.addEventListener('drop', (e) => {
  e.preventDefault();
  dragDepth = 0;
  drop.hidden = true;
  if (e.dataTransfer && e.dataTransfer.files.length > 0) openAll(Array.from(e.dataTransfer.files));
});
