// lossless_bench: times the tool's own chase on generated problems.
//
//   lossless_bench [--scale S] [--sizes 1,2,4,8] [--family NAME]... [--seed N]
//   lossless_bench --write FAMILY SCALE FILE
//
// For each family (all of them unless some are named) and each size, given
// as multiples of the family's base size times S, the benchmark reads the
// generated input, builds the tableau, chases it to its fixpoint and prints a
// line: sizes, the reading time, the chase time, the time of the chase that
// stops once the verdict is settled, the peak memory of the whole case, the
// passes that changed a symbol, the applications carried out, the symbol
// identifications, and the verdict. Where the literal chase of the tests is
// expected to finish within a minute it runs too, and the line shows its time
// and whether its tableau and pass count are the tool's; any difference makes
// the exit status 1. --write stores one generated input in a file instead.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#if defined(__linux__)
#include <malloc.h>
#elif !defined(_WIN32)
#include <sys/resource.h>
#endif

#include "decomposition.h"
#include "generate.h"
#include "literal_chase.h"

namespace {

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point start) {
  return std::chrono::duration<double>(clock_type::now() - start).count();
}

// Peak resident memory of the process since the last reset, in bytes; 0 where
// it cannot be read. On Linux the peak is reset per case; elsewhere it is the
// peak of the whole run.
void reset_peak_memory() {
#if defined(__linux__)
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
#endif
}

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
  const double steps = static_cast<double>(passes + 1) * per_pass + static_cast<double>(c.merges()) * m;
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

struct options {
  double scale = 1;
  std::vector<double> sizes{1, 2, 4, 8};
  std::vector<family> families;
  std::uint64_t seed = 1;
  bool write = false;
  family write_family = family::random;
  double write_scale = 1;
  std::string write_file;
};

[[noreturn]] void usage(const std::string& why) {
  std::cerr << "lossless_bench: " << why << "\n"
            << "usage: lossless_bench [--scale S] [--sizes 1,2,4,8] [--family NAME]... [--seed N]\n"
            << "       lossless_bench --write FAMILY SCALE FILE\n"
            << "families:";
  for (family f : all_families()) std::cerr << ' ' << family_name(f);
  std::cerr << '\n';
  std::exit(2);
}

double positive(const std::string& text) {
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || *end != '\0' || !(v > 0)) usage("not a positive number: '" + text + "'");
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
    } else if (args[i] == "--seed") {
      o.seed = static_cast<std::uint64_t>(positive(value()));
    } else if (args[i] == "--write") {
      o.write = true;
      o.write_family = named(value());
      o.write_scale = positive(value());
      o.write_file = value();
    } else {
      usage("unknown argument '" + args[i] + "'");
    }
  }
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

// Runs one case and prints its line; returns false when the literal chase
// disagrees with the tool's.
bool run_case(family f, double size, double scale, std::uint64_t seed, table_printer& out) {
  reset_peak_memory();
  const std::string text = generate(f, size * scale, seed);

  auto start = clock_type::now();
  decomposition c(text);
  const double read_s = seconds_since(start);
  c.build_table();
  start = clock_type::now();
  const bool failed = c.chase().has_value();
  const double chase_s = seconds_since(start);
  const double peak = peak_memory();

  decomposition v(text);
  v.build_table();
  start = clock_type::now();
  v.chase_verdict();
  const double verdict_s = seconds_since(start);
  const bool agree = v.is_lossless() == c.is_lossless();

  std::string literal = "-";
  bool same = agree;
  const double estimate = literal_seconds(c, c.passes());
  if (!failed && estimate < 60 && dense_bytes(c) < 2e9) {
    start = clock_type::now();
    literal_outcome l = literal_chase(c);
    const double literal_s = seconds_since(start);
    same = same && !l.unknown && l.passes == c.passes() && l.lossless == c.is_lossless() &&
           same_tableau(c, l);
    literal = fixed(literal_s * 1e3, 1) + (same ? " same" : " DIFFERENT");
  } else if (!agree) {
    literal = "verdicts DIFFER";
  }

  const double merges = static_cast<double>(c.merges());
  out.row({fixed(size, size < 1 ? 2 : 0) + "x", std::to_string(c.schemes.size()),
           std::to_string(c.attributes.size()), std::to_string(c.deps.size()),
           fixed(static_cast<double>(text.size()) / 1e6, 2), fixed(read_s * 1e3, 1),
           fixed(chase_s * 1e3, 1), fixed(verdict_s * 1e3, 1), fixed(peak / 1e6, 0),
           std::to_string(c.passes()), std::to_string(c.applications()), std::to_string(c.merges()),
           merges > 0 ? fixed(chase_s * 1e9 / merges, 0) : "-",
           failed ? "error" : c.is_lossless() ? "lossless" : "lossy", literal});
  return same;
}

}  // namespace

int main(int argc, char** argv) {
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

  bool all_same = true;
  for (family f : o.families) {
    std::cout << "\n" << family_name(f) << " (1x = " << base_size(f);
    if (o.scale != 1) std::cout << ", times " << o.scale;
    std::cout << ")\n";
    table_printer out{{5, 7, 7, 6, 8, 8, 9, 10, 7, 7, 12, 9, 8, 8, 14}};
    out.row({"size", "rows", "cols", "deps", "input MB", "read ms", "chase ms", "verdict ms",
             "peak MB", "passes", "applications", "merges", "ns/merge", "verdict", "literal ms"});
    for (double size : o.sizes) all_same = run_case(f, size, o.scale, o.seed, out) && all_same;
  }
  if (!all_same) {
    std::cerr << "lossless_bench: the literal chase or the verdict-only chase disagrees\n";
    return 1;
  }
  return 0;
}
