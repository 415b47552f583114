// Coverage-guided fuzzing of whole runs: a command line and an input file,
// given to run_lossless (driver.h) in a scratch folder.
//
// The leading bytes are the command line and the rest is the input file.
// The first byte modulo 8 is the number of arguments. With its bit 3 set the
// byte after it limits the size of the files the run writes (RLIMIT_FSIZE,
// SIGXFSZ ignored) to four bytes for each unit, so that writing the result
// can fail once its temporary exists; never to less than the fuzzer's input,
// which libFuzzer must be able to write as a finding (a report on standard
// error may still be cut while the limit holds, if that is a file). With its
// bit 6 set the run's environment has LANG=hu_HU.UTF-8 (Hungarian and
// UTF-8), else no locale (English and the result file's bytes). Standard
// input holds a small lossless problem. Each
// argument is then one byte modulo 32, which picks (the letter is the byte
// that picks it in a seed file, the first byte '0' to '7' without a limit
// and '8' to '?' with one, 'p' to 'w' and 'x' to DEL with LANG):
//   @ -t              A --trace         B -e              C --explain
//   D -h              E --help          F --version       G --
//   H -x              I --strict        J input2k.txt     K output.txt
//   L missing.txt     M ./input2k.txt   N link.txt        O sub
//   P -               Q sub/new.txt     R sub/            S to X a name from the bytes
//   Y --json          Z --batch         [ --status        \ -v
//   ] -te             ^ --lang=hu       _ --explain=all
// A name from the bytes is as long as the next byte modulo 128 says and made
// of the bytes after it. Not run are a name that holds a NUL (no command line
// can), starts with "/" or holds "..", so that every run stays inside the
// folder; one that starts with "-" and holds printable ASCII only, as every
// option does, so that no option is taken for an unknown one (such a name
// with other bytes is read as options, mostly unknown letters); and a trace
// or an explanation of a problem too large to check its trace.
//
// The scratch folder, made once per process under the system's temporary
// folder, holds before every run:
//   input2k.txt  the input bytes (the default INPUT)
//   output.txt   an old result file (the default RESULT)
//   link.txt     a symbolic link to input2k.txt
//   sub/         an empty folder
// The run has it as its current directory. Every run must:
// - exit with 0, 1 or 2 and write to standard error only lines
//   "lossless: ..." ended by LF with no other byte below 0x20 and no 0x7F:
//   the warnings that the reader notes in `warnings` and one for arguments
//   after RESULT, in that order, then on 1 or 2 one error line, which says
//   what a plain reading of the command line and the folder finds at fault
//   and names it, escaped;
// - end every line it writes to standard output with CR LF, and read
//   standard input whole when an INPUT is "-" and not at all otherwise;
// - with an unknown option, an unknown language or --lang without one, an
//   unknown format (a name from the bytes that starts with "--format=" is
//   one, as it holds a byte that no format's name has), and then with
//   --json beside --trace, --explain or --verdict or --batch
//   without a file name, exit with 2, write the first of them in its error
//   line, in English, nothing to standard output (under --json the error's
//   object, with no input) and touch no file;
// - with --help or --version exit with 0, write the usage text in the
//   language of the last --lang or else of LANG, or the version line, and
//   touch no file;
// - otherwise test INPUT: exit with 1 and touch no file when INPUT cannot be
//   read, is RESULT, is UTF-16, has a warning under --strict (then its one
//   line is the first warning as an error), names an attribute that no scheme
//   holds or RESULT cannot be written (or is longer than the size limit),
//   writing nothing to standard output but in the last case (under --json
//   the error's object); else exit with 0 (3 under --status for a lossy
//   verdict) and leave the folder as it was but for RESULT (or the file its
//   link leads to), which holds result_text (result_file.h) of the input and
//   the verdict of the chase, on a small problem that of the literal chase
//   (literal_chase.h) too, with the permissions of the file it replaces or
//   those of a new file. Standard output is the line break, after the trace
//   with --trace and then the explanation with --explain, or the object of
//   print_json (json_output.h) under --json; then under --verdict the
//   verdict's words, in UTF-8 under LANG and else in the result file's
//   bytes, and for the RESULT "-" the result itself, in place of the file.
//   The INPUT "-" is standard input. The trace's dependencies, tableau as
//   built, change headers, last tableau and verdict line, in the run's
//   language and with the names escaped, are checked on a small problem
//   against code of its own and the literal chase;
// - under --batch test every file name as an INPUT, the first "-" being
//   standard input and a later one empty, and touch no file: standard output
//   is a line per input, "NAME: " and the verdict's words or "NAME: error: "
//   and why it failed (under --json its object), after its trace or
//   explanation if asked for; standard error the inputs' warnings; and the
//   status 1 when one failed, else 3 under --status when one was lossy,
//   else 0.
// The folder is compared with what it must hold by listing it, every entry
// with its bytes and permissions, so a file left behind is found whatever
// its name.
//
// A failed check prints what failed and the run, and aborts, which libFuzzer
// reports. A report that stops a run before it is over, such as a sanitizer's
// or a timeout, is written while the current directory is the scratch
// folder: give -artifact_prefix as an absolute path.

#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "decomposition.h"
#include "driver.h"
#include "escaped_bytes.h"
#include "explain.h"
#include "json_output.h"
#include "literal_chase.h"
#include "result_file.h"
#include "text_encoding.h"
#include "text_fields.h"

