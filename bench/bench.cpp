// lossless_bench: times the tool's own chase on generated problems.
//
//   lossless_bench [--scale S] [--sizes 1,2,4,8] [--family NAME]... [--seed N] [--runs N]
//   lossless_bench --write FAMILY SCALE FILE
//   lossless_bench --crafted 40000,80000 [--runs N]
//   lossless_bench --write-crafted N FILE
//
// For each family (all of them unless some are named) and each size, given
// as multiples of the family's base size times S, the benchmark reads the
// generated input, builds the tableau, chases it to its fixpoint and prints a
// line: sizes, the time to read the input and build the tableau, the chase
// time, the time of the chase that stops once the verdict is settled, the
// peak memory of the whole case, the passes that changed a symbol, the
// applications carried out, the symbol identifications (merges), the chase
// time per merge, the calls of the global allocation functions during the
// full chase per merge, the peak memory per merge, and the verdict.
// Times are the best of N rounds (--runs, 3 by default) over all sizes in
// turn, repeated only for chases under five seconds. Where the literal chase
// of the tests is expected to finish within a minute it runs too, and the
// line shows its time and whether its tableau and pass count are the tool's;
// any difference makes the exit status 1. --write stores one generated input
// in a file instead.
//
// --crafted times reading inputs of so many names crafted to share one home
// slot under an unkeyed hash (see crafted_names), the best of N rounds, and
// --write-crafted stores one such input. The name table must read them as
// fast as any other names of their size.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iostream>
#include <new>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#if defined(__linux__) || defined(_WIN32)
#include <malloc.h>
#endif
#if !defined(__linux__) && !defined(_WIN32)
#include <sys/resource.h>
#endif

#include "decomposition.h"
#include "freed_memory.h"
#include "generate.h"
#include "literal_chase.h"

namespace {

// The calls of the global allocation functions so far. The benchmark replaces
// all of them (below) to count their calls; it runs on one thread, so the
// count needs no ordering.
std::atomic<std::uint64_t> allocation_calls{0};

// What one call of operator new returns: at least a byte from `get`, which
// gives null where it has no memory; then, as operator new must, the new
// handler runs until there is memory or there is no handler, and then
// std::bad_alloc is thrown.
template <typename Get>
void* counted_allocation(std::size_t size, Get get) {
  allocation_calls.fetch_add(1, std::memory_order_relaxed);
  if (size == 0) size = 1;
  for (;;) {
    if (void* p = get(size)) return p;
    const std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    handler();
  }
}

void* plain_allocation(std::size_t size) {
  return counted_allocation(size, [](std::size_t s) { return std::malloc(s); });
}

// The forms for types aligned beyond the default, as some of the tableau's
// and the chase's are: _aligned_malloc on Windows (MSVC has no
// std::aligned_alloc, and memory from it must go back to _aligned_free),
// std::aligned_alloc elsewhere, whose size must be a multiple of the
// alignment.
void* aligned_allocation(std::size_t size, std::align_val_t alignment) {
  const std::size_t a = static_cast<std::size_t>(alignment);
  return counted_allocation(size, [a](std::size_t s) -> void* {
#if defined(_WIN32)
    return _aligned_malloc(s, a);
#else
    if (s > SIZE_MAX - a) return nullptr;
    return std::aligned_alloc(a, (s + a - 1) / a * a);
#endif
  });
}

void aligned_free(void* p) {
#if defined(_WIN32)
  _aligned_free(p);
#else
  std::free(p);
#endif
}

}  // namespace

