/*
 * Turns the argument list and the locale variables into one options value, and holds the help text
 * in both languages. parse settles the language and the UTF-8 flag from the environment first,
 * then reads the arguments from left to right, with small helpers that write into the same options
 * object. A fault does not stop the reading: the first one noted stays, so the order in which the
 * checks run decides which message is kept. Checks that need the whole command line come after the
 * loop, and the file names are shared out last.
 */
#include "options.h"

#include <cctype>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// The help in each language. Both list the same options.
const char* const usage_en =
    "usage: lossless [OPTION...] [INPUT [RESULT]]\r\n"
    "       lossless --batch [OPTION...] INPUT...\r\n"
    "\r\n"
    "Decides by the tableau test (the chase) whether the decomposition in INPUT\r\n"
    "is lossless under its functional dependencies, writes one line break to\r\n"
    "standard output and writes RESULT: a copy of INPUT and the verdict.\r\n"
    "\r\n"
    "  INPUT              the problem, default input2k.txt; - reads standard input\r\n"
    "  RESULT             the result file, default output.txt; - writes it to\r\n"
    "                     standard output, after the line break\r\n"
    "\r\n"
    "  -t, --trace        write the dependencies and the tableau to standard\r\n"
    "                     output, as built and after every application that\r\n"
    "                     changed it\r\n"
    "  -e, --explain      write why the verdict holds: the steps of the chase that\r\n"
    "                     a complete row needs, or those that made the\r\n"
    "                     counterexample; after the trace when -t is given too\r\n"
    "      --explain=all  the same, with nothing left out however long\r\n"
    "      --table        write the tableau as built, a row per scheme, as a\r\n"
    "                     worksheet: without the steps and the verdict; before\r\n"
    "                     the trace and the explanation when they are asked for\r\n"
    "      --format=FORMAT\r\n"
    "                     the form of the table, the trace and the explanation:\r\n"
    "                     text (the default), markdown (GitHub's tables), latex\r\n"
    "                     (a tabular to \\input into a document) or\r\n"
    "                     latex-document (a document for pdflatex); cells that\r\n"
    "                     hold another symbol than they were built with are bold\r\n"
    "  -v, --verdict      write the verdict as a line after the line break, in\r\n"
    "                     UTF-8 when the locale is UTF-8, else as RESULT has it\r\n"
    "      --status       exit with status 3 when the verdict is not lossless\r\n"
    "      --json         write the run as one JSON object in place of the line\r\n"
    "                     break, with the explanation and with -t the trace;\r\n"
    "                     RESULT is written as usual\r\n"
    "      --batch        take every file name as an INPUT and write no RESULT:\r\n"
    "                     a line per input, \"INPUT: verdict\" or \"INPUT: error:\r\n"
    "                     ...\", or with --json an object per line\r\n"
    "      --lang=LANG    the language of the explanation, the trace's verdict\r\n"
    "                     and this text: en or hu; by default hu when the first\r\n"
    "                     of LC_ALL, LC_MESSAGES and LANG that is set starts\r\n"
    "                     with hu\r\n"
    "      --strict       treat every warning about the input as an error\r\n"
    "  -h, --help         show this text and exit\r\n"
    "      --version      show the version and exit\r\n"
    "      --             end the options; later arguments are file names\r\n"
    "\r\n"
    "Short options may share one dash: \"-te\" is -t -e. A file named - is ./-.\r\n"
    "\r\n"
    "INPUT holds one scheme per line, its attribute names separated by commas,\r\n"
    "then an empty line, then one dependency per line, such as A,B->C. Names\r\n"
    "are taken byte for byte: a space belongs to the name and case matters.\r\n"
    "\r\n"
    "Exit status: 0 verdict written, 1 run failed (RESULT left as it was; with\r\n"
    "--batch, an input failed), 2 a fault of the command line (no file\r\n"
    "touched), 3 with --status, not lossless (with --batch, an input was not\r\n"
    "lossless and none failed).\r\n";