namespace {

namespace fs = std::filesystem;

const char* const old_result = "an old result\r\n";

// The run being checked, for the message of a failed check.
std::string context;

// The scratch folder once made, which a failed check removes.
fs::path scratch_path;

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "lossless_run_fuzz: check failed: %s\n%s", what, context.c_str());
  std::error_code ec;
  if (!scratch_path.empty()) fs::remove_all(scratch_path, ec);
  std::abort();
}

// A name as an error line quotes it: a name of more than 100 bytes is cut at
// the start of the UTF-8 character that holds byte 100 (three bytes back at
// most) and followed by "..." and its length.
std::string quoted(const std::string& name) {
  if (name.size() <= 100) return "'" + escaped_bytes(name) + "'";
  std::size_t cut = 100;
  for (int back = 0; back < 3 && (static_cast<unsigned char>(name[cut]) & 0xc0) == 0x80; ++back)
    --cut;
  return "'" + escaped_bytes(name.substr(0, cut)) + "...' (" + std::to_string(name.size()) +
         " bytes)";
}

// A run as the leading bytes ask for it.
struct plan {
  std::optional<rlim_t> size_limit;  // the largest file the run may write, if limited
  bool hungarian_locale = false;     // LANG=hu_HU.UTF-8, else no locale
  std::vector<std::string> args;
};

// The run decoded from the leading bytes of `data`, which are removed; false
// when it is not run.
bool decode(std::string_view& data, plan& run) {
  static const std::vector<std::string> choices = {
      "-t",          "--trace",       "-e",          "--explain",
      "-h",          "--help",        "--version",   "--",
      "-x",          "--strict",      "input2k.txt", "output.txt",
      "missing.txt", "./input2k.txt", "link.txt",    "sub",
      "-",           "sub/new.txt",   "sub/"};
  // Picked by the last bytes modulo 32, after the names.
  static const std::vector<std::string> last_choices = {"--json", "--batch",   "--status",     "-v",
                                                        "-te",    "--lang=hu", "--explain=all"};
  auto next = [&] {
    const auto b = static_cast<unsigned char>(data[0]);
    data.remove_prefix(1);
    return b;
  };
  if (data.empty()) return true;
  const unsigned first = next();
  run.hungarian_locale = (first & 64) != 0;
  if ((first & 8) != 0 && !data.empty()) run.size_limit = rlim_t{4} * next();
  std::vector<std::string>& args = run.args;
  for (unsigned count = first % 8; count > 0 && !data.empty(); --count) {
    const std::size_t choice = next() % 32;
    if (choice < choices.size()) {
      args.push_back(choices[choice]);
      continue;
    }
    if (choice >= 32 - last_choices.size()) {
      args.push_back(last_choices[choice - (32 - last_choices.size())]);
      continue;
    }
    const std::size_t wanted = data.empty() ? 0 : next() % 128;
    const std::string name(data.substr(0, wanted));
    data.remove_prefix(name.size());
    auto printable = [](char ch) { return ch > 0x20 && ch < 0x7f; };
    if (name.find('\0') != std::string::npos || name.find("..") != std::string::npos ||
        (!name.empty() && name[0] == '/') ||
        (name.size() > 1 && name[0] == '-' && std::all_of(name.begin(), name.end(), printable)))
      return false;
    args.push_back(name);
  }
  return true;
}

// The command line as the tool must read it, getopt_long's way.
struct command {
  bool trace = false;
  bool explain = false;
  bool strict = false;
  bool help = false;
  bool version = false;
  bool json = false;
  bool batch = false;
  bool status = false;
  bool verdict = false;
  bool hungarian = false;
  bool utf8 = false;                 // the verdict's words on standard output are UTF-8
  std::optional<std::string> fault;  // the first thing wrong, as its error line says it
  std::vector<std::string> names;    // every file name, in order

  command(const std::vector<std::string>& args, bool hungarian_locale)
      : hungarian(hungarian_locale), utf8(hungarian_locale) {
    auto wrong = [&](const std::string& what) {
      if (!fault) fault = what;
    };
    auto language = [&](const std::string& value) {
      if (value == "en" || value == "hu")
        hungarian = value == "hu";
      else
        wrong("unknown language " + quoted(value) + "; --lang takes en or hu");
    };
    bool names_only = false;
    for (std::size_t k = 0; k < args.size(); ++k) {
      const std::string& arg = args[k];
      if (!names_only && arg == "--")
        names_only = true;
      else if (names_only || arg.size() < 2 || arg[0] != '-')
        names.push_back(arg);
      else if (arg == "--trace")
        trace = true;
      else if (arg == "--explain" || arg == "--explain=all")
        explain = true;
      else if (arg.rfind("--lang=", 0) == 0)
        language(arg.substr(7));
      else if (arg == "--lang" && k + 1 == args.size())
        wrong("option '--lang' needs a language, en or hu");
      else if (arg == "--lang")
        language(args[++k]);
      else if (arg.rfind("--format=", 0) == 0)
        wrong("unknown format " + quoted(arg.substr(9)) +
              "; --format takes text, markdown, latex or latex-document");
      else if (arg == "--strict")
        strict = true;
      else if (arg == "--json")
        json = true;
      else if (arg == "--batch")
        batch = true;
      else if (arg == "--status")
        status = true;
      else if (arg == "--verdict")
        verdict = true;
      else if (arg == "--help")
        help = true;
      else if (arg == "--version")
        version = true;
      else if (arg[1] == '-')
        wrong("unknown option " + quoted(arg) + "; try 'lossless --help'");
      else
        letters(arg, wrong);
    }
    if (help || version) return;
    for (const auto& [given, name] :
         {std::pair<bool, const char*>{explain, "--explain"}, {verdict, "--verdict"}})
      if (json && given) wrong(std::string("option '--json' does not go with '") + name + "'");
    if (batch && names.empty()) wrong("option '--batch' needs at least one INPUT");
  }

