// The page's entry into the tool: a run on the bytes of an input file, as the
// console tool makes it, with its JSON object and its result file's bytes
// handed back instead of written. The page calls it from its worker
// (worker.js) through the C functions below, which emscripten exports.
//
//   lossless_run *r = lossless_decide(bytes, size, "input2k.txt", 0);
//   ... lossless_json(r), lossless_json_size(r), lossless_result(r), ...
//   lossless_free(r);

#include <cstddef>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "decomposition.h"
#include "explain.h"
#include "failure.h"
#include "input_checks.h"
#include "json_output.h"
#include "text_fields.h"

namespace {

// What the caller asks for, as bits of lossless_decide's `flags`.
enum run_flags : int {
  flag_trace = 1,  // every identification of the full chase, in the JSON
};

}  // namespace

// The outcome of one run: the JSON object, and the result file's bytes when a
// verdict was reached (empty otherwise).
struct lossless_run {
  std::string json;
  std::string result;
  bool decided = false;
};

namespace {

// The run of the console tool on `input`, from its bytes to its verdict,
// without the files: the same failures, in the same order, and the same
// object that --json writes.
void decide(lossless_run& r, std::string_view input, std::string_view name, int flags) {
  std::ostringstream out;
  std::optional<decomposition> c;
  auto fail = [&](failure f) {
    f.file = std::string(name);
    print_json_failure(out, name, c ? &*c : nullptr, f);
  };
  try {
    if (is_utf16(input)) {
      failure f;
      f.lead = "the input is UTF-16; save it as UTF-8 or ANSI";
      fail(f);
    } else {
      const std::vector<std::string_view> lines = text_lines(input);
      c.emplace(lines);
      if (auto f = c->build_table()) {
        fail(*f);
      } else {
        const explanation e = explain(*c);
        print_json(out, name, *c, e, (flags & flag_trace) != 0);
        r.result = result_text(lines, c->is_lossless());
        r.decided = true;
      }
    }
  } catch (const std::bad_alloc&) {
    r.result.clear();
    r.decided = false;
    out.str({});
    failure f;
    f.lead = c ? "not enough memory for a tableau of " + std::to_string(c->schemes.size()) +
                     " rows and " + std::to_string(c->attributes.size()) + " columns"
               : "not enough memory to read the problem";
    fail(f);
  }
  r.json = out.str();
}

}  // namespace

extern "C" {

// Decides the problem in the `size` bytes at `bytes`, an input file named
// `name` (a NUL-terminated string, for the messages). Returns the outcome,
// which the caller frees with lossless_free, or null when there is not even
// memory for that.
lossless_run* lossless_decide(const char* bytes, std::size_t size, const char* name, int flags) {
  lossless_run* r = new (std::nothrow) lossless_run;
  if (!r) return nullptr;
  try {
    decide(*r, std::string_view(bytes, size), name, flags);
  } catch (const std::bad_alloc&) {
    delete r;
    return nullptr;
  }
  return r;
}

// The JSON object of the run, one line ended by CR LF, UTF-8.
const char* lossless_json(const lossless_run* r) { return r->json.data(); }
std::size_t lossless_json_size(const lossless_run* r) { return r->json.size(); }

// The result file's bytes; none when the run failed.
const char* lossless_result(const lossless_run* r) { return r->result.data(); }
std::size_t lossless_result_size(const lossless_run* r) { return r->result.size(); }

void lossless_free(lossless_run* r) { delete r; }

}  // extern "C"
