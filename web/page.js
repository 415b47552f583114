// The page: the editor's problem decided in the worker as the text changes,
// and the answer shown: the verdict, the warnings and errors at their lines,
// the steps and the tableau at each, the complete row or the counterexample,
// the result file to download and the share link. The answer is the JSON
// object the console tool writes with --json.

const flag_trace = 1;  // module.cpp's run_flags
const $ = (id) => document.getElementById(id);

let answer = null;  // the latest answer of the worker, its JSON parsed, and the bytes asked about
let asked = null;   // the bytes of the latest run
let story = null;   // chase_story of the answer in the chosen mode
let view = null;    // the tableau view shown
let debounce = null;
let busy = false;   // whether the worker has taken a moment over the latest run

// Bytes as the fragment's text (base64url) and back.
function bytes_to_fragment(bytes) {
  let text = '';
  for (let k = 0; k < bytes.length; k += 0x8000)
    text += String.fromCharCode(...bytes.subarray(k, k + 0x8000));
  return btoa(text).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

function fragment_to_bytes(text) {
  const binary = atob(text.replace(/-/g, '+').replace(/_/g, '/'));
  return Uint8Array.from(binary, (c) => c.charCodeAt(0));
}

function problem_in_link() {
  const match = /^#p=([A-Za-z0-9_-]*)$/.exec(location.hash);
  if (!match) return null;
  try {
    return fragment_to_bytes(match[1]);
  } catch (e) {
    return null;
  }
}

const editor = make_editor(
    {
      area: $('editor'), gutter: $('gutter'), picker: $('picker'), frame: $('frame'), part: $('part'),
      whole: $('whole'),
    },
    () => {
      clearTimeout(debounce);
      debounce = setTimeout(decide, 250);
    });
const runner = make_runner(page_limits, take_answer, show_busy);
const step_list = make_step_list({list: $('steps'), previous: $('previous'), next: $('next')},
                                 show_step);

// Shows the working notice and its Stop button, or hides them; the notice
// is a status, which a screen reader says when it appears.
function show_busy(on) {
  busy = on;
  $('busy').classList.toggle('on', on);
  $('working').textContent = on ? t('working') : '';
}

function decide() {
  clearTimeout(debounce);
  asked = editor.bytes();
  runner.run(asked, editor.name(), $('full-chase').checked ? flag_trace : 0);
}

function take_answer(data) {
  answer = {data, json: data.json, bytes: asked};
  show_answer();
}

function show_answer() {
  if (!answer) return;
  const {data, json} = answer;
  const verdict = $('verdict');
  verdict.className = json && json.verdict ? json.verdict : 'none';
  verdict.textContent = json && json.verdict ? t(json.verdict) : t('no_verdict');
  $('verdict-detail').textContent = json && json.verdict
      ? `${t('result_file_says', json.verdict_text)} · ${t('decided_in', Math.round(data.ms))}`
      : '';
  $('download').disabled = !(json && json.verdict);
  show_messages(data, json);
  show_chase(json);
}

function show_messages(data, json) {
  const items = [], marks = new Map();
  const add = (kind, line, text) => {
    const li = document.createElement('li');
    li.className = kind;
    const label = document.createElement('strong');
    label.textContent = t(kind);
    if (line) {
      const go = document.createElement('button');
      go.type = 'button';
      go.className = 'line';
      go.textContent = t('line_n', line);
      go.setAttribute('aria-label', t('go_to_line', line));
      go.addEventListener('click', () => editor.go_to(line));
      li.append(go, ' ');
      if (marks.get(line) !== 'error') marks.set(line, kind);
    }
    li.append(label, `: ${text}`);
    items.push(li);
  };
  if (data.crash) add('error', 0, t('crashed', data.crash));
  else if (!json) add('error', 0, t('out_of_memory'));
  else {
    for (const w of json.warnings) add('warning', w.line, w.text);
    if (json.error) add('error', json.error.line, json.error.what);
  }
  if (items.length === 0) {
    const li = document.createElement('li');
    li.textContent = t('no_messages');
    items.push(li);
  }
  $('messages').replaceChildren(...items);
  editor.mark(marks);
}

function show_chase(json) {
  const has_table = json && json.verdict;
  $('chase').hidden = !has_table;
  if (!has_table) return;
  const trace = $('full-chase').checked && json.trace;
  story = chase_story(json, trace ? 'trace' : 'explanation');
  // The explanation of a lossy verdict shows the chase's own first steps,
  // as the console tool's does.
  const lead = json.verdict === 'lossy' ? t('steps_lossy') : t('steps_explanation');
  $('steps-lead').textContent = trace ? t('steps_trace') : `${lead} ${t('steps_meaning')}`;
  let note = '';
  if (!trace && !json.explanation) note = t('no_explanation');
  else if (story.steps.length === 0) note = t('no_steps');
  else if (!trace && json.explanation.steps_left_out > 0)
    note = t('steps_left_out', json.explanation.steps_left_out);
  else if (trace && json.trace_left_out > 0) note = t('steps_left_out', json.trace_left_out);
  $('steps-note').textContent = note;
  const keep = Math.min(step_list.chosen(), story.steps.length);
  step_list.show([t('start'), ...story.steps.map((s) => s.text)], keep);
  show_conclusion(json);
}

function show_step(k) {
  if (!story) return;
  view = story.view(k);
  render_tableau($('tableau'), view,
                 k === 0 ? t('tableau_start') : t('tableau_at', k, story.steps.length));
  const notes = [];
  if (story.cut) notes.push(t('tableau_too_big', answer.json.tableau.rows, answer.json.tableau.columns));
  if (view.rows_out > 0) notes.push(t('rows_left_out', view.rows_out));
  if (view.columns_out > 0) notes.push(t('columns_left_out', view.columns_out));
  $('table-note').textContent = notes.join(' ');
}

function paragraph(text, id) {
  const p = document.createElement('p');
  p.textContent = text;
  if (id) p.id = id;
  return p;
}

function show_conclusion(json) {
  const box = $('conclusion');
  box.replaceChildren();
  const e = json.explanation;
  if (!e) return;
  const named = (r) => t('row_named', r, json.schemes[r - 1].names.join(','));
  if (json.verdict === 'lossless' && e.complete_row) {
    const lead = e.steps.length === 0 ? t('complete_at_start', named(e.complete_row))
                                      : t('complete_now', named(e.complete_row));
    box.append(paragraph(lead, 'complete-row'), paragraph(t('so_lossless')));
  } else if (json.verdict === 'lossy' && e.counterexample) {
    box.append(paragraph(t('counterexample_lead')), ...counterexample(json, e.counterexample));
  }
}

// The counterexample's table and what it says: the whole final tableau, or
// for a large one (worker.js) the rows and columns with a changed cell, the
// other cells as built.
function counterexample(json, c) {
  let rows, columns, note = null;
  if (c.cells) {
    columns = json.attributes.map((_, j) => j + 1);
    rows = c.cells.map((cells, k) => ({row: k + 1, names: json.schemes[k].names, cells}));
  } else {
    const changed = new Map(c.changed.map((x) => [`${x.row},${x.column}`, x.symbol]));
    const start = start_symbols(json);
    columns = pick_shown(c.columns, shown_columns, c.shown_columns, []);
    rows = pick_shown(c.rows, shown_rows, c.shown_rows, []).map((r) => {
      const cells = [];
      for (const j of columns) cells[j - 1] = changed.get(`${r},${j}`) || start(r, j);
      return {row: r, names: json.schemes[r - 1].names, cells};
    });
    note = c.changed_rows === 0
        ? t('counterexample_as_built', c.rows, c.columns)
        : t('counterexample_cut', c.rows, c.columns, c.changed_rows, c.changed_columns,
            rows.length, columns.length);
  }
  const table = document.createElement('table');
  table.id = 'counterexample';
  render_tableau(table, {
    attributes: json.attributes, rows, columns, changed: new Set(), agree: new Set(),
    complete: null,
  }, 'r');
  const frame = document.createElement('div');
  frame.className = 'table-frame';
  frame.append(table);
  scroll_by_keyboard(frame);
  const a_row = json.attributes.map((_, j) => `a${j + 1}`).join(' ');
  const a_text = json.attributes.length <= shown_columns
      ? t('a_row', a_row) : t('a_row_long', json.attributes.length);
  const parts = [frame];
  if (note) parts.push(paragraph(note, 'counterexample-note'));
  parts.push(paragraph(t('counterexample_join', a_text)));
  return parts;
}

function copy_table(text) {
  $('copied').value = text;
  $('copied-box').hidden = false;
  if (navigator.clipboard) navigator.clipboard.writeText(text).catch(() => {});
}

function show_language(lang) {
  set_language(lang);
  try {
    localStorage.setItem('lossless-language', lang);
  } catch (e) {
    // A page from the disk may have no storage; the choice then lasts until it closes.
  }
  $('lang-en').setAttribute('aria-pressed', lang === 'en');
  $('lang-hu').setAttribute('aria-pressed', lang === 'hu');
  $('footer').textContent = t('footer', $('footer').dataset.version);
  show_busy(busy);
  const menu = $('examples');
  const chosen = menu.value;
  menu.replaceChildren(new Option(t('choose_example'), ''),
                       ...worked_examples.map((x) => new Option(x[lang], x.id)));
  menu.value = chosen;
  show_answer();
}

scroll_by_keyboard($('tableau').parentElement);
$('examples').addEventListener('change', () => {
  const example = worked_examples.find((x) => x.id === $('examples').value);
  if (example) editor.set_text(example.text, `${example.id}.txt`);
});
$('full-chase').addEventListener('change', decide);
$('stop').addEventListener('click', () => {
  runner.stop();
  $('verdict').className = 'none';
  $('verdict').textContent = t('stopped');
});
$('download').addEventListener('click', () => {
  if (!answer || !answer.data.result) return;
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([answer.data.result], {type: 'application/octet-stream'}));
  link.download = 'output.txt';
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 1000);
});
$('share').addEventListener('click', () => {
  history.replaceState(null, '', `#p=${bytes_to_fragment(editor.bytes())}`);
  if (navigator.clipboard) navigator.clipboard.writeText(location.href).catch(() => {});
  $('share-done').textContent = t('share_done');
});
$('copy-markdown').addEventListener('click', () => copy_table(tableau_markdown(view)));
$('copy-latex').addEventListener('click', () => copy_table(tableau_latex(view)));
$('lang-en').addEventListener('click', () => show_language('en'));
$('lang-hu').addEventListener('click', () => show_language('hu'));
window.addEventListener('hashchange', () => {
  const bytes = problem_in_link();
  if (bytes) editor.set_bytes(bytes);
});

let stored = null;
try {
  stored = localStorage.getItem('lossless-language');
} catch (e) {
  stored = null;
}
show_language(stored === 'en' || stored === 'hu' ? stored : browser_language());
const linked = problem_in_link();
if (linked) {
  editor.set_bytes(linked);
} else {
  $('examples').value = worked_examples[0].id;
  editor.set_text(worked_examples[0].text, `${worked_examples[0].id}.txt`);
}