  // The short options sharing the dash of `arg`; one that is none is named
  // as the UTF-8 character it starts (a lead byte and the continuation bytes
  // after it, four bytes at most), with its bundle.
  template <class wrong_fn>
  void letters(const std::string& arg, wrong_fn wrong) {
    for (std::size_t at = 1; at < arg.size(); ++at) {
      const auto b = static_cast<unsigned char>(arg[at]);
      if (b == 't') {
        trace = true;
      } else if (b == 'e') {
        explain = true;
      } else if (b == 'v') {
        verdict = true;
      } else if (b == 'h') {
        help = true;
      } else {
        std::size_t length = 1;
        while (b >= 0xc0 && length < 4 && at + length < arg.size() &&
               (static_cast<unsigned char>(arg[at + length]) & 0xc0) == 0x80)
          ++length;
        const std::string option = "-" + arg.substr(at, length);
        wrong("unknown option " + quoted(option) + (option == arg ? "" : " in " + quoted(arg)) +
              "; try 'lossless --help'");
        at += length - 1;
      }
    }
  }

  std::string input() const { return names.size() > 0 ? names[0] : "input2k.txt"; }
  std::string result() const { return names.size() > 1 ? names[1] : "output.txt"; }
};

// A warning as the run must give it: where ("FILE:LINE: ", or nothing for the
// command line) and what.
struct finding {
  std::string where;
  std::string what;
};

// The warnings of a test of `problem` under the command line `cmd`: the
// reader's, in order, then one for the file names after RESULT.
std::vector<finding> expected_warnings(const command& cmd, const decomposition& problem,
                                       const std::string& inname) {
  std::vector<finding> found;
  for (const input_warning& w : problem.warnings)
    found.push_back({escaped_bytes(inname) + ":" + std::to_string(w.line) + ": ",
                     escaped_bytes(w.lead) + (w.name ? quoted(*w.name) : std::string()) +
                         escaped_bytes(w.tail)});
  if (!cmd.batch && cmd.names.size() > 2) {
    std::string names;
    for (std::size_t k = 2; k < cmd.names.size(); ++k) names += " " + quoted(cmd.names[k]);
    found.push_back({"", "arguments after RESULT are ignored:" + names});
  }
  return found;
}

// One entry of the scratch folder: its kind ('f' a regular file, 'd' a
// folder, 'l' a symbolic link, '?' anything else), a file's bytes or a
// link's target, and a file's or a folder's permissions.
struct entry {
  char kind = '?';
  std::string bytes;
  fs::perms mode = fs::perms::none;
  bool operator==(const entry& other) const {
    return kind == other.kind && bytes == other.bytes && mode == other.mode;
  }
};

// The permissions of a new file and of a new folder: all but the umask's.
fs::perms made_with(fs::perms all) {
  static const mode_t mask = [] {
    const mode_t m = umask(0);
    umask(m);
    return m;
  }();
  return all & ~static_cast<fs::perms>(mask);
}

const fs::perms new_file = made_with(static_cast<fs::perms>(0666));
const fs::perms new_folder = made_with(fs::perms::all);

// Every entry under a folder, by its path relative to the folder.
using listing = std::map<std::string, entry>;

std::string contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

listing list(const fs::path& folder) {
  listing found;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(folder)) {
    entry x;
    const fs::file_status status = e.symlink_status();
    if (fs::is_symlink(status)) {
      x.kind = 'l';
      x.bytes = fs::read_symlink(e.path()).string();
    } else if (fs::is_directory(status)) {
      x.kind = 'd';
      x.mode = status.permissions();
    } else if (fs::is_regular_file(status)) {
      x.kind = 'f';
      x.bytes = contents(e.path());
      x.mode = status.permissions();
    }
    found[e.path().lexically_relative(folder).string()] = x;
  }
  return found;
}

listing before_run(std::string_view input) {
  return {{"input2k.txt", {'f', std::string(input), new_file}},
          {"output.txt", {'f', old_result, new_file}},
          {"link.txt", {'l', "input2k.txt", fs::perms::none}},
          {"sub", {'d', "", new_folder}}};
}

// The folder the runs take place in; removed with everything in it when the
// process ends or a check fails.
class scratch_folder {
 public:
  scratch_folder() {
    std::string name = (fs::temp_directory_path() / "lossless_run_fuzz.XXXXXX").string();
    check(mkdtemp(name.data()) != nullptr, "the scratch folder is made");
    path_ = fs::canonical(name);
    scratch_path = path_;
  }
  ~scratch_folder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  scratch_folder(const scratch_folder&) = delete;
  scratch_folder& operator=(const scratch_folder&) = delete;

  const fs::path& path() const { return path_; }

  // Makes the folder hold what `wanted` lists and nothing else, `now` being
  // what it holds: only the entries that differ are removed or made again.
  void restore(const listing& now, const listing& wanted) {
    std::error_code ec;
    for (const auto& [name, x] : now) {
      const auto w = wanted.find(name);
      if (w == wanted.end() || w->second.kind != x.kind || (x.kind != 'f' && !(w->second == x)))
        fs::remove_all(path_ / name, ec);
    }
    for (const auto& [name, x] : wanted) {
      const auto n = now.find(name);
      if (n != now.end() && n->second == x) continue;
      const fs::path p = path_ / name;
      if (x.kind == 'f')
        std::ofstream(p, std::ios::binary | std::ios::trunc)
            .write(x.bytes.data(), static_cast<std::streamsize>(x.bytes.size()));
      else if (x.kind == 'l')
        fs::create_symlink(x.bytes, p);
      else if (x.kind == 'd')
        fs::create_directory(p);
      if (x.kind == 'f' || x.kind == 'd') fs::permissions(p, x.mode);
    }
  }

