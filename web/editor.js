// The problem's editor: a text area with line numbers, marks on the lines
// that warnings and errors point at, a file picker and drag and drop. It
// keeps the problem as bytes: a file's bytes exactly as read until the text
// is edited, the text's UTF-8 after that. A file that is not UTF-8 is shown
// as Latin-2, the result file's code page.

const utf8_strict = new TextDecoder('utf-8', {fatal: true});
const latin2 = new TextDecoder('iso-8859-2');

function bytes_as_text(bytes) {
  try {
    return utf8_strict.decode(bytes);
  } catch (e) {
    return latin2.decode(bytes);
  }
}

// parts: {area, gutter, picker, frame}; on_change(editor) after every change
// of the problem, typed, opened or dropped.
function make_editor(parts, on_change) {
  const {area, gutter, picker, frame} = parts;
  let bytes = new Uint8Array();
  let name = 'input2k.txt';
  let marked = new Map();  // line -> 'warning' or 'error'

  function draw_gutter() {
    const count = area.value.split('\n').length;
    const lines = [];
    for (let n = 1; n <= count; ++n) {
      const kind = marked.get(n);
      lines.push(kind ? `<span class="${kind}">${n}</span>` : String(n));
    }
    gutter.innerHTML = lines.join('\n');
    gutter.scrollTop = area.scrollTop;
  }

  function take(new_bytes, new_name, text) {
    bytes = new_bytes;
    name = new_name;
    area.value = text === undefined ? bytes_as_text(bytes) : text;
    draw_gutter();
    on_change(editor);
  }

  async function open(file) {
    take(new Uint8Array(await file.arrayBuffer()), file.name);
  }

  area.addEventListener('input', () => {
    bytes = new TextEncoder().encode(area.value);
    draw_gutter();
    on_change(editor);
  });
  area.addEventListener('scroll', () => { gutter.scrollTop = area.scrollTop; });
  picker.addEventListener('change', () => {
    if (picker.files.length > 0) open(picker.files[0]);
    picker.value = '';
  });
  frame.addEventListener('dragover', (event) => {
    event.preventDefault();
    frame.classList.add('dropping');
  });
  frame.addEventListener('dragleave', () => frame.classList.remove('dropping'));
  frame.addEventListener('drop', (event) => {
    event.preventDefault();
    frame.classList.remove('dropping');
    if (event.dataTransfer.files.length > 0) open(event.dataTransfer.files[0]);
  });

  const editor = {
    bytes: () => bytes,
    name: () => name,
    // The problem typed or chosen in the page, as UTF-8.
    set_text(text, new_name = 'input2k.txt') { take(new TextEncoder().encode(text), new_name, text); },
    // A problem's bytes as they are, as from a file or a link.
    set_bytes(new_bytes, new_name = 'input2k.txt') { take(new_bytes, new_name); },
    // Marks `lines`, a Map from line number to 'warning' or 'error'.
    mark(lines) {
      marked = lines;
      draw_gutter();
    },
    // Puts the cursor at the start of line `n` and shows it.
    go_to(n) {
      const lines = area.value.split('\n');
      let at = 0;
      for (let k = 0; k < n - 1 && k < lines.length; ++k) at += lines[k].length + 1;
      const end = at + (lines[n - 1] || '').length;
      area.focus();
      area.setSelectionRange(at, end);
      const height = area.scrollHeight / Math.max(lines.length, 1);
      area.scrollTop = Math.max(0, (n - 3) * height);
    },
  };
  draw_gutter();
  return editor;
}
