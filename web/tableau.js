// The tableau view: a table with the attributes as column heads and each
// row labelled with its number and scheme, the marked cells and rows of a
// step, and the same table as Markdown or LaTeX.
//
// A view is {attributes, rows, columns, changed, agree, complete}: `rows`
// the rows shown, each {row, names, cells} (row from 1, cells by column),
// `columns` the columns shown (from 1), `changed` a Set of "row,column" keys,
// `agree` a Set of rows, `complete` a row or null.

function row_label(r) { return `${r.row} (${r.names.join(',')})`; }

function render_tableau(table, view, caption) {
  table.replaceChildren();
  const cap = table.createCaption();
  cap.id = `${table.id}-caption`;
  cap.textContent = caption;
  const head = table.createTHead().insertRow();
  const corner = document.createElement('th');
  corner.textContent = t('scheme');
  corner.scope = 'col';
  head.append(corner);
  for (const j of view.columns) {
    const th = document.createElement('th');
    th.scope = 'col';
    th.textContent = view.attributes[j - 1];
    head.append(th);
  }
  const body = table.createTBody();
  for (const r of view.rows) {
    const tr = body.insertRow();
    tr.dataset.row = r.row;
    const th = document.createElement('th');
    th.scope = 'row';
    th.textContent = row_label(r);
    if (view.agree.has(r.row)) {
      tr.classList.add('agree');
      th.append(hidden_note(t('agrees')));
    }
    if (view.complete === r.row) {
      tr.classList.add('complete');
      th.append(hidden_note(t('complete_row')));
    }
    tr.append(th);
    for (const j of view.columns) {
      const td = tr.insertCell();
      td.textContent = r.cells[j - 1];
      if (view.changed.has(`${r.row},${j}`)) {
        td.classList.add('changed');
        td.append(hidden_note(t('changed')));
      }
    }
  }
}

// Lets the keyboard scroll `frame`, which holds a table: while the table is
// wider than the frame, the frame takes the focus (and the arrow keys then
// scroll it), is a region named by the table's caption, and shows at its
// left edge, whatever the scrolling, a line that says so.
function scroll_by_keyboard(frame) {
  let hint = null;
  const check = () => {
    const table = frame.querySelector('table');
    const wider = table !== null && frame.scrollWidth > frame.clientWidth;
    if (wider && hint === null) {
      hint = document.createElement('p');
      hint.id = `${table.id}-scroll-hint`;
      hint.className = 'hint scroll-hint';
      hint.dataset.text = 'scroll_sideways';
      hint.textContent = t('scroll_sideways');
      frame.prepend(hint);
    }
    if (hint !== null) hint.hidden = !wider;
    if (wider) {
      frame.tabIndex = 0;
      frame.setAttribute('role', 'region');
      frame.setAttribute('aria-labelledby', `${table.id}-caption`);
      frame.setAttribute('aria-describedby', hint.id);
    } else {
      frame.removeAttribute('tabindex');
      frame.removeAttribute('role');
      frame.removeAttribute('aria-labelledby');
      frame.removeAttribute('aria-describedby');
    }
  };
  const watch = new ResizeObserver(check);
  watch.observe(frame);
  const table = frame.querySelector('table');
  if (table) watch.observe(table);
}

// Text for screen readers alone.
function hidden_note(text) {
  const span = document.createElement('span');
  span.className = 'hidden-note';
  span.textContent = ` (${text})`;
  return span;
}

// A Markdown table cell shows `text` as typed: \ | * _ ` and the < of an HTML
// tag escaped.
function markdown_escaped(text) { return text.replace(/[\\|*_`<]/g, (c) => '\\' + c); }

function tableau_markdown(view) {
  const lines = [];
  const heads = view.columns.map((j) => markdown_escaped(view.attributes[j - 1]));
  lines.push(`| ${t('scheme')} | ${heads.join(' | ')} |`);
  lines.push(`|${' --- |'.repeat(heads.length + 1)}`);
  for (const r of view.rows) {
    const cells = view.columns.map((j) => {
      const x = r.cells[j - 1];
      return view.changed.has(`${r.row},${j}`) ? `**${x}**` : x;
    });
    lines.push(`| ${markdown_escaped(row_label(r))} | ${cells.join(' | ')} |`);
  }
  return lines.join('\n') + '\n';
}

const latex_specials = {
  '\\': '\\textbackslash{}', '{': '\\{', '}': '\\}', '$': '\\$', '&': '\\&', '#': '\\#',
  '^': '\\textasciicircum{}', '_': '\\_', '%': '\\%', '~': '\\textasciitilde{}',
  '|': '\\textbar{}', '<': '\\textless{}', '>': '\\textgreater{}',
};

function latex_escaped(text) { return text.replace(/[\\{}$&#^_%~|<>]/g, (c) => latex_specials[c]); }

// "a3" as $a_{3}$, "b21" as $b_{21}$; bold where the step changed it.
function latex_symbol(x, bold) {
  const symbol = `${x[0]}_{${x.slice(1)}}`;
  return bold ? `$\\mathbf{${symbol}}$` : `$${symbol}$`;
}

function tableau_latex(view) {
  const lines = [`\\begin{tabular}{l|${'c'.repeat(view.columns.length)}}`];
  const heads = view.columns.map((j) => latex_escaped(view.attributes[j - 1]));
  lines.push(`${latex_escaped(t('scheme'))} & ${heads.join(' & ')} \\\\ \\hline`);
  for (const r of view.rows) {
    const cells = view.columns.map(
        (j) => latex_symbol(r.cells[j - 1], view.changed.has(`${r.row},${j}`)));
    lines.push(`${latex_escaped(row_label(r))} & ${cells.join(' & ')} \\\\`);
  }
  lines.push('\\end{tabular}');
  return lines.join('\n') + '\n';
}