  // Where `name`, relative to the folder, leads when every link is
  // followed: a path relative to the folder ("." the folder itself), or
  // nothing when some part of it is missing or not a folder.
  std::optional<std::string> existing(const std::string& name) const {
    std::error_code ec;
    const fs::path p = fs::canonical(path_ / name, ec);
    if (ec) return std::nullopt;
    return p.lexically_relative(path_).string();
  }

  // The file that writing the result to `name` replaces or makes, relative
  // to the folder, or nothing when it cannot be written: the last part of
  // the name must name a file, and lead to a regular file or to nothing in
  // a folder.
  std::optional<std::string> writable(const std::string& name, const listing& files) const {
    const std::string last = name.substr(name.rfind('/') + 1);
    if (last.empty() || last == ".") return std::nullopt;
    std::error_code ec;
    const fs::path p = fs::weakly_canonical(path_ / name, ec);
    if (ec) return std::nullopt;
    const fs::path target = p.lexically_relative(path_);
    const auto found = files.find(target.string());
    if (found != files.end()) {
      if (found->second.kind == 'f') return target.string();
      return std::nullopt;
    }
    const std::string parent = target.parent_path().string();
    if (parent.empty()) return target.string();
    const auto folder = files.find(parent);
    if (folder != files.end() && folder->second.kind == 'd') return target.string();
    return std::nullopt;
  }

 private:
  fs::path path_;
};

// The lines of standard error without their LFs, checked to be each
// "lossless: ..." ended by LF, with no other byte below 0x20 and no 0x7F.
std::vector<std::string> error_lines(const std::string& err) {
  check(err.empty() || err.back() == '\n', "standard error ends with LF");
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < err.size();) {
    const std::size_t end = err.find('\n', at);
    lines.push_back(err.substr(at, end - at));
    at = end + 1;
  }
  for (const std::string& line : lines) {
    check(line.size() > 10 && line.compare(0, 10, "lossless: ") == 0,
          "every line of standard error starts with 'lossless: '");
    for (char ch : line) {
      const auto b = static_cast<unsigned char>(ch);
      check(b >= 0x20 && b != 0x7f, "a line of standard error holds no control byte but its LF");
    }
  }
  return lines;
}

bool ends_with_line_break(const std::string& text) {
  return text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0;
}

// The trace's text, its names escaped.
std::string dep_text(const dependency& f) {
  std::string text;
  for (const std::string& name : f.lhs) text += escaped_bytes(name) + " ";
  text += "->";
  for (const std::string& name : f.rhs) text += escaped_bytes(name) + " ";
  return text + "\r\n";
}

std::string table_text(const decomposition& c, const std::vector<std::vector<cell>>& table) {
  std::string text;
  for (const std::string& name : c.attributes) text += escaped_bytes(name) + "\t";
  text += "\r\n";
  for (std::size_t i = 0; i < c.schemes.size(); ++i) {
    for (std::size_t j = 0; j < c.attributes.size(); ++j) {
      const cell& x = table[j][i];
      text += x.sym;
      if (x.sym == 'b') text += std::to_string(x.row + 1);
      text += std::to_string(x.col + 1) + "\t";
    }
    text += "\r\n";
  }
  return text;
}

// The tableau as built: row i holds a(j) where scheme i has attribute j and
// b(i)(j) elsewhere.
std::vector<std::vector<cell>> first_table(const decomposition& c) {
  std::vector<std::vector<cell>> table(c.attributes.size());
  for (std::size_t j = 0; j < c.attributes.size(); ++j) {
    for (std::size_t i = 0; i < c.schemes.size(); ++i) {
      const name_list& scheme = c.schemes[i];
      const bool held = std::find(scheme.begin(), scheme.end(), c.attributes[j]) != scheme.end();
      table[j].emplace_back(held ? 'a' : 'b', held ? -1 : static_cast<std::int32_t>(i),
                            static_cast<std::int32_t>(j));
    }
  }
  return table;
}

// The verdict line of a trace: the first row of `table` that holds
// distinguished symbols only, with its scheme, or that no row does. In
// Hungarian the row's number takes "az" when it is read with a vowel first
// (egy, öt, ötven, ezer...), else "a".
std::string verdict_line(const decomposition& c, const std::vector<std::vector<cell>>& table,
                         bool hungarian) {
  for (std::size_t i = 0; i < c.schemes.size(); ++i) {
    auto distinguished = [&](const std::vector<cell>& column) { return column[i].sym == 'a'; };
    const bool complete = std::all_of(table.begin(), table.end(), distinguished);
    if (!complete) continue;
    std::string scheme;
    for (std::size_t k = 0; k < c.schemes[i].size(); ++k)
      scheme += (k > 0 ? "," : "") + escaped_bytes(c.schemes[i][k]);
    const std::string n = std::to_string(i + 1);
    if (!hungarian)
      return "row " + n + " (" + scheme +
             ") holds distinguished symbols only: the decomposition is lossless\r\n";
    const bool vowel = n[0] == '5' || (n[0] == '1' && n.size() % 3 == 1);
    return (vowel ? "az " : "a ") + n + ". sor (" + scheme +
           ") csupa megk\xc3\xbcl\xc3\xb6nb\xc3\xb6ztetett szimb\xc3\xb3lumb\xc3\xb3l \xc3\xa1ll: "
           "a "
           "felbont\xc3\xa1s vesztes\xc3\xa9gmentes\r\n";
  }
  if (!hungarian)
    return "no row holds distinguished symbols only: the decomposition is not lossless\r\n";
  return "egyik sor sem \xc3\xa1ll csupa megk\xc3\xbcl\xc3\xb6nb\xc3\xb6ztetett "
         "szimb\xc3\xb3lumb\xc3\xb3l: a felbont\xc3\xa1s nem vesztes\xc3\xa9gmentes\r\n";
}

