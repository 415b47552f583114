// The steps view: the explanation's steps, or the full chase's changes, as a
// list to choose from, and the tableau at the step chosen, replayed from the
// tableau as built with the symbols the JSON gives (json_output.h). Step 0
// is the tableau as built; step k has the first k steps applied.

// At most this many cells are shown; a larger tableau shows the rows and
// columns its steps touch, at most shown_rows and shown_columns of them.
const shown_cells = 4000, shown_rows = 200, shown_columns = 60;

// Symbol of row i, column j (both from 1) in the tableau as built.
function start_symbol(json, i, j) {
  const cells = json.tableau.cells;
  if (cells) return cells[i - 1][j - 1];
  return json.schemes[i - 1].columns.includes(j) ? `a${j}` : `b${i}${j}`;
}

// The story of `json` in `mode`, 'explanation' or 'trace': its steps, each
// {text, changes: [[row, column, symbol]...], agree: [rows]}, and view(k).
function chase_story(json, mode) {
  const deps = json.dependencies;
  const dep_text = (d) => `${d.lhs.join(',')}->${d.rhs.join(',')}`;
  const steps = [];
  // The trace's identifications have the shape of the explanation's steps.
  const source = mode === 'trace' ? json.trace || []
                                  : json.explanation ? json.explanation.steps : [];
  for (const s of source) {
    const d = deps[s.dependency - 1];
    const [r, other] = s.rows;
    const also = s.also || [];
    steps.push({
      text: t('step_text', {
        pass: s.pass, dep: dep_text(d), r, s: other, lhs: d.lhs.join(','),
        col: json.attributes[s.column - 1], old: s.old, new: s.new,
        also: also.length > 0 ? t('rows_list', also) : '',
      }),
      changes: [r, ...also].map((row) => [row, s.column, s.new]),
      agree: [r, other],
    });
  }

  const rows = json.tableau.rows, columns = json.tableau.columns;
  const complete = json.explanation ? json.explanation.complete_row : null;
  let shown_r = [], shown_c = [];
  const cut = rows * columns > shown_cells;
  if (!cut) {
    for (let i = 1; i <= rows; ++i) shown_r.push(i);
    for (let j = 1; j <= columns; ++j) shown_c.push(j);
  } else {
    const rs = new Set(), cs = new Set();
    if (complete) rs.add(complete);
    for (const s of steps) {
      for (const r of s.agree) rs.add(r);
      for (const [r, j] of s.changes) {
        rs.add(r);
        cs.add(j);
      }
    }
    shown_r = [...rs].sort((a, b) => a - b).slice(0, shown_rows);
    shown_c = [...cs].sort((a, b) => a - b);
    for (let j = 1; shown_c.length < Math.min(columns, 8) && j <= columns; ++j)
      if (!cs.has(j)) shown_c.push(j);
    shown_c = shown_c.sort((a, b) => a - b).slice(0, shown_columns);
  }
  const names = (i) => json.schemes[i - 1].names;

  function view(k) {
    const now = new Map();
    for (const s of steps.slice(0, k))
      for (const [r, j, symbol] of s.changes) now.set(`${r},${j}`, symbol);
    const changed = new Set(), agree = new Set();
    if (k > 0) {
      for (const [r, j] of steps[k - 1].changes) changed.add(`${r},${j}`);
      for (const r of steps[k - 1].agree) agree.add(r);
    }
    const view_rows = shown_r.map((i) => {
      const cells = [];
      for (const j of shown_c) cells[j - 1] = now.get(`${i},${j}`) || start_symbol(json, i, j);
      return {row: i, names: names(i), cells};
    });
    const whole = view_rows.find((r) => r.row === complete);
    const all_a = whole && shown_c.length === columns && shown_c.every((j) => whole.cells[j - 1][0] === 'a');
    return {
      attributes: json.attributes, rows: view_rows, columns: shown_c, changed, agree,
      complete: all_a ? complete : null,
      rows_out: rows - shown_r.length, columns_out: columns - shown_c.length,
    };
  }
  return {steps, view, cut};
}

// The list of steps: parts {list, previous, next}; on_select(k) when step k
// is chosen by a click, the arrow keys, Home and End, or the buttons.
function make_step_list(parts, on_select) {
  const {list, previous, next} = parts;
  let count = 0, chosen = 0;

  // Chooses step k, focusing it if `focus`, and scrolls it into view unless
  // the list was only drawn anew.
  function choose(k, focus, scroll = true) {
    if (count === 0) return;
    chosen = Math.max(0, Math.min(count - 1, k));
    list.querySelectorAll('[role=option]').forEach((item, n) => {
      item.setAttribute('aria-selected', n === chosen ? 'true' : 'false');
      item.tabIndex = n === chosen ? 0 : -1;
      if (n === chosen) {
        if (focus) item.focus();
        if (scroll) item.scrollIntoView({block: 'nearest'});
      }
    });
    previous.disabled = chosen === 0;
    next.disabled = chosen === count - 1;
    on_select(chosen);
  }

  list.addEventListener('click', (event) => {
    const item = event.target.closest('[role=option]');
    if (item) choose(Number(item.dataset.step), true);
  });
  list.addEventListener('keydown', (event) => {
    const moves = {ArrowDown: 1, ArrowRight: 1, ArrowUp: -1, ArrowLeft: -1};
    if (event.key in moves) choose(chosen + moves[event.key], true);
    else if (event.key === 'Home') choose(0, true);
    else if (event.key === 'End') choose(count - 1, true);
    else return;
    event.preventDefault();
  });
  previous.addEventListener('click', () => choose(chosen - 1, false));
  next.addEventListener('click', () => choose(chosen + 1, false));

  return {
    // Shows `texts`, the first the tableau as built, and chooses `k`.
    show(texts, k = 0) {
      count = texts.length;
      list.replaceChildren(...texts.map((text, n) => {
        const item = document.createElement('li');
        item.role = 'option';
        item.id = `step-${n}`;
        item.dataset.step = n;
        item.textContent = text;
        return item;
      }));
      previous.disabled = next.disabled = count < 2;
      choose(k, false, false);
    },
    chosen: () => chosen,
  };
}
