// The problem's editor: a text area with line numbers, marks on the lines
// that warnings and errors point at, a file picker and drag and drop. It
// keeps the problem as bytes: a file's bytes exactly as read until the text
// is edited, the text's UTF-8 after that. A file that is not UTF-8 is shown
// as Latin-2, the result file's code page. A large problem is shown in part,
// read-only, until its whole text is asked for: a text area lays out all of
// its text at once, about a second for each megabyte.

const whole_bytes = 256 * 1024;  // a problem of more bytes is shown in part
const shown_part = 32 * 1024;    // the characters shown of it, ending a line where one ends

const utf8_strict = new TextDecoder('utf-8', {fatal: true});
const latin2 = new TextDecoder('iso-8859-2');

function bytes_as_text(bytes) {
  try {
    return utf8_strict.decode(bytes);
  } catch (e) {
    return latin2.decode(bytes);
  }
}

// parts: {area, gutter, picker, frame, part, whole}, `part` the note shown
// while the problem is shown in part and `whole` its button that shows the
// whole; on_change(editor) after every change of the problem, typed, opened
// or dropped.
function make_editor(parts, on_change) {
  const {area, gutter, picker, frame, part, whole} = parts;
  let bytes = new Uint8Array();
  let hidden_text = null;  // the whole text while only its start is shown
  let name = 'input2k.txt';
  let marked = new Map();  // line -> 'warning' or 'error'
  let count = 1;    // the text's lines
  let drawn = '';   // the lines the gutter numbers and their marks

  function count_lines() {
    const text = area.value;
    count = 1;
    for (let at = text.indexOf('\n'); at !== -1; at = text.indexOf('\n', at + 1)) ++count;
  }

  // Numbers the lines in sight, from the one at the top of the text area,
  // and a line more, so that a long problem costs no more than a short one;
  // past the last line the gutter is blank.
  function draw_gutter() {
    const height = parseFloat(getComputedStyle(area).lineHeight) || 16;
    const top = Math.floor(area.scrollTop / height);
    const last = top + Math.ceil(area.clientHeight / height) + 1;
    const now = `${top} ${last} ${count} ${[...marked].join(' ')}`;
    if (now !== drawn) {
      drawn = now;
      gutter.style.minWidth = `max(2.5ch, ${String(count).length}ch)`;
      const lines = [];
      for (let n = top + 1; n <= last; ++n) {
        const kind = marked.get(n);
        if (n > count) lines.push('');
        else lines.push(kind ? `<span class="${kind}">${n}</span>` : String(n));
      }
      gutter.innerHTML = lines.join('\n');
    }
    gutter.scrollTop = area.scrollTop - top * height;
  }

  function show(text, in_part) {
    hidden_text = in_part ? text : null;
    const end = in_part ? text.lastIndexOf('\n', shown_part) + 1 || shown_part : text.length;
    area.value = text.slice(0, end);
    area.readOnly = in_part;
    part.hidden = !in_part;
    if (in_part) area.setAttribute('aria-describedby', part.id);
    else area.removeAttribute('aria-describedby');
    count_lines();
    draw_gutter();
  }

  function take(new_bytes, new_name, text) {
    bytes = new_bytes;
    name = new_name;
    show(text === undefined ? bytes_as_text(bytes) : text, bytes.length > whole_bytes);
    on_change(editor);
  }

  function show_whole() {
    if (hidden_text !== null) show(hidden_text, false);
  }

  async function open(file) {
    take(new Uint8Array(await file.arrayBuffer()), file.name);
  }

  area.addEventListener('input', () => {
    bytes = new TextEncoder().encode(area.value);
    count_lines();
    draw_gutter();
    on_change(editor);
  });
  whole.addEventListener('click', () => {
    show_whole();
    area.focus();
  });
  area.addEventListener('scroll', draw_gutter);
  new ResizeObserver(draw_gutter).observe(area);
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
      if (n > count) show_whole();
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