// The trace, then the explanation if `explained`, then the line break: the
// dependencies, the tableau as built and after each change "pass N, " with
// the dependency and the tableau, the last one the literal chase's, and the
// verdict line.
void check_trace(const std::string& out, const decomposition& c, const literal_outcome& literal,
                 bool hungarian, bool explained) {
  std::string expected;
  for (const dependency& f : c.deps) expected += dep_text(f);
  const std::string first = table_text(c, first_table(c));
  expected += first;
  check(out.compare(0, expected.size(), expected) == 0,
        "the trace starts with the dependencies and the tableau as built");
  std::size_t at = expected.size();
  std::size_t last_table = at - first.size();
  const std::size_t table_lines = c.schemes.size() + 1;
  for (const auto& [pass, i] : literal.changes) {
    const std::string header = "pass " + std::to_string(pass) + ", " + dep_text(c.deps[i]);
    check(out.compare(at, header.size(), header) == 0,
          "each change is headed by its pass and dependency");
    at += header.size();
    last_table = at;
    for (std::size_t line = 0; line < table_lines; ++line) {
      const std::size_t end = out.find("\r\n", at);
      check(end != std::string::npos, "each change is followed by the tableau");
      at = end + 2;
    }
  }
  const std::string last = table_text(c, literal.table) + verdict_line(c, literal.table, hungarian);
  check(out.compare(last_table, last.size(), last) == 0,
        "the trace ends with the literal chase's tableau and the verdict");
  const std::string rest = out.substr(std::min(out.size(), last_table + last.size()));
  if (explained)
    check(rest.size() > 2 && ends_with_line_break(rest),
          "the explanation follows the trace, then the line break");
  else
    check(rest == "\r\n", "the line break follows the trace");
}

bool small(const decomposition& c) {
  if (c.schemes.size() > 10 || c.attributes.size() > 10 || c.deps.size() > 10) return false;
  for (const dependency& f : c.deps)
    if (f.lhs.size() > 10 || f.rhs.size() > 10) return false;
  return true;
}

// What a test of `input` must end with: the unknown name or the verdict, and
// on a small problem the literal chase to check a trace against.
struct test_outcome {
  std::optional<unknown_name> unknown;
  bool lossless = false;
  std::optional<literal_outcome> literal;
};

test_outcome expected_test(std::string_view input) {
  decomposition c(input);
  test_outcome t;
  if (const std::optional<failure> bad = c.build_table())
    t.unknown = unknown_name{bad->line, *bad->name};
  c.chase();
  t.lossless = !t.unknown && c.is_lossless();
  if (!small(c)) return t;
  t.literal = literal_chase(c);
  check(t.literal->unknown.has_value() == t.unknown.has_value() &&
            (!t.unknown || (t.literal->unknown->line == t.unknown->line &&
                            t.literal->unknown->name == t.unknown->name)),
        "the literal chase ends on the chase's unknown name");
  check(t.unknown || t.literal->lossless == t.lossless, "the verdict is the literal chase's");
  return t;
}

// What a run left: its exit status, standard output, standard error and its
// lines, and the folder before and after it.
struct run_record {
  std::optional<rlim_t> size_limit;  // the largest file it could write, if limited
  int status = -1;
  std::string out;
  std::string err;
  std::vector<std::string> lines;
  listing before;
  listing after;
};

std::string run_text(const std::vector<std::string>& args, const run_record& r) {
  std::string text = "arguments:";
  for (const std::string& arg : args) text += " " + quoted(arg);
  if (r.size_limit) text += "\nfile size limit: " + std::to_string(*r.size_limit);
  text += "\nstatus: " + std::to_string(r.status) + "\nstandard error: " + escaped_bytes(r.err) +
          "\nstandard output: " + escaped_bytes(r.out.substr(0, 2000)) + "\nfiles changed:";
  for (const auto& [name, x] : r.after) {
    const auto was = r.before.find(name);
    if (was == r.before.end())
      text += " +" + quoted(name);
    else if (!(was->second == x))
      text += " ~" + quoted(name);
  }
  for (const auto& was : r.before)
    if (!r.after.count(was.first)) text += " -" + quoted(was.first);
  return text + "\n";
}

// The lines that `warnings` must give on standard error.
std::vector<std::string> warning_lines(const std::vector<finding>& warnings) {
  std::vector<std::string> lines;
  for (const finding& w : warnings) lines.push_back("lossless: " + w.where + "warning: " + w.what);
  return lines;
}

// A run that must exit with `status` and touch no file, its standard error
// the lines of `warnings` and one error line that starts with `start` after
// "lossless: " and holds `phrase` and `name` escaped (its first 97 bytes, as
// many as a cut name keeps at least); `what` names the case in the checks.
void check_failed(const run_record& r, int status, const std::vector<finding>& warnings,
                  const std::string& start, const std::string& phrase, const std::string& name,
                  const char* what) {
  check(r.status == status, what);
  const std::vector<std::string> lines = warning_lines(warnings);
  check(r.lines.size() == lines.size() + 1 &&
            std::equal(lines.begin(), lines.end(), r.lines.begin()),
        "a failed run writes its warnings and one error line");
  const std::string& line = r.lines.back();
  check(line.compare(0, 10 + start.size(), "lossless: " + start) == 0, what);
  check(line.find(phrase) != std::string::npos, what);
  check(line.find(escaped_bytes(name.substr(0, 97))) != std::string::npos, what);
  check(r.after == r.before, what);
}