void* operator new(std::size_t size) { return plain_allocation(size); }
void* operator new[](std::size_t size) { return plain_allocation(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return plain_allocation(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return plain_allocation(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return aligned_allocation(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return aligned_allocation(size, alignment);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  try {
    return aligned_allocation(size, alignment);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  try {
    return aligned_allocation(size, alignment);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { aligned_free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { aligned_free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { aligned_free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { aligned_free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { aligned_free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  aligned_free(p);
}

namespace {

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point start) {
  return std::chrono::duration<double>(clock_type::now() - start).count();
}

// Starts a new peak of resident memory, where the system allows it (Linux);
// elsewhere the peak is that of the whole run so far.
void reset_peak_memory() {
#if defined(__linux__)
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
  std::ofstream("/proc/self/clear_refs") << "5";
#endif
}

// The peak resident memory since the last reset, in bytes; 0 where it cannot
// be read.
double peak_memory() {
#if defined(__linux__)
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) * 1024.0;
  return 0;
#elif !defined(_WIN32)
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
#if defined(__APPLE__)
  return static_cast<double>(usage.ru_maxrss);
#else
  return static_cast<double>(usage.ru_maxrss) * 1024.0;
#endif
#else
  return 0;
#endif
}

// A rough count of the literal chase's steps: every application clears the
// marks of the dense tableau and compares every pair of rows on the left
// side, looking each name up by a linear scan, and every change scans its
// column. Calibrated to about one step per nanosecond.
double literal_seconds(const decomposition& c, std::size_t passes) {
  const double m = static_cast<double>(c.schemes.size());
  const double k = static_cast<double>(c.attributes.size());
  double per_pass = 0;
  for (const dependency& d : c.deps)
    per_pass += m * k + m * m / 2 * static_cast<double>(d.lhs.size()) * (k / 2 + 1) +
                m * static_cast<double>(d.rhs.size()) * (k / 2 + m);
  const double steps =
      static_cast<double>(passes + 1) * per_pass + static_cast<double>(c.merges()) * m;
  return steps * 1e-9;
}

double dense_bytes(const decomposition& c) {
  return static_cast<double>(c.schemes.size()) * static_cast<double>(c.attributes.size()) *
         static_cast<double>(sizeof(cell));
}

bool same_tableau(const decomposition& c, const literal_outcome& l) {
  for (std::size_t j = 0; j < c.table.cols(); ++j)
    for (std::size_t i = 0; i < c.table.rows(); ++i)
      if (c.table.get(i, j) != l.table[j][i]) return false;
  return true;
}

// The inverse of multiplying by the odd c modulo 2^64: each of Newton's
// steps doubles the low bits that are right, three of them from the start.
std::uint64_t inverse_of(std::uint64_t c) {
  std::uint64_t x = c;
  for (int k = 0; k < 5; ++k) x *= 2 - c * x;
  return x;
}

// A problem of `count` distinct 24-byte names, ten to a scheme line, no
// dependencies, whose names all share one home slot in a table of up to
// 2^20 slots under the unkeyed hash the name table once had: the first
// eight bytes (as head_of reads them) xor the length xor std::hash of the
// other sixteen, mixed by the finalizer of MurmurHash3. That finalizer is a
// bijection, so each name is made backwards from a hash with the low 20
// bits clear; one that the reader would cut short, warn about (a blank in
// front, "->", a "#" that would start a line) or take for the start of a
// byte-order mark, UTF-8's or UTF-16's, is skipped.
std::string crafted_names(std::size_t count) {
  const std::string tail = "-meets-the-rest.";
  const std::uint64_t rest = std::hash<std::string_view>()(tail);
  const std::uint64_t undo1 = inverse_of(0xff51afd7ed558ccdu);
  const std::uint64_t undo2 = inverse_of(0xc4ceb9fe1a85ec53u);
  std::string text;
  text.reserve(count * 25 + 1);
  for (std::uint64_t k = 1, made = 0; made < count; ++k) {
    std::uint64_t h = k << 20;
    h = (h ^ (h >> 33)) * undo2;
    h = (h ^ (h >> 33)) * undo1;
    h ^= h >> 33;
    const std::uint64_t head = h ^ (8 + tail.size()) ^ rest;
    std::string name(8, '\0');
    for (std::size_t b = 0; b < 8; ++b) name[b] = static_cast<char>(head >> (56 - 8 * b));
    if (name.find_first_of(std::string_view(",\n\r\x1a", 4)) != std::string::npos ||
        name.find("->") != std::string::npos || name[0] == ' ' || name[0] == '\t' ||
        name[0] == '#' || name[0] == '\xef' || name[0] == '\xfe' || name[0] == '\xff')
      continue;
    text += name + tail;
    text += ++made % 10 == 0 || made == count ? '\n' : ',';
  }
  return text + "\n";
}

struct options {
  double scale = 1;
  std::vector<double> sizes{1, 2, 4, 8};
  std::vector<family> families;
  std::uint64_t seed = 1;
  std::size_t runs = 3;
  bool write = false;
  family write_family = family::random;
  double write_scale = 1;
  std::string write_file;
  std::vector<std::size_t> crafted;  // --crafted: the name counts to time
  std::size_t write_crafted = 0;     // --write-crafted: the name count to store
  std::string write_crafted_file;
};

[[noreturn]] void usage(const std::string& why) {
  std::cerr << "lossless_bench: " << why << "\n"
            << "usage: lossless_bench [--scale S] [--sizes 1,2,4,8] [--family NAME]... [--seed N]"
               " [--runs N]\n"
            << "       lossless_bench --write FAMILY SCALE FILE\n"
            << "       lossless_bench --crafted N,N... [--runs N]\n"
            << "       lossless_bench --write-crafted N FILE\n"
            << "families:";
  for (family f : all_families()) std::cerr << ' ' << family_name(f);
  std::cerr << '\n';
  std::exit(2);
}

double positive(const std::string& text) {
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || *end != '\0' || !(v > 0))
    usage("not a positive number: '" + text + "'");
  return v;
}

family named(const std::string& text) {
  if (auto f = family_named(text)) return *f;
  usage("no such family: '" + text + "'");
}

options parse(int argc, char** argv) {
  options o;
  std::vector<std::string> args(argv + 1, argv + argc);
  for (std::size_t i = 0; i < args.size(); ++i) {
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) usage(args[i] + " needs a value");
      return args[++i];
    };
    if (args[i] == "--scale") {
      o.scale = positive(value());
    } else if (args[i] == "--sizes") {
      o.sizes.clear();
      std::stringstream list(value());
      for (std::string item; std::getline(list, item, ',');) o.sizes.push_back(positive(item));
    } else if (args[i] == "--family") {
      o.families.push_back(named(value()));
    } else if (args[i] == "--runs") {
      o.runs = static_cast<std::size_t>(positive(value()));
    } else if (args[i] == "--seed") {
      o.seed = static_cast<std::uint64_t>(positive(value()));
    } else if (args[i] == "--write") {
      o.write = true;
      o.write_family = named(value());
      o.write_scale = positive(value());
      o.write_file = value();
    } else if (args[i] == "--crafted") {
      std::stringstream list(value());
      for (std::string item; std::getline(list, item, ',');)
        o.crafted.push_back(static_cast<std::size_t>(positive(item)));
    } else if (args[i] == "--write-crafted") {
      o.write_crafted = static_cast<std::size_t>(positive(value()));
      o.write_crafted_file = value();
    } else {
      usage("unknown argument '" + args[i] + "'");
    }
  }
  if (!o.crafted.empty() && o.families.empty()) return o;
  if (o.families.empty()) o.families = all_families();
  return o;
}

std::string fixed(double v, int digits) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", digits, v);
  return text;
}

// Prints one right-aligned column; the header and the lines share widths.
struct table_printer {
  std::vector<int> widths;
  void row(const std::vector<std::string>& cells) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
      std::string c = cells[i];
      int w = i < widths.size() ? widths[i] : 10;
      if (static_cast<int>(c.size()) < w) c.insert(0, static_cast<std::size_t>(w) - c.size(), ' ');
      std::cout << c << (i + 1 < cells.size() ? "  " : "\n");
    }
    std::cout << std::flush;
  }
};

// What one case measured.
struct measured {
  double size = 0;
  std::size_t rows = 0, cols = 0, deps = 0, input = 0;
  std::size_t names = 0;  // every name read, of the schemes and of both sides of the dependencies
  double read_s = 0, chase_s = 0, verdict_s = 0, peak = 0;
  std::size_t passes = 0, applications = 0, merges = 0;
  std::uint64_t chase_allocations = 0;  // calls of operator new in the full chase
  bool failed = false, lossless = false;
  std::string literal = "-";
  bool same = true;  // the verdict-only chase and the literal one, where it ran, agree
};

// The times of one more round: reading and building the tableau, and the
// chase or the verdict-only chase.
struct round_times {
  double read_s, chase_s;
};

round_times time_round(const std::string& text, bool verdict_only) {
  auto start = clock_type::now();
  decomposition c(text);
  c.build_table();
  const double read_s = seconds_since(start);
  start = clock_type::now();
  if (verdict_only)
    c.chase_verdict();
  else
    c.chase();
  return {read_s, seconds_since(start)};
}

// Runs one case in full: reading, the chase with its counts and peak memory,
// the verdict-only chase and, where it is quick enough, the literal chase.
measured run_case(family f, double size, double scale, std::uint64_t seed) {
  measured m;
  m.size = size;
  reset_peak_memory();
  const std::string text = generate(f, size * scale, seed);
  m.input = text.size();

  auto start = clock_type::now();
  decomposition c(text);
  m.failed = c.build_table().has_value();
  m.read_s = seconds_since(start);
  start = clock_type::now();
  const std::uint64_t allocations_before = allocation_calls.load(std::memory_order_relaxed);
  c.chase();
  m.chase_allocations = allocation_calls.load(std::memory_order_relaxed) - allocations_before;
  m.chase_s = seconds_since(start);
  m.peak = peak_memory();
  m.rows = c.schemes.size();
  m.cols = c.attributes.size();
  m.deps = c.deps.size();
  for (const name_list& s : c.schemes) m.names += s.size();
  for (const dependency& d : c.deps) m.names += d.lhs.size() + d.rhs.size();
  m.passes = c.passes();
  m.applications = c.applications();
  m.merges = c.merges();
  m.lossless = c.is_lossless();

  decomposition v(text);
  v.build_table();
  start = clock_type::now();
  v.chase_verdict();
  m.verdict_s = seconds_since(start);
  m.same = v.is_lossless() == m.lossless;

  if (!m.failed && literal_seconds(c, c.passes()) < 60 && dense_bytes(c) < 2e9) {
    start = clock_type::now();
    literal_outcome l = literal_chase(c);
    const double literal_s = seconds_since(start);
    const bool same =
        !l.unknown && l.passes == c.passes() && l.lossless == m.lossless && same_tableau(c, l);
    m.literal = fixed(literal_s * 1e3, 1) + (same ? " same" : " DIFFERENT");
    m.same = m.same && same;
  } else if (!m.same) {
    m.literal = "verdicts DIFFER";
  }
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  // As the tool does, so that each case's memory is what it would be there.
  keep_freed_memory();
  const options o = parse(argc, argv);
  if (o.write) {
    std::ofstream file(o.write_file, std::ios::binary);
    file << generate(o.write_family, o.write_scale, o.seed);
    file.close();
    if (!file) {
      std::cerr << "lossless_bench: cannot write '" << o.write_file << "'\n";
      return 1;
    }
    return 0;
  }
  if (o.write_crafted > 0) {
    std::ofstream file(o.write_crafted_file, std::ios::binary);
    file << crafted_names(o.write_crafted);
    file.close();
    if (!file) {
      std::cerr << "lossless_bench: cannot write '" << o.write_crafted_file << "'\n";
      return 1;
    }
    return 0;
  }
  if (!o.crafted.empty()) {
    std::cout << "\ncrafted (names sharing one home slot under an unkeyed hash)\n";
    table_printer out{{8, 8, 8}};
    out.row({"names", "input MB", "read ms"});
    for (std::size_t count : o.crafted) {
      const std::string text = crafted_names(count);
      double best = 0;
      for (std::size_t round = 0; round < o.runs; ++round) {
        const auto start = clock_type::now();
        decomposition c(text);
        c.build_table();
        const double read_s = seconds_since(start);
        if (c.attributes.size() != count) {
          std::cerr << "lossless_bench: " << count << " crafted names read as "
                    << c.attributes.size() << "\n";
          return 1;
        }
        best = round == 0 ? read_s : std::min(best, read_s);
      }
      out.row({std::to_string(count), fixed(static_cast<double>(text.size()) / 1e6, 2),
               fixed(best * 1e3, 1)});
    }
  }

  bool all_same = true;
  for (family f : o.families) {
    std::cout << "\n" << family_name(f) << " (1x = " << base_size(f);
    if (o.scale != 1) std::cout << ", times " << o.scale;
    std::cout << ")\n";
    std::vector<measured> cases;
    for (double size : o.sizes) cases.push_back(run_case(f, size, o.scale, o.seed));
    // Further rounds over all sizes in turn keep the best times of all but
    // the slowest cases, so that the machine's changing load weighs alike on
    // every size.
    for (std::size_t round = 1; round < o.runs; ++round)
      for (measured& m : cases) {
        if (m.failed) continue;
        const std::string text = generate(f, m.size * o.scale, o.seed);
        for (bool verdict_only : {false, true}) {
          double& best = verdict_only ? m.verdict_s : m.chase_s;
          if (best >= 5) continue;
          const round_times t = time_round(text, verdict_only);
          m.read_s = std::min(m.read_s, t.read_s);
          best = std::min(best, t.chase_s);
        }
      }

    table_printer out{{5, 7, 7, 6, 8, 8, 9, 8, 9, 10, 7, 7, 12, 9, 8, 12, 9, 8, 14}};
    out.row({"size", "rows", "cols", "deps", "input MB", "read ms", "MB/s", "ns/name", "chase ms",
             "verdict ms", "peak MB", "passes", "applications", "merges", "ns/merge",
             "allocs/merge", "B/merge", "verdict", "literal ms"});
    for (const measured& m : cases) {
      // Per merge; "-" where there is none, or no peak memory to divide.
      const double merges = static_cast<double>(m.merges);
      out.row({fixed(m.size, m.size < 1 ? 2 : 0) + "x", std::to_string(m.rows),
               std::to_string(m.cols), std::to_string(m.deps),
               fixed(static_cast<double>(m.input) / 1e6, 2), fixed(m.read_s * 1e3, 1),
               fixed(static_cast<double>(m.input) / 1e6 / m.read_s, 0),
               m.names > 0 ? fixed(m.read_s * 1e9 / static_cast<double>(m.names), 0) : "-",
               fixed(m.chase_s * 1e3, 1), fixed(m.verdict_s * 1e3, 1), fixed(m.peak / 1e6, 0),
               std::to_string(m.passes), std::to_string(m.applications), std::to_string(m.merges),
               m.merges > 0 ? fixed(m.chase_s * 1e9 / merges, 0) : "-",
               m.merges > 0 ? fixed(static_cast<double>(m.chase_allocations) / merges, 2) : "-",
               m.merges > 0 && m.peak > 0 ? fixed(m.peak / merges, 0) : "-",
               m.failed     ? "error"
               : m.lossless ? "lossless"
                            : "lossy",
               m.literal});
      all_same = all_same && m.same;
    }
  }
  if (!all_same) {
    std::cerr << "lossless_bench: the literal chase or the verdict-only chase disagrees\n";
    return 1;
  }
  return 0;
}
