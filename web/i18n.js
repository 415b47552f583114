// The page's texts in English and Hungarian, and the choice between them.
// An element with data-text="key" shows texts[lang][key]; data-label="key"
// gives it that aria-label, data-title="key" that title. A text that is a
// function is given the values it names. The words of the explanation are
// the console tool's (its --explain), so that the two read alike.

const texts = {
  en: {
    title: 'lossless: is the decomposition lossless?',
    tagline: 'The tableau test (the chase), in your browser: nothing leaves this page.',
    language: 'Language',
    problem: 'Problem',
    editor_label: 'The problem: one scheme per line, an empty line, one dependency per line',
    examples: 'Worked examples',
    choose_example: 'Choose an example…',
    open_file: 'Open a file…',
    drop_hint: 'or drop a problem file on the editor',
    shown_in_part:
        'This problem is large: only its start is shown, and it can be edited once the whole ' +
        'text is shown. The verdict is for the whole problem.',
    show_whole: 'Show the whole text',
    share: 'Copy the share link',
    share_done: 'The link to this problem is copied, and in the address bar.',
    download: 'Download the result file',
    working: 'Working…',
    stop: 'Stop',
    stopped: 'Stopped. Change the problem to decide again.',
    verdict: 'Verdict',
    lossless: 'lossless',
    lossy: 'not lossless',
    no_verdict: 'no verdict',
    result_file_says: (t) => `The result file says: ${t}`,
    decided_in: (ms) => `decided in ${ms} ms`,
    messages: 'Warnings and errors',
    no_messages: 'None.',
    warning: 'warning',
    error: 'error',
    line_n: (n) => `line ${n}`,
    go_to_line: (n) => `Go to line ${n} in the editor`,
    out_of_memory: 'The page ran out of memory for this problem.',
    crashed: (why) => `The module stopped: ${why}`,
    tableau: 'Tableau',
    tableau_start: 'The tableau as built, a row per scheme.',
    tableau_at: (k, n) => `The tableau after step ${k} of ${n}.`,
    tableau_too_big: (r, k) =>
        `The tableau has ${r} rows and ${k} columns, more than the page shows; ` +
        'shown are the rows and columns the steps touch, those of the chosen step always.',
    rows_left_out: (n) => `${n} rows left out.`,
    columns_left_out: (n) => `${n} columns left out.`,
    scheme: 'scheme',
    changed: 'changed',
    agrees: 'one of the two agreeing rows',
    complete_row: 'distinguished symbols only',
    copy_markdown: 'Copy as Markdown',
    copy_latex: 'Copy as LaTeX',
    copied: 'Copied. The text is also below:',
    copied_text: 'The copied table',
    steps: 'Steps',
    steps_explanation: 'The steps the verdict needs, in the order of the chase.',
    steps_lossy: 'The steps of the chase, in its order.',
    steps_trace: 'Every change of the full chase, in its order.',
    steps_meaning:
        'Each applies a dependency to two rows that agree on its left side and makes them ' +
        'agree in a column of its right side: the old symbol becomes the new one in every ' +
        'cell of that column that holds it.',
    full_chase: 'Show the full chase',
    start: 'The tableau as built',
    previous: 'Previous',
    next: 'Next',
    no_steps: 'No step: no dependency changes a symbol.',
    no_explanation: 'This build of the tool gives no steps.',
    steps_left_out: (n) => `… and ${n} more steps, left out here.`,
    step_text: (s) =>
        `pass ${s.pass}, ${s.dep}: rows ${s.r} and ${s.s} agree on ${s.lhs}; row ${s.r}, ` +
        `column ${s.col}: ${s.old} becomes ${s.new}` + (s.also ? ` (also in ${s.also})` : ''),
    rows_list: (rows) =>
        (rows.length === 1 ? 'row ' : 'rows ') + join_words(rows.map(String), ' and '),
    row_named: (r, names) => `row ${r} (${names})`,
    complete_at_start: (row) => `${capital(row)} holds distinguished symbols only from the start.`,
    complete_now: (row) => `${capital(row)} now holds distinguished symbols only.`,
    so_lossless: 'So the decomposition is lossless.',
    counterexample_lead:
        'Once the chase has ended no row holds distinguished symbols only. Read as a relation ' +
        'r, a tuple per row, the final tableau satisfies every dependency:',
    counterexample_join: (row) =>
        `The projections of r onto the schemes join back to a relation that holds ${row}, ` +
        'which r lacks. So the decomposition is not lossless.',
    a_row: (symbols) => (symbols ? `the row ${symbols}` : 'the empty row'),
    a_row_long: (n) => `the row a1 … a${n}`,
    counterexample_cut: (r, k, nr, nc, sr, sc) =>
        `r has ${r} rows and ${k} columns, more than the page shows: shown are ${sr} rows and ` +
        `${sc} columns, from the ${nr} rows and ${nc} columns where the chase changed a symbol.`,
    counterexample_as_built: (r, k) =>
        `r has ${r} rows and ${k} columns, more than the page shows. The chase changed no ` +
        'symbol: r is the tableau as built, whose first rows and columns are shown.',
    legend:
        'Marked: the two rows that agree (▸) and the cells the step changed (bold, ' +
        'outlined); a* the complete row.',
    scroll_sideways:
        'The table is wider than its frame: scroll it sideways to see every column (once it ' +
        'has the focus, with the arrow keys too).',
    footer: (v) => `lossless ${v}: the tool's own C++ core, compiled to WebAssembly.`,
  },
  hu: {
    title: 'lossless: veszteségmentes-e a felbontás?',
    tagline: 'A táblás módszer (chase) a böngészőben: semmi sem hagyja el ezt az oldalt.',
    language: 'Nyelv',
    problem: 'Feladat',
    editor_label:
        'A feladat: soronként egy séma, egy üres sor, majd soronként egy függőség',
    examples: 'Kidolgozott példák',
    choose_example: 'Válasszon példát…',
    open_file: 'Fájl megnyitása…',
    drop_hint: 'vagy húzzon egy feladatfájlt a szerkesztőre',
    shown_in_part:
        'A feladat nagy: csak az eleje látható, és a teljes szöveg megjelenítése után ' +
        'szerkeszthető. A döntés a teljes feladatra szól.',
    show_whole: 'A teljes szöveg megjelenítése',
    share: 'A megosztható hivatkozás másolása',
    share_done: 'A feladat hivatkozása a vágólapon és a címsorban van.',
    download: 'Az eredményfájl letöltése',
    working: 'Dolgozom…',
    stop: 'Leállítás',
    stopped: 'Leállítva. A feladat módosítása után újra dönt.',
    verdict: 'Döntés',
    lossless: 'veszteségmentes',
    lossy: 'nem veszteségmentes',
    no_verdict: 'nincs döntés',
    result_file_says: (t) => `Az eredményfájlban: ${t}`,
    decided_in: (ms) => `${ms} ms alatt`,
    messages: 'Figyelmeztetések és hibák',
    no_messages: 'Nincs.',
    warning: 'figyelmeztetés',
    error: 'hiba',
    line_n: (n) => `${n}. sor`,
    go_to_line: (n) => `Ugrás a szerkesztő ${n}. sorára`,
    out_of_memory: 'Ehhez a feladathoz elfogyott az oldal memóriája.',
    crashed: (why) => `A modul leállt: ${why}`,
    tableau: 'Tábla',
    tableau_start: 'A kiinduló tábla, sémánként egy sor.',
    tableau_at: (k, n) => `A tábla a(z) ${k}. lépés után (összesen ${n}).`,
    tableau_too_big: (r, k) =>
        `A táblának ${r} sora és ${k} oszlopa van, több, mint amit az oldal mutat; ` +
        'a lépések által érintett sorok és oszlopok láthatók, a kiválasztott lépéséi mindig.',
    rows_left_out: (n) => `${n} sor kihagyva.`,
    columns_left_out: (n) => `${n} oszlop kihagyva.`,
    scheme: 'séma',
    changed: 'megváltozott',
    agrees: 'a két megegyező sor egyike',
    complete_row: 'csak megkülönböztetett szimbólumok',
    copy_markdown: 'Másolás Markdownként',
    copy_latex: 'Másolás LaTeX-ként',
    copied: 'Másolva. A szöveg alább is olvasható:',
    copied_text: 'A másolt tábla',
    steps: 'Lépések',
    steps_explanation: 'A döntéshez szükséges lépések, az eljárás sorrendjében.',
    steps_lossy: 'Az eljárás lépései, sorrendben.',
    steps_trace: 'A teljes eljárás minden változása, sorrendben.',
    steps_meaning:
        'Mindegyik egy függőséget alkalmaz két olyan sorra, amelyek a bal oldalán megegyeznek, ' +
        'és a jobb oldal egy oszlopában is egyezővé teszi őket: a régi szimbólum helyére az új ' +
        'kerül az oszlop minden cellájában, amely a régit tartalmazza.',
    full_chase: 'A teljes eljárás mutatása',
    start: 'A kiinduló tábla',
    previous: 'Előző',
    next: 'Következő',
    no_steps: 'Nincs lépés: egyetlen függőség sem változtat meg szimbólumot.',
    no_explanation: 'Az eszköz e változata nem ad lépéseket.',
    steps_left_out: (n) => `… és még ${n} lépés, amelyet itt kihagytunk.`,
    step_text: (s) =>
        `${s.pass}. menet, ${s.dep}: ${s.r}. és ${s.s}. sor megegyezik a bal oldalon ` +
        `(${s.lhs}); ${s.r}. sor, ${s.col} oszlop: ${s.old} helyére ${s.new} kerül` +
        (s.also ? ` (még: ${s.also})` : ''),
    rows_list: (rows) => join_words(rows.map((r) => `${r}.`), ' és ') + ' sor',
    row_named: (r, names) => `${r}. sor (${names})`,
    complete_at_start: (row) =>
        `Ebben a sorban kezdettől fogva csak megkülönböztetett szimbólumok állnak: ${row}.`,
    complete_now: (row) =>
        `Az alábbi sor most már csak megkülönböztetett szimbólumokat tartalmaz: ${row}.`,
    so_lossless: 'A felbontás tehát veszteségmentes.',
    counterexample_lead:
        'Az eljárás végén egyetlen sor sem tartalmaz csak megkülönböztetett szimbólumokat. ' +
        'Relációként olvasva (r, soronként egy rekord) a végső tábla minden függőséget kielégít:',
    counterexample_join: (row) =>
        `Az r sémákra vett vetületeinek összekapcsolása tartalmazza ${row}, amely r-ben nincs ` +
        'meg. A felbontás tehát nem veszteségmentes.',
    a_row: (symbols) => (symbols ? `az ${symbols} sort` : 'az üres sort'),
    a_row_long: (n) => `az a1 … a${n} sort`,
    counterexample_cut: (r, k, nr, nc, sr, sc) =>
        `Az r-nek ${r} sora és ${k} oszlopa van, több, mint amit az oldal mutat: ${sr} sor és ` +
        `${sc} oszlop látható abból a(z) ${nr} sorból és ${nc} oszlopból, ahol az eljárás ` +
        'szimbólumot változtatott.',
    counterexample_as_built: (r, k) =>
        `Az r-nek ${r} sora és ${k} oszlopa van, több, mint amit az oldal mutat. Az eljárás ` +
        'egyetlen szimbólumot sem változtatott: r a kiinduló tábla, amelynek első sorai és ' +
        'oszlopai láthatók.',
    legend:
        'Jelölve: a két megegyező sor (▸) és a lépés által megváltoztatott cellák (félkövér, ' +
        'keretes); a* a csupa megkülönböztetett szimbólumból álló sor.',
    scroll_sideways:
        'A tábla szélesebb a keretnél: minden oszlopa oldalra görgetve látható (ha a táblán ' +
        'áll a fókusz, a nyílbillentyűkkel is).',
    footer: (v) => `lossless ${v}: az eszköz saját C++ magja WebAssemblyre fordítva.`,
  },
};

// "a, b and c" with `last` before the last item.
function join_words(items, last) {
  if (items.length <= 1) return items.join('');
  return items.slice(0, -1).join(', ') + last + items[items.length - 1];
}

function capital(text) { return text.charAt(0).toUpperCase() + text.slice(1); }

// The language of the browser: Hungarian when its first choice is, English
// otherwise.
function browser_language() {
  const first = (navigator.languages && navigator.languages[0]) || navigator.language || 'en';
  return first.toLowerCase().startsWith('hu') ? 'hu' : 'en';
}

let current_language = 'en';

// The text `key` in the current language, given `values` if it takes any.
function t(key, ...values) {
  const text = texts[current_language][key];
  return typeof text === 'function' ? text(...values) : text;
}

// Shows every element's text in `lang`.
function set_language(lang) {
  current_language = lang;
  document.documentElement.lang = lang;
  document.title = t('title');
  for (const e of document.querySelectorAll('[data-text]')) e.textContent = t(e.dataset.text);
  for (const e of document.querySelectorAll('[data-label]'))
    e.setAttribute('aria-label', t(e.dataset.label));
  for (const e of document.querySelectorAll('[data-title]')) e.title = t(e.dataset.title);
}