void check_help_or_version(const command& cmd, const run_record& r) {
  check(r.status == status_ok && r.err.empty(), "help and version exit with 0 and no warning");
  if (cmd.help) {
    const std::string first =
        cmd.hungarian
            ? "haszn\xc3\xa1lat: lossless [KAPCSOL\xc3\x93...] [BEMENET [EREDM\xc3\x89NY]]\r\n"
            : "usage: lossless [OPTION...] [INPUT [RESULT]]\r\n";
    check(r.out.compare(0, first.size(), first) == 0, "help starts with the usage line");
    check(ends_with_line_break(r.out), "help ends with a line break");
  } else {
    check(r.out == std::string("lossless ") + LOSSLESS_VERSION + "\r\n", "the version line");
  }
  check(r.after == r.before, "help and version touch no file");
}

// Whether `input` is UTF-16 as the tool judges it: it starts with FF FE or
// FE FF, or its first line, up to the first LF, has a NUL in each of its
// even places, of which there is one at least, and another byte in one of
// its odd places, or the other way round.
bool utf16_input(const std::string& input) {
  if (input.compare(0, 2, "\xff\xfe") == 0 || input.compare(0, 2, "\xfe\xff") == 0) return true;
  const std::string line = input.substr(0, input.find('\n'));
  for (std::size_t nul_place : {0, 1}) {
    bool nuls = line.size() > nul_place, other = false;
    for (std::size_t k = 0; k < line.size(); ++k) {
      if (k % 2 == nul_place) nuls = nuls && line[k] == '\0';
      if (k % 2 != nul_place) other = other || line[k] != '\0';
    }
    if (nuls && other) return true;
  }
  return false;
}

// The small lossless problem that standard input holds.
const std::string stdin_bytes = "P\n\nP->P\n";

// The verdict's words as standard output takes them: UTF-8, or the result
// file's bytes (the é the one byte 0xE9).
std::string verdict_words(bool lossless, bool utf8) {
  const std::string e = utf8 ? "\xc3\xa9" : "\xe9";
  return (lossless ? "" : "nem ") + ("vesztes" + e + "gmentes");
}

// The object of a decided run on `input` read from `inname`, with the trace
// where `trace`.
std::string json_text(std::string_view input, const std::string& inname, bool trace) {
  decomposition c(input);
  c.build_table();
  const explanation e = explain(c);
  std::ostringstream out;
  print_json(out, inname, c, e, trace);
  return out.str();
}

// `line` is one JSON object ended by CR LF, the error of a run on `input`
// (none for a fault of the command line) whose message starts with
// `message` (the error line without "lossless: ", as UTF-8) and whose
// status is `status`.
void check_json_failure(const std::string& line, const std::optional<std::string>& input,
                        const std::string& message, int status) {
  check(ends_with_line_break(line) && line.find('\n') == line.size() - 1,
        "a failure's object is one line");
  const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
  check(j.is_object(), "a failure's object is JSON");
  check(input ? j["input"] == as_utf8(*input) : j["input"].is_null(),
        "a failure's object names its input, or none for a fault of the command line");
  check(j["verdict"].is_null(), "a failure's object has no verdict");
  const std::string text = j["error"]["message"].get<std::string>();
  const std::string start = as_utf8(message);
  check(text.compare(0, start.size(), start) == 0, "a failure's object gives its error line");
  check(j["error"]["status"] == status, "a failure's object gives the exit status");
}

// What a test that failed before its verdict writes to standard output:
// nothing, or under --json the error's object.
void check_no_verdict(const command& cmd, const run_record& r, const std::string& inname,
                      const char* what) {
  if (cmd.json)
    check_json_failure(r.out, inname, r.lines.back().substr(10), r.status);
  else
    check(r.out.empty(), what);
}

// The exit status of a decided run.
int decided_status(const command& cmd, bool lossless) {
  return cmd.status && !lossless ? status_lossy : status_ok;
}