// usage_text hands out this text without looking at options::utf8, so its accented letters keep
// the encoding they were compiled in. Nothing ties the two texts together: an option added to one
// has to be added to the other by hand.
const char* const usage_hu =
    "használat: lossless [KAPCSOLÓ...] [BEMENET [EREDMÉNY]]\r\n"
    "           lossless --batch [KAPCSOLÓ...] BEMENET...\r\n"
    "\r\n"
    "A táblás módszerrel (chase) eldönti, hogy a BEMENET felbontása\r\n"
    "veszteségmentes-e a funkcionális függőségekre nézve, egy sortörést ír a\r\n"
    "szabványos kimenetre, és megírja az EREDMÉNY fájlt: a BEMENET másolatát és\r\n"
    "a döntést.\r\n"
    "\r\n"
    "  BEMENET            a feladat, alapértelmezés szerint input2k.txt; - esetén\r\n"
    "                     a szabványos bemenet\r\n"
    "  EREDMÉNY           az eredményfájl, alapértelmezés szerint output.txt; -\r\n"
    "                     esetén a szabványos kimenetre kerül, a sortörés után\r\n"
    "\r\n"
    "  -t, --trace        a függőségek és a tábla kiírása a szabványos kimenetre,\r\n"
    "                     kezdetben és minden olyan lépés után, amely\r\n"
    "                     változtatott rajta\r\n"
    "  -e, --explain      annak kiírása, miért helyes a döntés: a chase azon\r\n"
    "                     lépései, amelyek után egy sor csupa megkülönböztetett\r\n"
    "                     szimbólumból áll, vagy amelyek az ellenpéldát adják;\r\n"
    "                     a -t mellett a nyomkövetés után\r\n"
    "      --explain=all  ugyanez, semmit sem hagy ki, bármilyen hosszú\r\n"
    "      --table        a kiinduló tábla kiírása, sémánként egy sor,\r\n"
    "                     munkalapként: a lépések és a döntés nélkül; a -t és a\r\n"
    "                     -e mellett a nyomkövetés és a magyarázat előtt\r\n"
    "      --format=FORMA\r\n"
    "                     a tábla, a nyomkövetés és a magyarázat formája: text\r\n"
    "                     (alapértelmezés), markdown (GitHub-táblázatok), latex\r\n"
    "                     (tabular, amely \\input-tal illeszthető egy\r\n"
    "                     dokumentumba) vagy latex-document (teljes dokumentum a\r\n"
    "                     pdflatex számára); a kezdetitől eltérő szimbólumot\r\n"
    "                     tartalmazó cellák félkövérek\r\n"
    "  -v, --verdict      a döntés kiírása egy sorban a sortörés után: UTF-8\r\n"
    "                     kódolással, ha a területi beállítás UTF-8, különben\r\n"
    "                     úgy, ahogy az EREDMÉNY tartalmazza\r\n"
    "      --status       3-as kilépési kód, ha a felbontás nem veszteségmentes\r\n"
    "      --json         a futás egyetlen JSON-objektumként a sortörés helyett,\r\n"
    "                     a magyarázattal, a -t mellett a nyomkövetéssel is;\r\n"
    "                     az EREDMÉNY a szokásos módon készül\r\n"
    "      --batch        minden fájlnév BEMENET, és EREDMÉNY nem készül:\r\n"
    "                     bemenetenként egy sor, \"BEMENET: döntés\" vagy\r\n"
    "                     \"BEMENET: error: ...\", a --json mellett soronként egy\r\n"
    "                     objektum\r\n"
    "      --lang=NYELV   a magyarázat, a nyomkövetés döntéssora és e szöveg\r\n"
    "                     nyelve: en vagy hu; alapértelmezés szerint hu, ha az\r\n"
    "                     LC_ALL, LC_MESSAGES és LANG közül az első beállított\r\n"
    "                     hu-val kezdődik\r\n"
    "      --strict       a bemenetre vonatkozó minden figyelmeztetés hibának\r\n"
    "                     számít\r\n"
    "  -h, --help         e szöveg kiírása és kilépés\r\n"
    "      --version      a verziószám kiírása és kilépés\r\n"
    "      --             a kapcsolók vége; a további argumentumok fájlnevek\r\n"
    "\r\n"
    "A rövid kapcsolók összevonhatók: \"-te\" ugyanaz, mint -t -e. Egy - nevű\r\n"
    "fájl neve a parancssorban ./-.\r\n"
    "\r\n"
    "A BEMENET soronként egy sémát tartalmaz, az attribútumneveket vesszővel\r\n"
    "elválasztva, majd egy üres sort, majd soronként egy függőséget, például\r\n"
    "A,B->C. A nevek bájtról bájtra számítanak: a szóköz a név része, és a kis-\r\n"
    "és nagybetűk különböznek.\r\n"
    "\r\n"
    "Kilépési kód: 0 a döntés megírva, 1 sikertelen futás (az EREDMÉNY\r\n"
    "változatlan; a --batch mellett egy bemenet hibás), 2 hibás parancssor (egy\r\n"
    "fájl sem változik), 3 a --status mellett: nem veszteségmentes (a --batch\r\n"
    "mellett egy bemenet nem veszteségmentes, és egyik sem hibás).\r\n";

