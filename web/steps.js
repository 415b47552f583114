// The steps view: the explanation's steps, or the full chase's changes, as a
// list to choose from, and the tableau at the step chosen, replayed from the
// tableau as built with the symbols the JSON gives (json_output.h). Step 0
// is the tableau as built; step k has the first k steps applied.

// At most this many cells are shown; a larger tableau shows the rows and
// columns that its steps touch, those of the step chosen first, at most
// shown_rows and shown_columns of them and at least the first few. At most
// shown_steps steps are listed (worker.js leaves out the rest).
const shown_cells = 4000, shown_rows = 100, shown_columns = 40, shown_steps = 1000;
const page_limits = {cells: shown_cells, rows: shown_rows, columns: shown_columns, steps: shown_steps};
const fewest_shown = 8;

// The symbols of the tableau as built: start(i, j) for row i, column j (both
// from 1).
function start_symbols(json) {
  const cells = json.tableau.cells;
  if (cells) return (i, j) => cells[i - 1][j - 1];
  const held = new Map();
  return (i, j) => {
    if (!held.has(i)) held.set(i, new Set(json.schemes[i - 1].columns));
    return held.get(i).has(j) ? `a${j}` : `b${i}${j}`;
  };
}

// Of 1..count, the numbers in `first` (at most `most` of them), then those
// in `then` up to `most`, then the smallest others up to fewest_shown; in
// order.
function pick_shown(count, most, first, then) {
  const chosen = new Set();
  for (const list of [first, then])
    for (const x of list) {
      if (chosen.size >= most) break;
      chosen.add(x);
    }
  for (let x = 1; x <= count && chosen.size < Math.min(count, fewest_shown); ++x) chosen.add(x);
  return [...chosen].sort((a, b) => a - b);
}

// The story of `json` in `mode`, 'explanation' or 'trace': its steps, each
// {text, changes: [[row, column, symbol]...], agree: [rows]}, view(k), and
// whether the tableau is too large to show whole (`cut`).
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
  const cut = rows * columns > shown_cells;
  const touched_rows = new Set(), touched_columns = new Set();
  if (complete) touched_rows.add(complete);
  for (const s of steps) {
    for (const r of s.agree) touched_rows.add(r);
    for (const [r, j] of s.changes) {
      touched_rows.add(r);
      touched_columns.add(j);
    }
  }
  const by_number = (set) => [...set].sort((a, b) => a - b);
  const all_rows = by_number(touched_rows), all_columns = by_number(touched_columns);
  const start = start_symbols(json);
  const names = (i) => json.schemes[i - 1].names;

  // The rows and columns shown at step k: all of them, or those touched,
  // the step's own first.
  function shown_at(k) {
    if (!cut) {
      const count = (n) => Array.from({length: n}, (_, x) => x + 1);
      return [count(rows), count(columns)];
    }
    const s = k > 0 ? steps[k - 1] : null;
    const own_rows = s ? [...s.agree, ...s.changes.map(([r]) => r)] : [];
    const own_columns = s ? s.changes.map(([, j]) => j) : [];
    return [pick_shown(rows, shown_rows, own_rows, all_rows),
            pick_shown(columns, shown_columns, own_columns, all_columns)];
  }

  function view(k) {
    const now = new Map();
    for (const s of steps.slice(0, k))
      for (const [r, j, symbol] of s.changes) now.set(`${r},${j}`, symbol);
    const changed = new Set(), agree = new Set();
    if (k > 0) {
      for (const [r, j] of steps[k - 1].changes) changed.add(`${r},${j}`);
      for (const r of steps[k - 1].agree) agree.add(r);
    }
    const [shown_r, shown_c] = shown_at(k);
    const view_rows = shown_r.map((i) => {
      const cells = [];
      for (const j of shown_c) cells[j - 1] = now.get(`${i},${j}`) || start(i, j);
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

// Marks `button` as having nothing to do, or not. It keeps the focus and
// its place in the tab order, so that pressing Previous until the first
// step does not drop the focus a keyboard user had on it.
function set_off(button, off) {
  if (off) button.setAttribute('aria-disabled', 'true');
  else button.removeAttribute('aria-disabled');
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
    set_off(previous, chosen === 0);
    set_off(next, chosen === count - 1);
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
      const had_focus = list.contains(document.activeElement);
      count = texts.length;
      list.replaceChildren(...texts.map((text, n) => {
        const item = document.createElement('li');
        item.role = 'option';
        item.id = `step-${n}`;
        item.dataset.step = n;
        item.textContent = text;
        return item;
      }));
      set_off(previous, count < 2);
      set_off(next, count < 2);
      choose(k, had_focus, false);
    },
    chosen: () => chosen,
  };
}
