// Runs the module in a worker, off the page's thread. The worker's script,
// the module and worker.js, is the text of the page's element
// #worker-source, started from a Blob: a page opened from the disk may not
// start a worker from a file. A run that is stopped ends its worker, and
// the next run starts a new one.

// on_done(answer) with the worker's answer (worker.js) to the latest run,
// cut to `shown`, the page's limits (steps.js); on_busy(true) when a run has
// taken a moment, on_busy(false) when it ends.
function make_runner(shown, on_done, on_busy) {
  const source = document.getElementById('worker-source').textContent;
  const url = URL.createObjectURL(new Blob([source], {type: 'text/javascript'}));
  let worker = null, latest = 0, busy_timer = null;

  function settle() {
    clearTimeout(busy_timer);
    busy_timer = null;
    on_busy(false);
  }

  function start() {
    worker = new Worker(url);
    worker.onmessage = (event) => {
      if (event.data.id !== latest) return;
      settle();
      on_done(event.data);
    };
    worker.onerror = (event) => {
      event.preventDefault();
      settle();
      on_done({id: latest, crash: event.message || 'error'});
      worker.terminate();
      worker = null;
    };
  }

  return {
    // Decides `bytes`, the input file `name`; an earlier run's answer is
    // dropped.
    run(bytes, name, flags) {
      if (!worker) start();
      latest += 1;
      clearTimeout(busy_timer);
      busy_timer = setTimeout(() => on_busy(true), 150);
      worker.postMessage({id: latest, bytes, name, flags, shown});
    },
    // Ends the run under way, if any.
    stop() {
      if (worker) worker.terminate();
      worker = null;
      latest += 1;
      settle();
    },
  };
}