// The first of `values` that is set and not empty, or empty.
std::string first_set(std::initializer_list<const std::string*> values) {
  // An empty variable counts as one that is not set: with LC_ALL and LC_MESSAGES empty and LANG
  // "hu_HU", the result is "hu_HU".
  for (const std::string* value : values)
    if (!value->empty()) return *value;
  // With nothing set, both callers get an empty string, which matches neither of their tests: the
  // language is then English and the terminal is taken not to be UTF-8.
  return {};
}

// The language of the locale when the command line names none (driver.h).
language locale_language(const run_environment& env) {
  // The first variable that is set decides alone, even if it names another language: LC_ALL "C"
  // with LANG "hu_HU" gives English.
  const std::string value = first_set({&env.lc_all, &env.lc_messages, &env.lang});
  // compare cuts its range to the length of the string, so an empty or one-letter value is simply
  // unequal. Case counts here, unlike in locale_utf8.
  return value.compare(0, 2, "hu") == 0 ? language::hu : language::en;
}

// Whether the locale's characters are UTF-8 (driver.h): its name holds
// "UTF-8" or "UTF8" in any case, as "hu_HU.UTF-8" and "C.utf8" do.
bool locale_utf8(const run_environment& env) {
  // LC_CTYPE stands where locale_language has LC_MESSAGES, as it is the category that governs
  // characters. Language and encoding may therefore come from different variables.
  std::string value = first_set({&env.lc_all, &env.lc_ctype, &env.lang});
  // tolower is defined only for EOF and the values of unsigned char; where char is signed, a byte
  // above 0x7f would reach it as a negative number without the inner cast.
  for (char& ch : value) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return value.find("utf-8") != std::string::npos || value.find("utf8") != std::string::npos;
}

// Notes a fault of the command line, unless an earlier one was noted: the
// run ends with status 2 and touches no file.
void fault(options& o, std::string lead, std::string name, std::string tail) {
  // Callers need not look for an earlier fault themselves, and may report several in a row. For
  // "--foo --lang=xx" the fault about --foo stays and the one about xx is dropped.
  if (o.usage_fault) return;
  failure f;
  f.lead = std::move(lead);
  f.name = std::move(name);
  f.tail = std::move(tail);
  f.status = status_usage;
  o.usage_fault = std::move(f);
}

// Takes the value of --lang, which must match exactly: "hu_HU" is a fault here, though the locale
// test accepts it. After a fault the language stays as it was, from the locale or an earlier
// --lang.
void set_language(options& o, const std::string& value) {
  if (value == "en")
    o.lang = language::en;
  else if (value == "hu")
    o.lang = language::hu;
  else
    fault(o, "unknown language ", value, "; --lang takes en or hu");
}