// A test of INPUT, from reading it to writing RESULT.
void check_test(const command& cmd, const run_record& r, const scratch_folder& folder) {
  const std::string inname = cmd.input(), outname = cmd.result();
  const bool from_stream = inname == "-", to_stream = outname == "-";
  std::optional<std::string> source;
  std::string input = stdin_bytes;
  if (!from_stream) {
    source = folder.existing(inname);
    const auto input_file = source ? r.before.find(*source) : r.before.end();
    if (input_file == r.before.end() || input_file->second.kind != 'f') {
      check_failed(r, status_failed, {}, "", "cannot read the input file", inname,
                   "an input that cannot be read fails the run and is named");
      check_no_verdict(cmd, r, inname, "a run that cannot read its input writes no trace");
      return;
    }
    input = input_file->second.bytes;
  }
  if (!from_stream && !to_stream && folder.existing(outname) == source) {
    check_failed(r, status_failed, {}, "", "the input and result files are the same file", outname,
                 "a result that is the input fails the run and is named");
    check_no_verdict(cmd, r, inname, "a run on the same file writes no trace");
    return;
  }

  if (utf16_input(input)) {
    check_failed(r, status_failed, {}, escaped_bytes(inname) + ": ",
                 "the input is UTF-16; save it as UTF-8 or ANSI", inname,
                 "a UTF-16 input fails the run and is named");
    check_no_verdict(cmd, r, inname, "a run on a UTF-16 input writes no trace");
    return;
  }
  const decomposition problem(input);
  const std::vector<finding> warnings = expected_warnings(cmd, problem, inname);
  if (cmd.strict && !warnings.empty()) {
    check(r.status == status_failed && r.lines.size() == 1 &&
              r.lines[0] == "lossless: " + warnings[0].where + warnings[0].what,
          "under --strict the first warning fails the run as its error line");
    check_no_verdict(cmd, r, inname, "a run that fails on a warning writes no trace");
    check(r.after == r.before, "a run that fails on a warning touches no file");
    return;
  }
  const test_outcome expected = expected_test(input);
  if (expected.unknown) {
    check_failed(r, status_failed, warnings,
                 escaped_bytes(inname) + ":" + std::to_string(expected.unknown->line) +
                     ": dependency names " + quoted(expected.unknown->name) +
                     ", which no scheme holds",
                 "", inname, "an unknown name fails the run and is named with its line");
    check_no_verdict(cmd, r, inname, "a run that fails on a name writes no trace");
    return;
  }

  // Standard output has taken the trace and the line break, or the object,
  // and what follows them, before the result file is written, whether that
  // then succeeds or not.
  const std::string result = result_text(text_lines(input), expected.lossless);
  std::string after;
  if (cmd.verdict) after += verdict_words(expected.lossless, cmd.utf8) + "\r\n";
  if (to_stream) after += result;
  check(r.out.size() >= after.size() &&
            r.out.compare(r.out.size() - after.size(), after.size(), after) == 0,
        "the verdict's line and the RESULT - follow the line break");
  const std::string out = r.out.substr(0, r.out.size() - after.size());
  if (cmd.json)
    check(out == json_text(input, inname, cmd.trace),
          "under --json the object stands for the line break");
  else if (cmd.trace && expected.literal)
    check_trace(out, problem, *expected.literal, cmd.hungarian, cmd.explain);
  else if (cmd.trace || cmd.explain)
    check(out.size() > 2 && ends_with_line_break(out),
          "the trace or the explanation is followed by a line break");
  else
    check(out == "\r\n", "a test writes one line break to standard output");

  if (to_stream) {
    check(r.status == decided_status(cmd, expected.lossless),
          "a test with the RESULT - succeeds, with 3 for a lossy verdict under --status");
    check(r.lines == warning_lines(warnings), "a test that succeeds writes its warnings only");
    check(r.after == r.before, "a test with the RESULT - touches no file");
    return;
  }
  const std::optional<std::string> target = folder.writable(outname, r.before);
  if (!target || (r.size_limit && result.size() > *r.size_limit)) {
    check_failed(r, status_failed, warnings, "", "cannot write the result file", outname,
                 "a result that cannot be written fails the run, is named and is left as it was");
    return;
  }
  check(r.status == decided_status(cmd, expected.lossless),
        "a test whose result can be written succeeds, with 3 for a lossy verdict under --status");
  check(r.lines == warning_lines(warnings), "a test that succeeds writes its warnings only");
  listing written = r.before;
  const auto old = r.before.find(*target);
  written[*target] = entry{'f', result, old != r.before.end() ? old->second.mode : new_file};
  check(r.after.count(*target) && r.after.at(*target).bytes == result,
        "the result file holds the input and the verdict");
  check(r.after.at(*target).mode == written[*target].mode,
        "the result file keeps the permissions of the one it replaces, or a new file's");
  check(r.after == written, "a test leaves no other file and changes no other");
}

// The line of one input of a batch: all of it, or for a failure the start
// of it, or of its object's message under --json.
struct batch_line {
  std::string name;
  bool decided;
  std::string text;
};

// Every file name of --batch tested as an INPUT, each in its line.
void check_batch(const command& cmd, const run_record& r, const scratch_folder& folder) {
  std::vector<batch_line> expected;
  std::vector<std::string> warned;
  bool failed = false, lossy = false, stdin_read = false;
  for (const std::string& name : cmd.names) {
    // A failure on `line` (0 for the whole file): its batch line gives the
    // line and `what`, its object's message the place, as an error line does
    // (none for a file whose name is empty), and `what`.
    auto fails = [&](std::size_t line, const std::string& what) {
      failed = true;
      const std::string at = line > 0 ? std::to_string(line) : "";
      const std::string place =
          name.empty() ? "" : escaped_bytes(name) + (line > 0 ? ":" + at : "") + ": ";
      expected.push_back({name, false,
                          cmd.json ? place + what
                                   : escaped_bytes(name) + ": error: " +
                                         (line > 0 ? "line " + at + ": " : "") + what});
    };
    std::string input;
    if (name == "-") {
      if (!stdin_read) input = stdin_bytes;
      stdin_read = true;
    } else {
      const std::optional<std::string> source = folder.existing(name);
      const auto file = source ? r.before.find(*source) : r.before.end();
      if (file == r.before.end() || file->second.kind != 'f') {
        fails(0, "cannot read the input file");
        continue;
      }
      input = file->second.bytes;
    }
    if (utf16_input(input)) {
      fails(0, "the input is UTF-16; save it as UTF-8 or ANSI");
      continue;
    }
    const decomposition problem(input);
    const std::vector<finding> warnings = expected_warnings(cmd, problem, name);
    if (cmd.strict && !warnings.empty()) {
      fails(problem.warnings[0].line, warnings[0].what + (cmd.json ? "" : "\r\n"));
      continue;
    }
    for (const std::string& w : warning_lines(warnings)) warned.push_back(w);
    const test_outcome outcome = expected_test(input);
    if (outcome.unknown) {
      fails(outcome.unknown->line,
            "dependency names " + quoted(outcome.unknown->name) + ", which no scheme holds");
      continue;
    }
    lossy = lossy || !outcome.lossless;
    expected.push_back({name, true,
                        cmd.json ? json_text(input, name, cmd.trace)
                                 : escaped_bytes(name) + ": " +
                                       verdict_words(outcome.lossless, cmd.utf8) + "\r\n"});
  }

  check(r.status == (failed                ? status_failed
                     : cmd.status && lossy ? status_lossy
                                           : status_ok),
        "a batch exits with 1 when an input failed, else 3 under --status when one was lossy");
  check(r.lines == warned, "a batch writes the inputs' warnings only to standard error");
  check(r.after == r.before, "a batch touches no file");
  std::size_t at = 0;
  for (const batch_line& l : expected) {
    if (l.decided && (cmd.trace || cmd.explain)) {
      // The input's trace or explanation comes first, ending with a line
      // break; an input that fails writes none.
      std::size_t found = r.out.find(l.text, at);
      while (found != std::string::npos && found != at && r.out.compare(found - 2, 2, "\r\n") != 0)
        found = r.out.find(l.text, found + 1);
      check(found != std::string::npos, "a batch line follows the trace of its input");
      at = found;
    }
    const std::size_t end = r.out.find("\r\n", at);
    check(end != std::string::npos, "every input of a batch has its line");
    const std::string line = r.out.substr(at, end + 2 - at);
    at = end + 2;
    if (l.decided)
      check(line == l.text, "a decided input's line gives its verdict, or is its object");
    else if (cmd.json)
      check_json_failure(line, l.name, l.text, status_failed);
    else
      check(line.compare(0, l.text.size(), l.text) == 0, "a failed input's line says why");
  }
  check(at == r.out.size(), "a batch writes nothing after the last input's line");
}

