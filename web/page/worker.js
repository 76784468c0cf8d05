// Reads one file at a time through the filter in WebAssembly, off the page's thread.
importScripts('wpgweb.js');
const ready = createWpgWeb();

onmessage = async (event) => {
  const { id, name, buffer } = event.data;
  try {
    const m = await ready;
    m.onProgress = (rows, height) => postMessage({ id, progress: rows / height });
    const bytes = new Uint8Array(buffer);
    const at = m._malloc(Math.max(bytes.length, 1));
    m.HEAPU8.set(bytes, at);
    const ok = m._wpgweb_read(at, bytes.length);
    m._free(at);
    if (!ok) {
      postMessage({ id, error: name + ': ' + m.UTF8ToString(m._wpgweb_text()) });
      return;
    }
    const caption = m.UTF8ToString(m._wpgweb_caption());
    if (m._wpgweb_is_bitmap()) {
      const width = m._wpgweb_width(), height = m._wpgweb_height();
      const start = m._wpgweb_pixels();
      const pixels = m.HEAPU8.slice(start, start + width * height * 4);
      postMessage({ id, caption, bitmap: { width, height, depth: m._wpgweb_depth(), pixels } }, [pixels.buffer]);
    } else {
      postMessage({ id, caption, svg: m.UTF8ToString(m._wpgweb_text()) });
    }
  } catch (e) {
    postMessage({ id, error: name + ': ' + (e && e.message ? e.message : String(e)) });
  }
};