// The format of --format's value; latex-document is LaTeX as a whole
// document.
void set_format(options& o, const std::string& value) {
  // Two names share table_format::latex, so the format alone cannot tell them apart;
  // latex_document carries the difference.
  const std::pair<const char*, table_format> formats[] = {{"text", table_format::text},
                                                          {"markdown", table_format::markdown},
                                                          {"latex", table_format::latex},
                                                          {"latex-document", table_format::latex}};
  for (const auto& [name, format] : formats)
    if (value == name) {
      o.format = format;
      // Assigned on every match, not just set for latex-document, so that a later --format undoes
      // an earlier one: "--format=latex-document --format=latex" ends with false.
      o.latex_document = value == "latex-document";
      return;
    }
  // Reached only when no name matched; format and latex_document then keep their earlier values.
  fault(o, "unknown format ", value, "; --format takes text, markdown, latex or latex-document");
}

// The --format given, as a fault names it.
std::string format_option(const options& o) {
  // Meant for a format other than text, which would come out as "--format=latex"; check_together
  // calls it only then. The spelling with "=" is used even if the value was given as the next
  // argument.
  if (o.format == table_format::markdown) return "--format=markdown";
  return o.latex_document ? "--format=latex-document" : "--format=latex";
}

// Overwrites a version request, while set_version gives way to help, so the two options may come
// in either order with the same result.
void set_help(options& o) { o.action = options::help; }

void set_version(options& o) {
  if (o.action != options::help) o.action = options::version;
}

// A short option, or several sharing one dash ("-te"). A letter that is no
// option is named as a whole UTF-8 character, with its bundle.
void read_letters(options& o, const std::string& arg) {
  // Starts after the dash. parse sends only arguments of two bytes or more whose second byte is no
  // dash, so there is at least one letter to read. For "-te", index 1 sets trace and index 2 sets
  // explain.
  for (std::size_t at = 1; at < arg.size(); ++at) {
    if (arg[at] == 't')
      o.trace = true;
    else if (arg[at] == 'e')
      o.explain = true;
    else if (arg[at] == 'v')
      o.verdict = true;
    else if (arg[at] == 'h')
      set_help(o);
    else {
      // One past the last byte of the unknown character, which is a single byte unless it starts a
      // longer UTF-8 sequence.
      std::size_t end = at + 1;
      // A byte with its top two bits set leads a sequence, and those that continue it have 10
      // there. The loop stops at the end of the argument and after four bytes, the longest UTF-8
      // character. For "-é", bytes 2d c3 a9, end goes from 2 to 3 and the message holds the whole
      // letter, not half of it.
      if ((static_cast<unsigned char>(arg[at]) & 0xc0) == 0xc0)
        while (end < arg.size() && end < at + 4 &&
               (static_cast<unsigned char>(arg[end]) & 0xc0) == 0x80)
          ++end;
      const std::string letter = "-" + arg.substr(at, end - at);
      // A lone letter with its dash is the whole argument, so naming the bundle would say the same
      // twice: "-x" is reported as it is, while "-tx" is reported as "-x" in "-tx".
      const std::string bundle = arg == letter ? "" : " in " + in_quotes(arg);
      fault(o, "unknown option ", letter, bundle + "; try 'lossless --help'");
      // The loop's own increment then steps to the byte after the character; its later bytes are
      // not read as letters of their own.
      at = end - 1;
    }
  }
}