// Lowers the limit on the size of the files this process writes, for the
// object's lifetime.
class file_size_limit {
 public:
  explicit file_size_limit(rlim_t limit) {
    check(getrlimit(RLIMIT_FSIZE, &saved_) == 0, "the file size limit is known");
    rlimit lowered = saved_;
    lowered.rlim_cur = std::min(limit, saved_.rlim_max);
    check(setrlimit(RLIMIT_FSIZE, &lowered) == 0, "the file size limit is set");
    limit_ = lowered.rlim_cur;
  }
  ~file_size_limit() { setrlimit(RLIMIT_FSIZE, &saved_); }
  file_size_limit(const file_size_limit&) = delete;
  file_size_limit& operator=(const file_size_limit&) = delete;

  rlim_t limit() const { return limit_; }

 private:
  rlimit saved_{};
  rlim_t limit_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static scratch_folder folder;
  static const fs::path home = fs::current_path();
  static listing now;
  static const bool size_signal_ignored = std::signal(SIGXFSZ, SIG_IGN) != SIG_ERR;
  check(size_signal_ignored, "SIGXFSZ is ignored");

  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  plan run;
  if (!decode(bytes, run)) return 0;
  const std::vector<std::string>& args = run.args;
  const std::string_view input = bytes;
  const command cmd(args, run.hungarian_locale);
  const bool test = !cmd.fault && !cmd.help && !cmd.version;
  if (test && (cmd.trace || cmd.explain) && !small(decomposition(input))) return 0;

  run_record r;
  r.before = before_run(input);
  folder.restore(now, r.before);
  std::istringstream in(stdin_bytes);
  std::ostringstream out, err;
  run_environment env;
  if (run.hungarian_locale) env.lang = "hu_HU.UTF-8";
  fs::current_path(folder.path());
  if (run.size_limit) {
    const file_size_limit limit(std::max<rlim_t>(*run.size_limit, size));
    r.size_limit = limit.limit();
    r.status = run_lossless(args, env, in, out, err);
  } else {
    r.status = run_lossless(args, env, in, out, err);
  }
  fs::current_path(home);
  r.out = out.str();
  r.err = err.str();
  r.after = list(folder.path());
  now = r.after;
  context = run_text(args, r);

  check(r.status == status_ok || r.status == status_failed || r.status == status_usage ||
            r.status == status_lossy,
        "the exit status is 0, 1, 2 or 3");
  r.lines = error_lines(r.err);
  for (std::size_t k = 0; k < r.out.size(); ++k)
    check(r.out[k] != '\n' || (k > 0 && r.out[k - 1] == '\r'),
          "every line of standard output ends with CR LF");
  const bool reads_stdin =
      test && (cmd.batch ? std::find(cmd.names.begin(), cmd.names.end(), "-") != cmd.names.end()
                         : cmd.input() == "-");
  check(in.rdbuf()->pubseekoff(0, std::ios::cur, std::ios::in) ==
            std::streamoff(reads_stdin ? stdin_bytes.size() : 0),
        "standard input is read whole for the INPUT -, and not read otherwise");
  if (cmd.fault) {
    check_failed(r, status_usage, {}, *cmd.fault, "", "",
                 "a fault of the command line exits with 2, is named and touches no file");
    check(r.lines.size() == 1 && r.lines[0] == "lossless: " + *cmd.fault,
          "a fault of the command line is the one error line");
    if (cmd.json)
      check_json_failure(r.out, std::nullopt, *cmd.fault, status_usage);
    else
      check(r.out.empty(), "a fault of the command line writes nothing to standard output");
  } else if (!test) {
    check_help_or_version(cmd, r);
  } else if (cmd.batch) {
    check_batch(cmd, r, folder);
  } else {
    check_test(cmd, r, folder);
  }
  return 0;
}