// The faults that only the whole command line shows.
void check_together(options& o, const std::vector<std::string>& names) {
  // An explicit --format=text cannot be told from the default, so it conflicts with nothing.
  const bool formatted = o.format != table_format::text;
  const std::string format = formatted ? format_option(o) : "";
  if (o.json) {
    // The order of the entries picks the name in the message: "--json --table -e" complains of
    // --explain. --trace is not listed, since it may go with --json. --explain=all needs no entry,
    // because it sets explain too.
    const std::pair<bool, std::string> others[] = {{o.explain, "--explain"},
                                                   {o.verdict, "--verdict"},
                                                   {o.table, "--table"},
                                                   {formatted, format}};
    for (const auto& [given, name] : others)
      if (given) fault(o, "option ", "--json", " does not go with '" + name + "'");
  }
  if (o.batch) {
    // Comes after the checks for --json, so "--batch --json --table" is reported as a conflict
    // with --json. --explain, --trace and --verdict are let through.
    const std::pair<bool, std::string> others[] = {{o.table, "--table"}, {formatted, format}};
    for (const auto& [given, name] : others)
      if (given) fault(o, "option ", "--batch", " does not go with '" + name + "'");
  }
  // A format needs something to shape. With --json or --batch a fault about the format has already
  // been noted above, and this one then changes nothing.
  if (formatted && !o.explain && !o.trace && !o.table)
    fault(o, "option ", format, " needs --explain, --trace or --table");
  // Counts the names as gathered, so this has to run before parse moves them into inputs.
  if (o.batch && names.empty()) fault(o, "option ", "--batch", " needs at least one INPUT");
}

}  // namespace

// Goes through the arguments once. File names are only gathered on the way, because --batch may
// follow them and changes what they mean.
options parse(const std::vector<std::string>& args, const run_environment& env) {
  options o;
  // Set before the loop, so that a --lang among the arguments replaces the locale's choice.
  o.lang = locale_language(env);
  o.utf8 = locale_utf8(env);
  std::vector<std::string> names;
  bool only_names = false;
  // Counts by index because --lang and --format may take the next argument as their value and step
  // over it. That value is taken whatever it looks like: "--lang --json" asks for the language
  // "--json", which is a fault.
  for (std::size_t k = 0; k < args.size(); ++k) {
    const std::string& arg = args[k];
    // The length test makes a lone "-" and an empty argument file names, and lets the branches
    // below read arg[1]. After "--" even "--trace" is a name.
    if (only_names || arg.size() < 2 || arg[0] != '-')
      names.push_back(arg);
    else if (arg == "--")
      only_names = true;
    else if (arg == "--trace")
      o.trace = true;
    else if (arg == "--explain")
      o.explain = true;
    else if (arg == "--explain=all")
      o.explain = o.explain_all = true;
    else if (arg == "--verdict")
      o.verdict = true;
    else if (arg == "--status")
      o.status = true;
    else if (arg == "--json")
      o.json = true;
    else if (arg == "--batch")
      o.batch = true;
    else if (arg.compare(0, 7, "--lang=") == 0)
      set_language(o, arg.substr(7));
    else if (arg == "--lang" && k + 1 < args.size())
      set_language(o, args[++k]);
    else if (arg == "--lang")
      fault(o, "option ", arg, " needs a language, en or hu");
    else if (arg == "--table")
      o.table = true;
    else if (arg.compare(0, 9, "--format=") == 0)
      set_format(o, arg.substr(9));
    else if (arg == "--format" && k + 1 < args.size())
      set_format(o, args[++k]);
    else if (arg == "--format")
      fault(o, "option ", arg, " needs a format, text, markdown, latex or latex-document");
    else if (arg == "--strict")
      o.strict = true;
    else if (arg == "--help")
      set_help(o);
    else if (arg == "--version")
      set_version(o);
    else if (arg[1] == '-')
      fault(o, "unknown option ", arg, "; try 'lossless --help'");
    else
      read_letters(o, arg);
  }
  // Skipped for help and version, where a clash such as "--json -e" does not matter. Faults noted
  // in the loop stay in usage_fault even then.
  if (o.action == options::decide) check_together(o, names);
  // inname and outname keep their defaults under --batch, and ignored stays empty.
  if (o.batch) {
    o.inputs = std::move(names);
    return o;
  }
  // Names that are not given leave the defaults in place. For "a b c d", a is the input, b the
  // result, and c and d go to ignored.
  if (names.size() > 0) o.inname = names[0];
  if (names.size() > 1) o.outname = names[1];
  if (names.size() > 2) o.ignored.assign(names.begin() + 2, names.end());
  return o;
}

const char* usage_text(language lang) { return lang == language::hu ? usage_hu : usage_en; }
