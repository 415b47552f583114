// The whole run of the tool: exit status, standard output and error, and
// every file a run leaves behind, byte for byte. Most runs call run_lossless
// in this process, in a scratch directory; a few run the real executable, so
// that its arguments, its exit status and the bytes of its standard output
// stay covered, and the runs under resource limits need it.

#include "driver.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <streambuf>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "decomposition.h"
#include "explain.h"
#include "generate.h"
#include "helpers.h"
#include "json_output.h"
#include "result_file.h"
#include "text_fields.h"

namespace fs = std::filesystem;

namespace {

// How a case runs: run_lossless here, or the executable as a process.
enum class runner { in_process, executable };

// Neither branch passes a locale or a standard input, so the tables that go through here
// (run_cases and the option_case tables) can do without both. Cases that need them call
// run_in_process with its further arguments, as run_stream_cases does, or set them up in the shell
// line given to run_tool_limited.
run_result run_with(runner how, const std::vector<std::string>& args, const fs::path& dir) {
  return how == runner::executable ? run_tool(args, dir) : run_in_process(args, dir);
}

// The suffix lets a failure message tell which path broke. When a row fails as a process, the
// cause may lie in how arguments, exit status or output bytes cross the process boundary; a row
// without the suffix ran inside this process and can be followed in a debugger.
std::string case_name(const char* name, runner how) {
  return std::string(name) + (how == runner::executable ? " (executable)" : "");
}

// Stands for a result left by a previous run. A case that puts it in the result file and expects a
// failure proves that the run did not touch that file. Four copies in a row, 76 bytes, are longer
// than the new result that replaces them, so a write that kept the old tail would show.
const std::string kept = "an earlier result\r\n";

// The system's reason for a file that is not there.
const std::string no_such_file = std::strerror(ENOENT);

// The reason write_result gives for `name` in a folder holding a folder
// "sub" and nothing else: the reason a run must name.
std::string write_reason(const std::string& name) {
  // A fresh folder for each call, so that the answer depends on the name alone and not on files of
  // the case that asks. The cases that use "sub" as a result name create the same folder
  // themselves, through their dirs field.
  scratch_dir dir;
  fs::create_directory(dir / "sub");
  // The text to write is empty because only the error matters here. The error_code converts to
  // false when nothing went wrong, and then the word "written" is returned, which matches no
  // system message and so makes a comparison fail with a readable text.
  const std::error_code why = write_result((dir / name).string(), "");
  return why ? why.message() : "written";
}

// The reason the system gives for reading the file `name`, which is not
// there: ENOENT, or EINVAL for a name it does not take (Windows takes no
// control byte in one).
std::string read_reason(const std::string& name) {
  // A successful library call need not reset errno, so a value left by an earlier failure could be
  // taken for this one. For the same reason the value is read straight after the open, before
  // another call can change it.
  errno = 0;
  std::ifstream in(name, std::ios::binary);
  return std::strerror(errno);
}

#ifndef _WIN32
// Those reasons are the system's own.
TEST(driver, names_the_system_reason_for_the_result_file) {
  // The expected error lines in run_cases take their reason from write_reason, and so from
  // write_result itself. That alone would accept whatever reason write_result gives. This test
  // ties the two names those cases use to fixed codes: ENOENT where the folder is missing, EISDIR
  // where the name is a folder.
  EXPECT_EQ(write_reason("missing/res.txt"), std::strerror(ENOENT));
  EXPECT_EQ(write_reason("sub"), std::strerror(EISDIR));
}
#endif

// A line on standard error, the same bytes on every platform.
std::string error_line(const std::string& text) { return "lossless: " + text + "\n"; }

// The help in each language, every line ended by CR LF like everything the
// tool writes.
const std::string usage_en =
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

// The same bytes are expected whatever charset the locale names: the language tests compare with
// this text under hu_HU.UTF-8, under plain hu and under hu_HU.ISO-8859-2. The help is therefore
// not converted for the terminal, unlike the line that -v writes. A change to an option has to be
// made in both languages, since both texts are compared whole.
const std::string usage_hu =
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

// The number comes from the LOSSLESS_VERSION macro, so a new version needs no edit in the tests.
// What they fix is the form around it: the tool's name, one space, the number, and CR LF at the
// end as in the help.
const std::string version_text = std::string("lossless ") + LOSSLESS_VERSION + "\r\n";

// --- Files in, files out -----------------------------------------------------

struct run_case {
  // Goes through case_name into the failure messages; the rows share one test, so this is the only
  // thing that tells them apart there.
  const char* name;
  runner how;
  // The arguments as a user types them after the tool's name; the name itself is not among them.
  // An empty list makes the run fall back on input2k.txt and output.txt.
  std::vector<std::string> args;
  std::map<std::string, std::string> before;  // files there before the run
  int status;
  // Compared whole. A run that gets as far as its verdict gives the single line break even if
  // writing the result file then fails, while a run that stops at its input gives nothing. The
  // field thus also tells how far the run came.
  std::string out;
  std::string err;
  // Laid over the files of before. An empty map does not mean that nothing is checked: it means
  // that the files of before must come through unchanged.
  std::map<std::string, std::string> after;  // files the run writes; the others stay as they were
  // Needed because expect_files looks only at the names it is given and would not notice an extra
  // file. "my" in the case with spaces, for example, would appear if the argument "my result.txt"
  // were split at its blank.
  std::vector<std::string> absent;           // names the run must not create
  // Comes last and has a default so that the many rows without directories can leave it out.
  std::vector<std::string> dirs = {};        // directories there before the run
};

// Rows with "sub" or a missing folder as RESULT expect "\r\n", since standard output is written
// before the result file; rows where both names are one file expect nothing, since that is found
// earlier. The NUL case passes a length because a C string would end at the NUL; its 14 bytes stop
// at the R. Names are cut at 100 bytes, but not inside a character: 99 x, a two-byte é and two
// more x make 103 bytes, and 99 are shown.
const std::vector<run_case> run_cases = {
    {"default names",
     runner::executable,
     {},
     {{"input2k.txt", worked_input}},
     0,
     "\r\n",
     "",
     {{"output.txt", worked_result}},
     {}},
    {"one argument writes output.txt",
     runner::in_process,
     {"in.txt"},
     {{"in.txt", worked_input}, {"input2k.txt", lossy_input}},
     0,
     "\r\n",
     "",
     {{"output.txt", worked_result}},
     {}},
    {"two arguments",
     runner::in_process,
     {"in.txt", "res.txt"},
     {{"in.txt", lossy_input}},
     0,
     "\r\n",
     "",
     {{"res.txt", lossy_result}},
     {"output.txt"}},
    {"file names with spaces",
     runner::executable,
     {"my input.txt", "my result.txt"},
     {{"my input.txt", worked_input}},
     0,
     "\r\n",
     "",
     {{"my result.txt", worked_result}},
     {"my", "output.txt"}},
    {"further arguments are ignored, with a warning",
     runner::in_process,
     {"in.txt", "res.txt", "more.txt", "x\ty"},
     {{"in.txt", worked_input}},
     0,
     "\r\n",
     error_line("warning: arguments after RESULT are ignored: 'more.txt' 'x\\ty'"),
     {{"res.txt", worked_result}},
     {"output.txt", "more.txt"}},
    {"an existing result file is replaced",
     runner::in_process,
     {"in.txt", "res.txt"},
     {{"in.txt", worked_input}, {"res.txt", kept + kept + kept + kept}},
     0,
     "\r\n",
     "",
     {{"res.txt", worked_result}},
     {}},
    {"CR LF input",
     runner::in_process,
     {"in.txt", "res.txt"},
     {{"in.txt", "P,Q\r\nQ,R\r\n\r\nQ->R\r\n"}},
     0,
     "\r\n",
     "",
     {{"res.txt", worked_result}},
     {}},
    {"no final line break",
     runner::in_process,
     {"in.txt", "res.txt"},
     {{"in.txt", "P,Q\nQ,R\n\nQ->R"}},
     0,
     "\r\n",
     "",
     {{"res.txt", "P,Q\r\nQ,R\r\n\r\nQ->R\r\n\r\nvesztes\xe9gmentes"}},
     {}},
    {"0x1A ends the data for the reader and the copy",
     runner::in_process,
     {"in.txt", "res.txt"},
     {{"in.txt", "P,Q\nQ,R\n\n\x1aQ->R\n"}},
     0,
     "\r\n",
     "",
     {{"res.txt", "P,Q\r\nQ,R\r\n\r\n\r\n\r\nnem vesztes\xe9gmentes"}},
     {}},
    {"a lone CR is an ordinary byte",
     runner::in_process,
     {"in.txt", "res.txt"},
     {{"in.txt", "P,Q\nQ\r,R\n\nQ->R\n"}},
     0,
     "\r\n",
     "",
     {{"res.txt", "P,Q\r\nQ\r,R\r\n\r\nQ->R\r\n\r\n\r\nnem vesztes\xe9gmentes"}},
     {}},
    {"lines after the dependency block are echoed only",
     runner::in_process,
     {"in.txt", "res.txt"},
     {{"in.txt", "P,Q\nQ,R\n\n\nQ->R\n"}},
     0,
     "\r\n",
     error_line("in.txt:5: warning: line holds \"->\" after the empty line 4 that ends the "
                "dependencies; it is not read"),
     {{"res.txt", "P,Q\r\nQ,R\r\n\r\n\r\nQ->R\r\n\r\n\r\nnem vesztes\xe9gmentes"}},
     {}},
    {"empty input",
     runner::in_process,
     {"in.txt", "res.txt"},
     {{"in.txt", ""}},
     0,
     "\r\n",
     error_line("in.txt:1: warning: no schemes: the input is empty"),
     {{"res.txt", "\r\n\r\nnem vesztes\xe9gmentes"}},
     {}},
    {"a single scheme ignores unknown names",
     runner::in_process,
     {"in.txt", "res.txt"},
     {{"in.txt", "P,Q\n\nX->Y\n"}},
     0,
     "\r\n",
     "",
     {{"res.txt", "P,Q\r\n\r\nX->Y\r\n\r\n\r\nvesztes\xe9gmentes"}},
     {}},

    {"missing input",
     runner::in_process,
     {"missing.txt", "res.txt"},
     {{"res.txt", kept}},
     1,
     "",
     error_line("missing.txt: cannot read the input file: " + no_such_file),
     {},
     {}},
    {"missing input creates no result file",
     runner::in_process,
     {"missing.txt"},
     {},
     1,
     "",
     error_line("missing.txt: cannot read the input file: " + no_such_file),
     {},
     {"output.txt"}},
    {"missing default input",
     runner::executable,
     {},
     {{"output.txt", kept}},
     1,
     "",
     error_line("input2k.txt: cannot read the input file: " + no_such_file),
     {},
     {}},
    {"input is a directory",
     runner::in_process,
     {"sub", "res.txt"},
     {{"res.txt", kept}},
     1,
     "",
     error_line(std::string("sub: cannot read the input file: ") + std::strerror(EISDIR)),
     {},
     {},
     {"sub"}},
    {"unknown name on the right",
     runner::executable,
     {"in.txt", "res.txt"},
     {{"in.txt", "P,Q\nQ,R\n\nQ->R\nR->S\n"}, {"res.txt", kept}},
     1,
     "",
     error_line("in.txt:5: dependency names 'S', which no scheme holds"),
     {},
     {}},
    {"unknown name on the left is found first",
     runner::in_process,
     {"in.txt", "res.txt"},
     {{"in.txt", "P,Q\nQ,R\n\nX,Q->Y\n"}, {"res.txt", kept}},
     1,
     "",
     error_line("in.txt:4: dependency names 'X', which no scheme holds"),
     {},
     {}},
    {"unknown name creates no result file",
     runner::in_process,
     {"in.txt"},
     {{"in.txt", "P,Q\nQ,R\n\nR->S\n"}},
     1,
     "",
     error_line("in.txt:4: dependency names 'S', which no scheme holds"),
     {},
     {"output.txt"}},
    {"no schemes: the first right-hand name",
     runner::in_process,
     {"in.txt", "res.txt"},
     {{"in.txt", "\nP->Q,R\n"}, {"res.txt", kept}},
     1,
     "",
     error_line("in.txt:1: warning: no schemes: the first line is empty") +
         error_line("in.txt:2: dependency names 'Q', which no scheme holds"),
     {},
     {}},
    {"control bytes of a name are escaped",
     runner::in_process,
     {"in.txt", "res.txt"},
     {{"in.txt", "P,Q\nQ,R\n\nQ->R\x1b]0;x\x07\x1b[2J\t\r\x7f\n"}, {"res.txt", kept}},
     1,
     "",
     error_line("in.txt:4: dependency names 'R\\x1b]0;x\\x07\\x1b[2J\\t\\r\\x7f', which no "
                "scheme holds"),
     {},
     {}},
    {"a NUL byte of a name is escaped",
     runner::in_process,
     {"in.txt", "res.txt"},
     {{"in.txt", std::string("P,Q\nQ,R\n\nQ->\0R\n", 14)}, {"res.txt", kept}},
     1,
     "",
     error_line("in.txt:4: dependency names '\\x00R', which no scheme holds"),
     {},
     {}},
    {"a long name is cut, with its length",
     runner::in_process,
     {"in.txt", "res.txt"},
     {{"in.txt", "P,Q\nQ,R\n\nQ->" + std::string(10000, 'x') + "\n"}, {"res.txt", kept}},
     1,
     "",
     error_line("in.txt:4: dependency names '" + std::string(100, 'x') +
                "...' (10000 bytes), which no scheme holds"),
     {},
     {}},
    {"a long name is cut before a UTF-8 character",
     runner::in_process,
     {"in.txt", "res.txt"},
     {{"in.txt", "P,Q\nQ,R\n\nQ->" + std::string(99, 'x') + "\xc3\xa9xx\n"}, {"res.txt", kept}},
     1,
     "",
     error_line("in.txt:4: dependency names '" + std::string(99, 'x') +
                "...' (103 bytes), which no scheme holds"),
     {},
     {}},
    {"a name of 100 bytes is shown whole",
     runner::in_process,
     {"in.txt", "res.txt"},
     {{"in.txt", "P,Q\nQ,R\n\nQ->" + std::string(100, 'x') + "\n"}, {"res.txt", kept}},
     1,
     "",
     error_line("in.txt:4: dependency names '" + std::string(100, 'x') +
                "', which no scheme holds"),
     {},
     {}},
    {"the trace is written before the result file fails",
     runner::in_process,
     {"-t", "in.txt", "missing/res.txt"},
     {{"in.txt", worked_input}},
     1,
     "Q ->R \r\nP\tQ\tR\t\r\na1\ta2\tb13\t\r\nb21\ta2\ta3\t\r\n"
     "pass 1, Q ->R \r\nP\tQ\tR\t\r\na1\ta2\ta3\t\r\nb21\ta2\ta3\t\r\n"
     "row 1 (P,Q) holds distinguished symbols only: the decomposition is lossless\r\n\r\n",
     error_line("missing/res.txt: cannot write the result file: " +
                write_reason("missing/res.txt")),
     {},
     {"missing"}},
    {"result file in a missing directory",
     runner::in_process,
     {"in.txt", "missing/res.txt"},
     {{"in.txt", worked_input}},
     1,
     "\r\n",
     error_line("missing/res.txt: cannot write the result file: " +
                write_reason("missing/res.txt")),
     {},
     {"missing"}},
    {"result file is a directory",
     runner::in_process,
     {"in.txt", "sub"},
     {{"in.txt", worked_input}},
     1,
     "\r\n",
     error_line("sub: cannot write the result file: " + write_reason("sub")),
     {},
     {},
     {"sub"}},
    {"same file",
     runner::in_process,
     {"in.txt", "in.txt"},
     {{"in.txt", worked_input}},
     1,
     "",
     error_line("in.txt: the input and result files are the same file"),
     {},
     {}},
    {"same file through another path",
     runner::in_process,
     {"in.txt", "sub/../in.txt"},
     {{"in.txt", worked_input}},
     1,
     "",
     error_line("sub/../in.txt: the input and result files are the same file"),
     {},
     {},
     {"sub"}},
    {"same default file",
     runner::in_process,
     {"output.txt"},
     {{"output.txt", worked_input}},
     1,
     "",
     error_line("output.txt: the input and result files are the same file"),
     {},
     {}},
};

// Every file of `expected` holds exactly its bytes.
void expect_files(const scratch_dir& dir, const std::map<std::string, std::string>& expected,
                  const std::string& name) {
  // Walks the expected names, not the directory, so a file nobody listed passes unseen. Tests that
  // must notice such files compare the whole directory through snapshot or file_names.
  for (const auto& [file, bytes] : expected) {
    // An ASSERT leaves this function at once, so a missing file is reported as missing and not as
    // wrong content as well. It returns from this helper only; the caller goes on to its absent
    // names and to the next case.
    ASSERT_TRUE(fs::is_regular_file(dir / file)) << name << ": " << file;
    EXPECT_EQ(read_bytes(dir / file), bytes) << name << ": " << file;
  }
}

// A row passes through three stages: its directories and files are laid out in a new scratch
// directory, the run takes place there, then status, streams and files are compared. EXPECT is
// used throughout, so one wrong row does not hide the rest of the table.
TEST(driver, reads_the_input_and_writes_the_result_or_one_error_line) {
  for (const run_case& c : run_cases) {
    const std::string name = case_name(c.name, c.how);
    scratch_dir dir;
    // Directories come first so that a file of the row could also be placed inside one of them;
    // write_bytes is not asked to create folders here.
    for (const std::string& d : c.dirs) fs::create_directory(dir / d);
    for (const auto& [file, bytes] : c.before) write_bytes(dir / file, bytes);

    run_result r = run_with(c.how, c.args, dir.path());
    EXPECT_EQ(r.status, c.status) << name;
    EXPECT_EQ(r.out, c.out) << name;
    EXPECT_EQ(r.err, c.err) << name;

    // The state that must hold afterwards is the old one with the written files laid over it. If
    // before has res.txt with the kept text and after has res.txt with worked_result, the new
    // bytes win; if after is empty, res.txt must still hold the kept text.
    std::map<std::string, std::string> files = c.before;
    for (const auto& [file, bytes] : c.after) files[file] = bytes;
    expect_files(dir, files, name);
    for (const std::string& file : c.absent)
      EXPECT_FALSE(fs::exists(dir / file)) << name << ": " << file;
  }
}

// An input larger than the tool reads at once comes through whole; compared
// without printing megabytes on a failure.
TEST(driver, long_input) {
  // The tail takes 30,000 lines of 100 bytes, 3,000,000 in all. Its echo takes 101 bytes per line,
  // because the copy turns LF into CR LF, so the two strings are built side by side rather than
  // one derived from the other.
  std::string tail, echoed;
  for (int k = 0; k < 30000; ++k) {
    tail += std::string(99, 'x') + "\n";
    echoed += std::string(99, 'x') + "\r\n";
  }
  scratch_dir dir;
  // The extra line break makes an empty line that ends the dependencies. Without it the lines of x
  // would be read as dependencies naming an unknown attribute, and the run would end with an error
  // instead of copying them.
  write_bytes(dir / "in.txt", worked_input + "\n" + tail);
  run_result r = run_in_process({"in.txt", "res.txt"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  // After the echoed lines come two breaks. The input ends in a line break, which leaves an empty
  // last line, and that is echoed as the first; the second is the empty line that stands before
  // the verdict. An input without a final break has one break less here.
  const std::string expected =
      "P,Q\r\nQ,R\r\n\r\nQ->R\r\n\r\n" + echoed + "\r\n\r\nvesztes\xe9gmentes";
  const std::string result = read_bytes(dir / "res.txt");
  // The sizes are compared on their own because the comparison below reports only that the texts
  // differ. Two numbers in the message show at once whether something is missing or merely
  // changed.
  EXPECT_EQ(result.size(), expected.size());
  EXPECT_TRUE(result == expected) << "the result file differs from the echo of the input";
}

// The same file through a link: the input must come through untouched.
TEST(driver, same_file_through_links) {
  struct link_case {
    const char* name;
    // A plain function pointer is enough because the lambdas below capture nothing. They are
    // wrapped in lambdas since the library functions are overloaded, with and without an
    // error_code; the wrapper picks the form that reports a failure instead of throwing.
    void (*make)(const fs::path& target, const fs::path& link, std::error_code& ec);
  };
  const link_case links[] = {
      {"symbolic link", [](const fs::path& t, const fs::path& l,
                           std::error_code& ec) { fs::create_symlink(t, l, ec); }},
      {"hard link", [](const fs::path& t, const fs::path& l,
                       std::error_code& ec) { fs::create_hard_link(t, l, ec); }},
  };
  for (const link_case& c : links) {
    scratch_dir dir;
    write_bytes(dir / "in.txt", worked_input);
    std::error_code ec;
    c.make(dir / "in.txt", dir / "link.txt", ec);
    // Some file systems and accounts do not allow links. The case is then passed over with a note
    // on the output, so that the test tells about the tool and not about the machine.
    if (ec) {
      std::cout << "no " << c.name << " here: " << ec.message() << "\n";
      continue;
    }
    // Both orders are run: the link as RESULT and the link as INPUT. A check that resolved only
    // one of the two names would pass one order and miss the other. The error line names the
    // second argument, RESULT, in both.
    const std::vector<std::string> pairs[] = {{"in.txt", "link.txt"}, {"link.txt", "in.txt"}};
    for (const std::vector<std::string>& args : pairs) {
      run_result r = run_in_process(args, dir.path());
      EXPECT_EQ(r.status, 1) << c.name << " " << args[0];
      EXPECT_EQ(r.out, "") << c.name << " " << args[0];
      EXPECT_EQ(r.err, error_line(args[1] + ": the input and result files are the same file"))
          << c.name << " " << args[0];
      // Read through in.txt in both orders. As the link leads to the same bytes, a write through
      // either name would show here.
      EXPECT_EQ(read_bytes(dir / "in.txt"), worked_input) << c.name << " " << args[0];
    }
  }
}

// --- Options ------------------------------------------------------------------

using files = std::map<std::string, std::string>;

// Symbol a with a column number is distinguished, b carries row and column. Row 1 comes from P,Q
// and so lacks R: b13. Both rows hold a2 under Q, so Q->R equates b13 with a3 and row 1 becomes a1
// a2 a3. Table lines keep a tab after the last cell, and dependencies a space before CR LF. The
// last CR LF is the line break of the run, not part of the trace; tests that put something between
// them cut off those two bytes.
const std::string worked_trace =
    "Q ->R \r\n"
    "P\tQ\tR\t\r\n"
    "a1\ta2\tb13\t\r\n"
    "b21\ta2\ta3\t\r\n"
    "pass 1, Q ->R \r\n"
    "P\tQ\tR\t\r\n"
    "a1\ta2\ta3\t\r\n"
    "b21\ta2\ta3\t\r\n"
    "row 1 (P,Q) holds distinguished symbols only: the decomposition is lossless\r\n"
    "\r\n";

// R->Q needs two rows that agree on R, but the rows hold b13 and a3 there, so it never applies.
// The trace therefore has the tableau as built, no "pass" block, and goes straight to the verdict
// line.
const std::string lossy_trace =
    "R ->Q \r\n"
    "P\tQ\tR\t\r\n"
    "a1\ta2\tb13\t\r\n"
    "b21\ta2\ta3\t\r\n"
    "no row holds distinguished symbols only: the decomposition is not lossless\r\n"
    "\r\n";

// Shared by the cases in which -x stands alone as an argument. The same line is expected with file
// names around it, with --help beside it and with a second unknown option after it, which fixes
// that the first fault is the one reported.
const std::string usage_error = "lossless: unknown option '-x'; try 'lossless --help'\n";

// Takes in whatever the directory holds, keyed by bare file name. Comparing two such maps catches
// changed bytes, missing files and leftovers such as a temporary file in one go. The directory is
// expected to hold plain files only: its entries are handed to read_bytes without a look at their
// kind, and subfolders are not entered.
files snapshot(const fs::path& dir) {
  files f;
  for (const fs::directory_entry& e : fs::directory_iterator(dir))
    f[e.path().filename().string()] = read_bytes(e.path());
  return f;
}

// Every run starts in a directory holding these files.
const files start = {
    {"input2k.txt", worked_input}, {"in.txt", worked_input},
    {"-x", lossy_input},           {"-", lossy_input},
    {"old.txt", "kept"},           {"bad.txt", "P,Q\nQ,R\n\nS->P\n"},
};

// The map is taken by value, so the shared start table stays as it is and the changed copy is
// returned. Assignment through the key covers both uses: "out.txt" is added to the files,
// "old.txt" has its bytes replaced.
files with(files f, const std::string& name, const std::string& bytes) {
  f[name] = bytes;
  return f;
}

// Unlike a run_case, a row names no files of its own: the tests that use it lay out the files of
// start before the run.
struct option_case {
  const char* name;
  runner how;
  std::vector<std::string> args;
  int status;
  std::string out;
  std::string err;
  // The whole directory after the run, not just the changes. A run that may touch nothing has
  // start here, one that writes has with(start, name, bytes).
  files after;
};

TEST(options, each_form_and_where_it_stands) {
  // The files named -x and - hold lossy_input while in.txt holds worked_input, so a name misread
  // as an option or as standard input would change the verdict and not go unnoticed. The rows also
  // fix an order of precedence: an unknown option beats --help, and --help beats --version. After
  // "--" even -t is a file name, here a surplus one that brings a warning.
  const std::vector<option_case> cases = {
      {"no options",
       runner::in_process,
       {"in.txt", "out.txt"},
       0,
       "\r\n",
       "",
       with(start, "out.txt", worked_result)},
      {"-t before the names",
       runner::executable,
       {"-t", "in.txt", "out.txt"},
       0,
       worked_trace,
       "",
       with(start, "out.txt", worked_result)},
      {"--trace between the names",
       runner::in_process,
       {"in.txt", "--trace", "out.txt"},
       0,
       worked_trace,
       "",
       with(start, "out.txt", worked_result)},
      {"-t after the names",
       runner::in_process,
       {"in.txt", "out.txt", "-t"},
       0,
       worked_trace,
       "",
       with(start, "out.txt", worked_result)},
      {"-t with the default names",
       runner::in_process,
       {"-t"},
       0,
       worked_trace,
       "",
       with(start, "output.txt", worked_result)},
      {"-t over an existing result",
       runner::in_process,
       {"-t", "in.txt", "old.txt"},
       0,
       worked_trace,
       "",
       with(start, "old.txt", worked_result)},
      {"further names ignored",
       runner::in_process,
       {"in.txt", "out.txt", "more.txt", "-t"},
       0,
       worked_trace,
       "lossless: warning: arguments after RESULT are ignored: 'more.txt'\n",
       with(start, "out.txt", worked_result)},
      {"--help", runner::executable, {"--help"}, 0, usage_en, "", start},
      {"-h", runner::in_process, {"-h"}, 0, usage_en, "", start},
      {"--help with file names",
       runner::in_process,
       {"in.txt", "old.txt", "--help"},
       0,
       usage_en,
       "",
       start},
      {"--help over --version", runner::in_process, {"--version", "-h"}, 0, usage_en, "", start},
      {"--version", runner::executable, {"--version"}, 0, version_text, "", start},
      {"--version with file names",
       runner::in_process,
       {"in.txt", "old.txt", "--version"},
       0,
       version_text,
       "",
       start},
      {"unknown option", runner::executable, {"-x"}, 2, "", usage_error, start},
      {"unknown option among names",
       runner::in_process,
       {"in.txt", "-x", "old.txt"},
       2,
       "",
       usage_error,
       start},
      {"unknown option after a further name",
       runner::in_process,
       {"in.txt", "old.txt", "more.txt", "-x"},
       2,
       "",
       usage_error,
       start},
      {"unknown option with --help",
       runner::in_process,
       {"--help", "-x"},
       2,
       "",
       usage_error,
       start},
      {"only the first unknown option",
       runner::in_process,
       {"-x", "-y"},
       2,
       "",
       usage_error,
       start},
      {"long unknown option",
       runner::in_process,
       {"--trace=yes", "in.txt", "old.txt"},
       2,
       "",
       "lossless: unknown option '--trace=yes'; try 'lossless --help'\n",
       start},
      {"-- before a file named -x",
       runner::in_process,
       {"--", "-x", "out.txt"},
       0,
       "\r\n",
       "",
       with(start, "out.txt", lossy_result)},
      {"-t before --",
       runner::in_process,
       {"-t", "--", "-x", "out.txt"},
       0,
       lossy_trace,
       "",
       with(start, "out.txt", lossy_result)},
      {"-t after -- is a further name",
       runner::in_process,
       {"--", "in.txt", "out.txt", "-t"},
       0,
       "\r\n",
       "lossless: warning: arguments after RESULT are ignored: '-t'\n",
       with(start, "out.txt", worked_result)},
      {"a second -- is a name",
       runner::in_process,
       {"--", "--", "out.txt"},
       1,
       "",
       "lossless: --: cannot read the input file: " + no_such_file + "\n",
       start},
      {"-t with a name no scheme holds: no trace",
       runner::in_process,
       {"-t", "bad.txt", "old.txt"},
       1,
       "",
       "lossless: bad.txt:4: dependency names 'S', which no scheme holds\n",
       start},
      {"a file named - is ./-",
       runner::in_process,
       {"./-", "out.txt"},
       0,
       "\r\n",
       "",
       with(start, "out.txt", lossy_result)},
  };
  for (const option_case& t : cases) {
    const std::string name = case_name(t.name, t.how);
    scratch_dir dir;
    for (const auto& [file, bytes] : start) write_bytes(dir / file, bytes);
    run_result r = run_with(t.how, t.args, dir.path());
    EXPECT_EQ(r.status, t.status) << name;
    EXPECT_EQ(r.out, t.out) << name;
    EXPECT_EQ(r.err, t.err) << name;
    // Because whole maps are compared, this line also proves the negative cases: the help, the
    // version and the faults of the command line leave the directory exactly as it was.
    EXPECT_EQ(snapshot(dir.path()), t.after) << name;
  }
}

// Short options share one dash as getopt takes them; whatever is wrong with
// the command line is named in one error line, exit status 2, no file
// touched, and the error stays in English.
TEST(options, short_options_share_one_dash_and_faults_are_named) {
  // Builds the error for a letter inside a bundle, which names the letter as an option of its own
  // and then the argument it came from. Both parts are given as they must appear, already escaped.
  // An option that stands alone has no "in" part and uses usage_error.
  auto unknown = [](const std::string& option, const std::string& bundle) {
    return "lossless: unknown option '" + option + "' in '" + bundle + "'; try 'lossless --help'\n";
  };
  // Bundles are read from left to right up to the first unknown letter: in -tyx the t is known, so
  // -y is named and x is never reported. In -t- the second dash is a letter like the others and is
  // named as "--". --lang consumes its next argument unseen, so "--lang -t" complains of a
  // language '-t' and does not turn the trace on. A fault wins over -h even when the help comes in
  // the same command line.
  const std::vector<option_case> cases = {
      {"-th is the help", runner::in_process, {"-th"}, 0, usage_en, "", start},
      {"-ht with file names",
       runner::in_process,
       {"-ht", "in.txt", "old.txt"},
       0,
       usage_en,
       "",
       start},
      {"-tt is -t",
       runner::executable,
       {"-tt", "in.txt", "out.txt"},
       0,
       worked_trace,
       "",
       with(start, "out.txt", worked_result)},
      {"an unknown letter is named with its bundle",
       runner::executable,
       {"-tx", "in.txt", "old.txt"},
       2,
       "",
       unknown("-x", "-tx"),
       start},
      {"the first unknown letter",
       runner::in_process,
       {"-tyx"},
       2,
       "",
       unknown("-y", "-tyx"),
       start},
      {"an unknown letter first", runner::in_process, {"-xt"}, 2, "", unknown("-x", "-xt"), start},
      {"a letter outside ASCII is named whole",
       runner::in_process,
       {"-t\xc3\xa9"},
       2,
       "",
       unknown("-\xc3\xa9", "-t\xc3\xa9"),
       start},
      {"a control byte in a bundle is escaped",
       runner::in_process,
       {"-t\x1b[2J"},
       2,
       "",
       unknown("-\\x1b", "-t\\x1b[2J"),
       start},
      {"a dash in a bundle", runner::in_process, {"-t-"}, 2, "", unknown("--", "-t-"), start},
      {"-e=all is not --explain=all",
       runner::in_process,
       {"-e=all"},
       2,
       "",
       unknown("-=", "-e=all"),
       start},
      {"--explain takes only =all",
       runner::in_process,
       {"--explain=yes", "in.txt", "old.txt"},
       2,
       "",
       "lossless: unknown option '--explain=yes'; try 'lossless --help'\n",
       start},
      {"an unknown language",
       runner::executable,
       {"--lang=de", "in.txt", "old.txt"},
       2,
       "",
       "lossless: unknown language 'de'; --lang takes en or hu\n",
       start},
      {"an empty language",
       runner::in_process,
       {"--lang=", "-t"},
       2,
       "",
       "lossless: unknown language ''; --lang takes en or hu\n",
       start},
      {"the language's case matters",
       runner::in_process,
       {"--lang", "HU"},
       2,
       "",
       "lossless: unknown language 'HU'; --lang takes en or hu\n",
       start},
      {"--lang takes the next argument, whatever it is",
       runner::in_process,
       {"--lang", "-t", "in.txt", "old.txt"},
       2,
       "",
       "lossless: unknown language '-t'; --lang takes en or hu\n",
       start},
      {"--lang with nothing after it",
       runner::in_process,
       {"in.txt", "old.txt", "--lang"},
       2,
       "",
       "lossless: option '--lang' needs a language, en or hu\n",
       start},
      {"the first fault is named",
       runner::in_process,
       {"--lang=de", "-x"},
       2,
       "",
       "lossless: unknown language 'de'; --lang takes en or hu\n",
       start},
      {"an error stays English under --lang=hu",
       runner::in_process,
       {"--lang=hu", "-x", "-h"},
       2,
       "",
       usage_error,
       start},
  };
  for (const option_case& t : cases) {
    const std::string name = case_name(t.name, t.how);
    scratch_dir dir;
    for (const auto& [file, bytes] : start) write_bytes(dir / file, bytes);
    run_result r = run_with(t.how, t.args, dir.path());
    EXPECT_EQ(r.status, t.status) << name;
    EXPECT_EQ(r.out, t.out) << name;
    EXPECT_EQ(r.err, t.err) << name;
    // Rows with exit status 2 name old.txt as RESULT, or no file at all, and expect start back, so
    // a run that opened its result file before it had read all its arguments would fail here.
    EXPECT_EQ(snapshot(dir.path()), t.after) << name;
  }
}

// The explanation of `input` as print_explanation writes it, with nothing
// left out where `all`, in the format f.
std::string explanation_of(const std::string& input, bool all = false,
                           table_format f = table_format::text) {
  // Takes the path a run takes, but calls the library directly: build the tableau, work out the
  // explanation, print it. The expected text thus comes from the same printer as the output under
  // test, so the tests that use it check where the explanation stands in the output, not its
  // wording.
  decomposition c(input);
  // The result, a possible failure, is not looked at because the inputs given here have no unknown
  // names. The call must come before explain, which works on the tableau it builds.
  c.build_table();
  const explanation e = explain(c);
  std::ostringstream explained;
  // The language is fixed to English, which matches the runs these texts are compared with: they
  // are given neither a locale nor --lang.
  print_explanation(explained, c, e, language::en, all, f);
  return explained.str();
}

// --explain writes why the verdict holds, after the whole trace when --trace
// is given too, then the run's line break; the result file is the one a
// plain run writes. --explain=all leaves nothing out.
TEST(explain_option, follows_the_trace_when_both_are_asked_for) {
  // One way to ask for the explanation on the command line. Here traced tells whether the trace
  // must come before it, and all whether the uncut form is expected.
  struct form {
    const char* name;
    std::vector<std::string> args;
    bool traced;
    bool all = false;
  };
  const form forms[] = {
      {"-e", {"-e", "in.txt", "out.txt"}, false},
      {"--explain between the names", {"in.txt", "--explain", "out.txt"}, false},
      {"--explain=all", {"in.txt", "out.txt", "--explain=all"}, false, true},
      {"-t -e", {"-t", "-e", "in.txt", "out.txt"}, true},
      {"--explain before --trace", {"--explain", "in.txt", "out.txt", "--trace"}, true},
      {"-te", {"-te", "in.txt", "out.txt"}, true},
      {"-et", {"in.txt", "-et", "out.txt"}, true},
      {"-t --explain=all", {"-t", "--explain=all", "in.txt", "out.txt"}, true, true},
  };
  // The verdict of an input is not stored with it: the loop works it out by comparing the input
  // with worked_input, the lossless one of the two.
  const std::pair<std::string, std::string> inputs[] = {{worked_input, worked_trace},
                                                        {lossy_input, lossy_trace}};
  for (const auto& [input, trace] : inputs) {
    // The trace constants end with the line break of the run. With an explanation that break moves
    // behind it, so the last two bytes are cut here and "\r\n" is added again after the
    // explanation below.
    const std::string traced = trace.substr(0, trace.size() - 2);
    const std::string result = result_text(text_lines(input), input == worked_input);
    for (const form& f : forms) {
      scratch_dir dir;
      write_bytes(dir / "in.txt", input);
      const run_result r = run_in_process(f.args, dir.path());
      EXPECT_EQ(r.status, 0) << f.name;
      // One expression serves all the forms, which is the point: the order on the command line
      // does not matter, the trace comes first, then the explanation, then the break. "-et" and
      // "--explain ... --trace" must give the same bytes as "-te".
      EXPECT_EQ(r.out, (f.traced ? traced : "") + explanation_of(input, f.all) + "\r\n") << f.name;
      EXPECT_EQ(r.err, "") << f.name;
      EXPECT_EQ(read_bytes(dir / "out.txt"), result) << f.name;
    }
  }
}

// --- Tables for slides and handouts --------------------------------------------

const std::string worked_table =
    "       P    Q   R\r\n"
    "1 P,Q  a1   a2  b13\r\n"
    "2 Q,R  b21  a2  a3\r\n";

// The same tableau as worked_table, with columns padded to the widest cell so that the source
// reads as a table as well. It ends with an empty line, which Markdown needs before following
// text; the text form has none of its own.
const std::string worked_markdown_table =
    "|       | P   | Q  | R   |\r\n"
    "|-------|-----|----|-----|\r\n"
    "| 1 P,Q | a1  | a2 | b13 |\r\n"
    "| 2 Q,R | b21 | a2 | a3  |\r\n"
    "\r\n";

// Q->R turns b13 in row 1 into a3, so that cell is bold; the a3 in row 2 was there when the
// tableau was built and stays plain. The asterisks widen the last column from 3 to 6 characters.
// worked_markdown_table has to be defined above this string, since constants in one source file
// are initialized from top to bottom.
const std::string worked_markdown_trace =
    "- Q->R\r\n"
    "\r\n" +
    worked_markdown_table +
    "pass 1, Q->R\r\n"
    "\r\n"
    "|       | P   | Q  | R      |\r\n"
    "|-------|-----|----|--------|\r\n"
    "| 1 P,Q | a1  | a2 | **a3** |\r\n"
    "| 2 Q,R | b21 | a2 | a3     |\r\n"
    "\r\n"
    "row 1 (P,Q) holds distinguished symbols only: the decomposition is lossless\r\n"
    "\r\n";

// The column specification has one l for the row label and one c per attribute. Backslashes are
// doubled in C++, so the four at the end of a row are the two that end a row in LaTeX. The table
// brings no preamble, as the latex format is meant to be put into another document.
const std::string worked_latex_table =
    "\\noindent\\begin{tabular}{l|ccc}\r\n"
    "      & P        & Q       & R        \\\\\r\n"
    "\\hline\r\n"
    "1 P,Q & $a_{1}$  & $a_{2}$ & $b_{13}$ \\\\\r\n"
    "2 Q,R & $b_{21}$ & $a_{2}$ & $a_{3}$  \\\\\r\n"
    "\\end{tabular}\r\n"
    "\r\n";

// Only the latex-document format writes this opening and latex_end. They surround the table, the
// trace and the explanation together, once per run, not each part on its own.
const std::string latex_start =
    "\\documentclass{article}\r\n"
    "\\usepackage[utf8]{inputenc}\r\n"
    "\\begin{document}\r\n"
    "\r\n";

// What follows this line in the output, the line break of the run and the verdict of -v, is
// outside the LaTeX document.
const std::string latex_end = "\\end{document}\r\n";

// --table writes the tableau as built, --format the table, the trace and
// the explanation as Markdown or LaTeX, before the run's line break; the
// result file is the one a plain run writes. A --format other than text
// needs something to write and goes with neither --json nor --batch.
TEST(format_option, tables_for_slides_and_handouts) {
  // Computed once, as two rows below need it: the explanation in plain LaTeX, and the same
  // explanation inside the whole document. That both use one string fixes that the document form
  // adds only its frame.
  const std::string lossless_latex = explanation_of(worked_input, false, table_format::latex);
  // Parts come out in a set order, table, trace, explanation, whatever the order of the options.
  // The text table is followed by an empty line when a trace comes next. Of several --format
  // options the last counts. A fault of the command line under --json gives two reports, an object
  // on standard output and the usual line on standard error. --format=text is accepted without
  // anything to write and with --batch, where other formats are refused.
  const std::vector<option_case> cases = {
      {"--table",
       runner::executable,
       {"--table", "in.txt", "out.txt"},
       0,
       worked_table + "\r\n",
       "",
       with(start, "out.txt", worked_result)},
      {"--table before the trace, an empty line between",
       runner::in_process,
       {"in.txt", "out.txt", "-t", "--table"},
       0,
       worked_table + "\r\n" + worked_trace,
       "",
       with(start, "out.txt", worked_result)},
      {"--table in Markdown",
       runner::in_process,
       {"--format=markdown", "--table", "in.txt", "out.txt"},
       0,
       worked_markdown_table + "\r\n",
       "",
       with(start, "out.txt", worked_result)},
      {"--table in LaTeX, the format as the next argument",
       runner::executable,
       {"--table", "--format", "latex", "in.txt", "out.txt"},
       0,
       worked_latex_table + "\r\n",
       "",
       with(start, "out.txt", worked_result)},
      {"the trace in Markdown",
       runner::in_process,
       {"-t", "--format=markdown", "in.txt", "out.txt"},
       0,
       worked_markdown_trace + "\r\n",
       "",
       with(start, "out.txt", worked_result)},
      {"the explanation in LaTeX",
       runner::in_process,
       {"-e", "--format=latex", "in.txt", "out.txt"},
       0,
       lossless_latex + "\r\n",
       "",
       with(start, "out.txt", worked_result)},
      {"a LaTeX document of the table, the trace and the explanation, then the verdict",
       runner::executable,
       {"--format=latex-document", "--table", "-te", "-v", "in.txt", "out.txt"},
       0,
       latex_start + worked_latex_table + "Q$\\rightarrow$R\\par\r\n\r\n" + worked_latex_table +
           "pass 1, Q$\\rightarrow$R\r\n\r\n"
           "\\noindent\\begin{tabular}{l|ccc}\r\n"
           "      & P        & Q       & R                \\\\\r\n"
           "\\hline\r\n"
           "1 P,Q & $a_{1}$  & $a_{2}$ & $\\mathbf{a_{3}}$ \\\\\r\n"
           "2 Q,R & $b_{21}$ & $a_{2}$ & $a_{3}$          \\\\\r\n"
           "\\end{tabular}\r\n"
           "\r\n"
           "row 1 (P,Q) holds distinguished symbols only: the decomposition is lossless\r\n"
           "\r\n" +
           lossless_latex + latex_end + "\r\nvesztes\xe9gmentes\r\n",
       "",
       with(start, "out.txt", worked_result)},
      {"the last --format",
       runner::in_process,
       {"--format=latex", "--table", "--format=markdown", "in.txt", "out.txt"},
       0,
       worked_markdown_table + "\r\n",
       "",
       with(start, "out.txt", worked_result)},
      {"--format=text alone changes nothing",
       runner::in_process,
       {"--format=text", "in.txt", "out.txt"},
       0,
       "\r\n",
       "",
       with(start, "out.txt", worked_result)},
      {"a run that fails writes no document",
       runner::in_process,
       {"--format=latex-document", "-e", "bad.txt", "old.txt"},
       1,
       "",
       "lossless: bad.txt:4: dependency names 'S', which no scheme holds\n",
       start},
      {"an unknown format",
       runner::executable,
       {"--format=pdf", "-e", "in.txt", "old.txt"},
       2,
       "",
       "lossless: unknown format 'pdf'; --format takes text, markdown, latex or latex-document\n",
       start},
      {"the format's case matters",
       runner::in_process,
       {"--format", "LaTeX", "-e"},
       2,
       "",
       "lossless: unknown format 'LaTeX'; --format takes text, markdown, latex or latex-document\n",
       start},
      {"--format with nothing after it",
       runner::in_process,
       {"-e", "--format"},
       2,
       "",
       "lossless: option '--format' needs a format, text, markdown, latex or latex-document\n",
       start},
      {"a format with nothing to write",
       runner::in_process,
       {"--format=markdown", "in.txt", "old.txt"},
       2,
       "",
       "lossless: option '--format=markdown' needs --explain, --trace or --table\n",
       start},
      {"--json with --table",
       runner::in_process,
       {"--json", "--table", "in.txt", "old.txt"},
       2,
       "{\"input\":null,\"verdict\":null,\"warnings\":[],\"error\":{\"message\":\"option "
       "'--json' does not go with '--table'\",\"what\":\"option '--json' does not go with "
       "'--table'\",\"file\":null,\"line\":null,\"name\":\"--json\",\"reason\":null,"
       "\"status\":2}}\r\n",
       "lossless: option '--json' does not go with '--table'\n",
       start},
      {"--json with a format",
       runner::in_process,
       {"-t", "--format=latex-document", "--json", "in.txt", "old.txt"},
       2,
       "{\"input\":null,\"verdict\":null,\"warnings\":[],\"error\":{\"message\":\"option "
       "'--json' does not go with '--format=latex-document'\",\"what\":\"option '--json' does "
       "not go with '--format=latex-document'\",\"file\":null,\"line\":null,\"name\":\"--json\","
       "\"reason\":null,\"status\":2}}\r\n",
       "lossless: option '--json' does not go with '--format=latex-document'\n",
       start},
      {"--batch with --table",
       runner::in_process,
       {"--batch", "--table", "in.txt"},
       2,
       "",
       "lossless: option '--batch' does not go with '--table'\n",
       start},
      {"--batch with a format",
       runner::executable,
       {"--batch", "-e", "--format=markdown", "in.txt"},
       2,
       "",
       "lossless: option '--batch' does not go with '--format=markdown'\n",
       start},
      {"--format=text with --batch",
       runner::in_process,
       {"--format=text", "--batch", "in.txt"},
       0,
       "in.txt: vesztes\xe9gmentes\r\n",
       "",
       start},
  };
  for (const option_case& t : cases) {
    const std::string name = case_name(t.name, t.how);
    scratch_dir dir;
    for (const auto& [file, bytes] : start) write_bytes(dir / file, bytes);
    run_result r = run_with(t.how, t.args, dir.path());
    EXPECT_EQ(r.status, t.status) << name;
    EXPECT_EQ(r.out, t.out) << name;
    EXPECT_EQ(r.err, t.err) << name;
    // The rows with exit status 2 expect start back, so a pair of options that do not go together
    // must be found before a file is written.
    EXPECT_EQ(snapshot(dir.path()), t.after) << name;
  }
}

// --format=text is what a run writes without --format, with every option
// that writes for people, and a format changes only what those options
// write: it ends with an empty line, then come the run's line break and the
// verdict's line as usual, and the result file is the same.
TEST(format_option, text_is_the_default_and_a_format_changes_only_the_tables) {
  // A set of options that are run once without --format and then with three formats. verdict is
  // true where -v is among them, because the output then has one more line at its end.
  struct option_set {
    std::vector<std::string> args;
    bool verdict;
  };
  const option_set option_sets[] = {{{"-t"}, false},      {{"-e"}, false},
                                    {{"-te"}, false},     {{"--explain=all"}, false},
                                    {{"--table"}, false}, {{"--table", "-t", "-e"}, false},
                                    {{"-t", "-v"}, true}, {{"--status", "-e"}, false}};
  for (const std::string& input : {worked_input, lossy_input})
    for (const option_set& set : option_sets) {
      std::string name;
      for (const std::string& o : set.args) name += o + " ";
      name += input == worked_input ? "(lossless)" : "(lossy)";
      scratch_dir dir;
      write_bytes(dir / "in.txt", input);
      std::vector<std::string> args = set.args;
      // The result name is placed last so that the following runs can swap it through back(). Each
      // run writes a file of its own, which leaves plain.txt there for the comparisons.
      args.insert(args.end(), {"in.txt", "plain.txt"});
      const run_result plain = run_in_process(args, dir.path());
      // After these two lines the arguments are the options, in.txt, text.txt, --format=text. The
      // loop further down relies on that shape: the result name is the last but one, the format
      // the last.
      args.back() = "text.txt";
      args.push_back("--format=text");
      const run_result text = run_in_process(args, dir.path());
      EXPECT_EQ(text.status, plain.status) << name;
      EXPECT_EQ(text.out, plain.out) << name;
      EXPECT_EQ(read_bytes(dir / "text.txt"), read_bytes(dir / "plain.txt")) << name;
      // The first break is the empty line that ends the formatted text, the second the line break
      // of the run. With -v the verdict follows in the bytes of the result file, since these runs
      // have no UTF-8 locale. For a lossless input with -v the tail is thus 4 + 15 + 2 = 21 bytes.
      const std::string tail =
          "\r\n\r\n" +
          (set.verdict ? std::string(verdict_text(input == worked_input)) + "\r\n" : std::string());
      for (const char* format : {"--format=markdown", "--format=latex"}) {
        // Overwrites both arguments in place, so the list keeps its length and the second format
        // does not come on top of the first.
        args[args.size() - 2] = "formatted.txt";
        args.back() = format;
        const run_result formatted = run_in_process(args, dir.path());
        EXPECT_EQ(formatted.status, plain.status) << name << " " << format;
        EXPECT_EQ(formatted.err, plain.err) << name << " " << format;
        // Guards against a format that is accepted and then ignored: the checks of status, errors
        // and tail would still pass in that case.
        EXPECT_NE(formatted.out, plain.out) << name << " " << format;
        // An ASSERT, because the next line subtracts the sizes. They are unsigned, so with a
        // shorter output the difference would wrap to a huge number and substr would throw instead
        // of giving a readable failure.
        ASSERT_GT(formatted.out.size(), tail.size()) << name << " " << format;
        EXPECT_EQ(formatted.out.substr(formatted.out.size() - tail.size()), tail)
            << name << " " << format;
        EXPECT_EQ(read_bytes(dir / "formatted.txt"), read_bytes(dir / "plain.txt"))
            << name << " " << format;
      }
    }
}

// --- Language -----------------------------------------------------------------

// --lang chooses the language of the texts for people, else the locale does:
// the first of LC_ALL, LC_MESSAGES and LANG that is set.
TEST(language, lang_or_else_the_locale_chooses_it) {
  struct language_case {
    const char* name;
    // The values are given in the order LC_ALL, LC_MESSAGES, LANG. The stream cases add a fourth,
    // LC_CTYPE, which has no part in choosing the language.
    run_environment env;
    std::vector<std::string> args;
    bool hungarian;
  };
  // The first variable that is set decides alone, even when it is not Hungarian: LC_ALL=C gives
  // English although both others say hu_HU. Only the beginning is compared, so hu, hungarian and
  // hu_HU.ISO-8859-2 all choose Hungarian. --lang goes before all of them, and the last --lang
  // before earlier ones.
  const language_case cases[] = {
      {"no locale", {}, {"--help"}, false},
      {"LANG=hu_HU.UTF-8", {"", "", "hu_HU.UTF-8"}, {"--help"}, true},
      {"LANG=hu", {"", "", "hu"}, {"-h"}, true},
      {"LANG=hungarian, an alias", {"", "", "hungarian"}, {"-h"}, true},
      {"LANG=de_DE.UTF-8", {"", "", "de_DE.UTF-8"}, {"-h"}, false},
      {"LANG=C", {"", "", "C"}, {"-h"}, false},
      {"LC_MESSAGES before LANG", {"", "hu_HU.UTF-8", "en_US.UTF-8"}, {"-h"}, true},
      {"LC_MESSAGES before LANG, English", {"", "en_US.UTF-8", "hu_HU.UTF-8"}, {"-h"}, false},
      {"LC_ALL before both", {"C", "hu_HU.UTF-8", "hu_HU.UTF-8"}, {"-h"}, false},
      {"LC_ALL before both, Hungarian", {"hu_HU.ISO-8859-2", "en_US", "en_US"}, {"-h"}, true},
      {"--lang=en before the locale", {"hu_HU.UTF-8", "", ""}, {"--lang=en", "-h"}, false},
      {"--lang=hu before the locale", {"", "", "en_US.UTF-8"}, {"-h", "--lang=hu"}, true},
      {"--lang hu as two arguments", {}, {"--lang", "hu", "--help"}, true},
      {"the last --lang", {"", "", "hu"}, {"--lang=hu", "-h", "--lang=en"}, false},
  };
  for (const language_case& c : cases) {
    scratch_dir dir;
    const run_result r = run_in_process(c.args, dir.path(), c.env);
    EXPECT_EQ(r.status, 0) << c.name;
    // The help serves as the probe because it needs no input file and differs from its first line
    // on between the languages.
    EXPECT_EQ(r.out, c.hungarian ? usage_hu : usage_en) << c.name;
    EXPECT_EQ(r.err, "") << c.name;
    EXPECT_TRUE(fs::is_empty(dir.path())) << c.name;
  }
}

// In Hungarian the trace's verdict line changes and nothing else does: not
// the rest of the trace, not the result file, not the errors and warnings.
TEST(language, changes_the_texts_for_people_only) {
  // An input that is run three times: in English, in Hungarian by the locale, and in Hungarian by
  // --lang. Only the Hungarian output is stored; the status, the errors and the result file are
  // compared with those of the English run.
  struct hungarian_case {
    const char* name;
    std::string input;
    std::vector<std::string> args;
    std::string out;  // standard output in Hungarian
  };
  // Spelled as UTF-8 bytes, and expected like this even from the run with --lang=hu and no locale.
  // The verdict line of the trace is therefore not converted, unlike the line written by -v, which
  // falls back to the bytes of the result file there.
  const std::string lossless_hu =
      "az 1. sor (P,Q) csupa megk\xc3\xbcl\xc3\xb6nb\xc3\xb6ztetett szimb\xc3\xb3lumb\xc3\xb3l "
      "\xc3\xa1ll: a felbont\xc3\xa1s vesztes\xc3\xa9gmentes\r\n";
  const std::string lossy_hu =
      "egyik sor sem \xc3\xa1ll csupa megk\xc3\xbcl\xc3\xb6nb\xc3\xb6ztetett "
      "szimb\xc3\xb3lumb\xc3\xb3l: a felbont\xc3\xa1s nem vesztes\xc3\xa9gmentes\r\n";
  // Replaces the last line of an English trace. The trace ends in CR LF CR LF, the end of the
  // verdict line and the line break of the run; the search starts at size - 5, the last letter of
  // the verdict, so it passes over both and finds the break before the verdict line. Adding 2
  // steps behind that break. The new verdict brings its own CR LF, and the break of the run is put
  // back after it.
  auto verdict_in_hungarian = [](const std::string& trace, const std::string& verdict) {
    const std::size_t last = trace.rfind("\r\n", trace.size() - 5) + 2;
    return trace.substr(0, last) + verdict + "\r\n";
  };
  // In the warnings case the comma after C adds an empty name, so there are five columns in byte
  // order: the empty name, " B", A, B and C. Row 1 has b14 under B and row 2 has a4, so B->C does
  // not apply and the decomposition is lossy. The two error cases expect no output, as they end
  // before the trace begins.
  const hungarian_case cases[] = {
      {"a lossless trace", worked_input, {"-t"}, verdict_in_hungarian(worked_trace, lossless_hu)},
      {"a lossy trace", lossy_input, {"--trace"}, verdict_in_hungarian(lossy_trace, lossy_hu)},
      {"a run without the trace", worked_input, {}, "\r\n"},
      {"warnings",
       "A, B\nB,C,\n\nB->C\n",
       {"-t"},
       "B ->C \r\n"
       "\t B\tA\tB\tC\t\r\n"
       "b11\ta2\ta3\tb14\tb15\t\r\n"
       "a1\tb22\tb23\ta4\ta5\t\r\n" +
           lossy_hu + "\r\n"},
      {"an error", "P,Q\nQ,R\n\nS->P\n", {"-t"}, ""},
      {"an error under --strict", "A, B\nB,C\n\nB->C\n", {"-t", "--strict"}, ""},
  };
  for (const hungarian_case& c : cases) {
    scratch_dir dir;
    write_bytes(dir / "in.txt", c.input);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"in.txt", "en.txt"});
    const run_result en = run_in_process(args, dir.path());
    args.back() = "hu.txt";
    // This run has no --lang, so the Hungarian text can only come from LANG. The next one has no
    // locale, so there it can only come from the option.
    const run_result hu = run_in_process(args, dir.path(), {"", "", "hu_HU.UTF-8"});
    args.back() = "lang.txt";
    args.push_back("--lang=hu");
    const run_result lang = run_in_process(args, dir.path());
    for (const run_result* r : {&hu, &lang}) {
      EXPECT_EQ(r->status, en.status) << c.name;
      EXPECT_EQ(r->out, c.out) << c.name;
      // The errors and warnings are compared with those of the English run instead of a stored
      // text: what matters here is that the language leaves them alone.
      EXPECT_EQ(r->err, en.err) << c.name;
    }
    // The result file must be there exactly when the run succeeded. For the two failing inputs
    // this shows that neither the error nor --strict left a file behind, and the comparisons of
    // the files are then skipped.
    EXPECT_EQ(fs::exists(dir / "en.txt"), en.status == 0) << c.name;
    if (en.status != 0) continue;
    EXPECT_EQ(read_bytes(dir / "hu.txt"), read_bytes(dir / "en.txt")) << c.name;
    EXPECT_EQ(read_bytes(dir / "lang.txt"), read_bytes(dir / "en.txt")) << c.name;
  }
}

#ifndef _WIN32
// The executable reads the locale from its own environment.
TEST(language, the_executable_reads_the_locale) {
  struct locale_case {
    // Goes in front of the tool in the same shell. The export is needed: a variable that is merely
    // assigned would stay in the shell and never reach the tool.
    const char* shell;  // sets the variables for the tool
    bool hungarian;
  };
  const locale_case cases[] = {
      {"", false},
      {"LANG=hu_HU.UTF-8; export LANG", true},
      {"LC_MESSAGES=hu_HU.UTF-8; export LC_MESSAGES", true},
      {"LC_ALL=C LANG=hu_HU.UTF-8; export LC_ALL LANG", false},
  };
  for (const locale_case& c : cases) {
    scratch_dir dir;
    // run_tool_limited serves here for the shell line it takes; no limit is set. The expected
    // texts are the same as in the in-process test, so a difference points to the way the
    // executable collects the variables.
    const run_result r = run_tool_limited(c.shell, {"--help"}, dir.path());
    EXPECT_EQ(r.status, 0) << c.shell;
    EXPECT_EQ(r.out, c.hungarian ? usage_hu : usage_en) << c.shell;
  }
}
#endif

// Every input in this table gives a verdict: both runs of a row must end with status 0, so inputs
// that fail have no place here.
struct trace_case {
  const char* name;
  std::string input;
  std::string trace;  // standard output, the final line break included
};

TEST(trace, shows_every_change_and_leaves_the_result_file_alone) {
  // In the second case P->T,S first gives rows 1 and 3 a5 and the common b14. In pass 2 rows 2 and
  // 3 agree on Q,T, so S equates b14 with a4, and b14 changes in row 1 too, although row 1 is not
  // in that group. Now all rows share a4 under S, so S->Q gives row 1 its a2, and in pass 3 Q,T->R
  // gives it a3: row 1 is complete. P->T,S changes nothing in pass 2 and so is not printed.
  const std::vector<trace_case> cases = {
      {"worked example", worked_input, worked_trace},
      {"three passes, one symbol equated outside its group",
       "P,T,U\nQ,S,T\nP,Q,R\n\nQ,T->R,S\nS->Q\nP->T,S\n",
       "Q T ->R S \r\n"
       "S ->Q \r\n"
       "P ->T S \r\n"
       "P\tQ\tR\tS\tT\tU\t\r\n"
       "a1\tb12\tb13\tb14\ta5\ta6\t\r\n"
       "b21\ta2\tb23\ta4\ta5\tb26\t\r\n"
       "a1\ta2\ta3\tb34\tb35\tb36\t\r\n"
       "pass 1, P ->T S \r\n"
       "P\tQ\tR\tS\tT\tU\t\r\n"
       "a1\tb12\tb13\tb14\ta5\ta6\t\r\n"
       "b21\ta2\tb23\ta4\ta5\tb26\t\r\n"
       "a1\ta2\ta3\tb14\ta5\tb36\t\r\n"
       "pass 2, Q T ->R S \r\n"
       "P\tQ\tR\tS\tT\tU\t\r\n"
       "a1\tb12\tb13\ta4\ta5\ta6\t\r\n"
       "b21\ta2\ta3\ta4\ta5\tb26\t\r\n"
       "a1\ta2\ta3\ta4\ta5\tb36\t\r\n"
       "pass 2, S ->Q \r\n"
       "P\tQ\tR\tS\tT\tU\t\r\n"
       "a1\ta2\tb13\ta4\ta5\ta6\t\r\n"
       "b21\ta2\ta3\ta4\ta5\tb26\t\r\n"
       "a1\ta2\ta3\ta4\ta5\tb36\t\r\n"
       "pass 3, Q T ->R S \r\n"
       "P\tQ\tR\tS\tT\tU\t\r\n"
       "a1\ta2\ta3\ta4\ta5\ta6\t\r\n"
       "b21\ta2\ta3\ta4\ta5\tb26\t\r\n"
       "a1\ta2\ta3\ta4\ta5\tb36\t\r\n"
       "row 1 (P,T,U) holds distinguished symbols only: the decomposition is lossless\r\n"
       "\r\n"},
      {"no dependencies", "P,Q\nQ,R\n",
       "P\tQ\tR\t\r\n"
       "a1\ta2\tb13\t\r\n"
       "b21\ta2\ta3\t\r\n"
       "no row holds distinguished symbols only: the decomposition is not lossless\r\n"
       "\r\n"},
      {"a single scheme: names no scheme holds change nothing", "P,Q\n\nS->P\n",
       "S ->P \r\n"
       "P\tQ\t\r\n"
       "a1\ta2\t\r\n"
       "row 1 (P,Q) holds distinguished symbols only: the decomposition is lossless\r\n"
       "\r\n"},
      {"the first complete row of several", "P,Q\nP,Q\n",
       "P\tQ\t\r\n"
       "a1\ta2\t\r\n"
       "a1\ta2\t\r\n"
       "row 1 (P,Q) holds distinguished symbols only: the decomposition is lossless\r\n"
       "\r\n"},
      {"an empty input", "",
       "\r\nno row holds distinguished symbols only: the decomposition is not lossless\r\n\r\n"},
      {"control bytes of names escaped, the trace's own tabs and line breaks not",
       "A\x1b[2J,B\nB,C\x7f,D\tE\n\nB->C\x7f,D\tE\n",
       "B ->C\\x7f D\\tE \r\n"
       "A\\x1b[2J\tB\tC\\x7f\tD\\tE\t\r\n"
       "a1\ta2\tb13\tb14\t\r\n"
       "b21\ta2\ta3\ta4\t\r\n"
       "pass 1, B ->C\\x7f D\\tE \r\n"
       "A\\x1b[2J\tB\tC\\x7f\tD\\tE\t\r\n"
       "a1\ta2\ta3\ta4\t\r\n"
       "b21\ta2\ta3\ta4\t\r\n"
       "row 1 (A\\x1b[2J,B) holds distinguished symbols only: the decomposition is lossless\r\n"
       "\r\n"},
  };
  for (const trace_case& t : cases) {
    scratch_dir dir;
    write_bytes(dir / "in.txt", t.input);
    // Two runs of one input into two result files. The plain run is the measure for everything the
    // trace must leave alone: the warnings, such as the one for an empty input, and the bytes of
    // the result.
    run_result plain = run_in_process({"in.txt", "plain.txt"}, dir.path());
    run_result traced = run_in_process({"in.txt", "traced.txt", "--trace"}, dir.path());
    EXPECT_EQ(plain.status, 0) << t.name;
    EXPECT_EQ(traced.status, 0) << t.name;
    EXPECT_EQ(plain.out, "\r\n") << t.name;
    EXPECT_EQ(traced.out, t.trace) << t.name;
    // Compared with the plain run and not with an empty string, because some of these inputs bring
    // a warning of their own.
    EXPECT_EQ(traced.err, plain.err) << t.name;
    EXPECT_EQ(read_bytes(dir / "traced.txt"), read_bytes(dir / "plain.txt")) << t.name;
  }
}

// --- Mistakes in the input ------------------------------------------------------

// The usual mistakes: a warning per finding that changes nothing else, the
// same finding as the error under --strict, and hints in the unknown-name
// error. Each input runs plain and with --strict.
struct mistake_case {
  const char* name;
  // Written to in.txt, which is why that name stands in the expected warnings, followed by the
  // number of the line counted from 1.
  std::string input;
  std::string warnings;  // standard error of the plain run; under --strict its first line
                         // without "warning: " is the error
  bool lossless;         // the plain run's verdict, when it has one
};

// The byte-order mark case is lossless only if the mark is dropped: were it part of the name, the
// schemes would share no A and A->B could not apply. The literal is split after \xbf because the A
// that follows is a hexadecimal digit and would be drawn into the escape. A line without an arrow
// counts as both sides, so "B" means B->B; in "B->C->A" the right side is C alone. The name of a
// tab and 200 x is 201 bytes long, and its first 100 are shown: the tab and 99 x.
const std::vector<mistake_case> mistake_cases = {
    {"a byte-order mark is not part of the first name",
     "\xef\xbb\xbf"
     "A,B\nA,C\n\nA->B\n",
     "", true},
    {"blanks at the ends of names and empty names in schemes", "A, B\nB,C,\n \n\nB->C\n",
     "lossless: in.txt:1: warning: name ' B' begins with a space\n"
     "lossless: in.txt:2: warning: empty name in a scheme (a trailing or doubled comma?)\n"
     "lossless: in.txt:3: warning: scheme line holds only blanks; is it meant to be the empty "
     "line before the dependencies?\n",
     false},
    {"no empty line before the dependencies", "A,B\nB,C\nB->C\n",
     "lossless: in.txt:3: warning: scheme name 'B->C' holds \"->\"; is the empty line before the "
     "dependencies missing?\n",
     false},
    {"two empty lines before the dependencies", "A,B\nB,C\n\n\nB->C\n",
     "lossless: in.txt:5: warning: line holds \"->\" after the empty line 4 that ends the "
     "dependencies; it is not read\n",
     false},
    {"a dependency without an arrow, one with two", "A,B\nB,C\n\nB\nB->C->A\n",
     "lossless: in.txt:4: warning: dependency line has no \"->\"; the whole line is read as both "
     "sides\n"
     "lossless: in.txt:5: warning: dependency holds \"->\" twice; its right side ends at the "
     "second\n",
     true},
    {"blanks at the ends of dependency names", "A,B \nB ,C\n\nB ->C\n",
     "lossless: in.txt:1: warning: name 'B ' ends with a space\n"
     "lossless: in.txt:2: warning: name 'B ' ends with a space\n"
     "lossless: in.txt:4: warning: name 'B ' ends with a space\n",
     true},
    {"an empty side where the empty name is held", "A,\nB,C\n\n->C\n",
     "lossless: in.txt:1: warning: empty name in a scheme (a trailing or doubled comma?)\n"
     "lossless: in.txt:4: warning: empty name on the left side\n",
     false},
    {"a name of a warning is escaped and cut", "A,\t" + std::string(200, 'x') + "\n",
     "lossless: in.txt:1: warning: name '\\t" + std::string(99, 'x') +
         "...' (201 bytes) begins with a tab\n",
     true},
    {"no schemes", "\n\nA\n", "lossless: in.txt:1: warning: no schemes: the first line is empty\n",
     false},
    {"a comment line", "# exercise 1\nA,B\nB,C\n\nB->C\n",
     "lossless: in.txt:1: warning: scheme line starts with \"#\"; comments are not part of the "
     "input format\n",
     false},
    {"names that differ only in case", "A,B\nb,C\n\nB->C\n",
     "lossless: in.txt:2: warning: name 'b' differs only in case from 'B' on line 1; names are "
     "case-sensitive\n",
     false},
};

TEST(mistakes, warn_and_change_nothing_else_or_end_the_run_under_strict) {
  for (const mistake_case& m : mistake_cases) {
    scratch_dir dir;
    write_bytes(dir / "in.txt", m.input);
    // Present before the run so that both outcomes can be told apart: the plain run must replace
    // it, the strict run with a finding must leave it.
    write_bytes(dir / "res.txt", kept);
    // The expected file is built from the same line splitter and writer that the tool has at hand.
    // It checks that the verdict is right and that no warning slips into the copy; the form of the
    // copy is covered by the stored results in run_cases.
    const std::string result = result_text(text_lines(m.input), m.lossless);

    const run_result plain = run_in_process({"in.txt", "res.txt"}, dir.path());
    EXPECT_EQ(plain.status, 0) << m.name;
    EXPECT_EQ(plain.out, "\r\n") << m.name;
    EXPECT_EQ(plain.err, m.warnings) << m.name;
    EXPECT_EQ(read_bytes(dir / "res.txt"), result) << m.name;

    // The plain run has just replaced the file, so the earlier content is put back. Otherwise a
    // strict run that wrongly wrote the same result would look as if it had left the file alone.
    write_bytes(dir / "res.txt", kept);
    const run_result strict = run_in_process({"--strict", "in.txt", "res.txt"}, dir.path());
    // Cuts out the first line with its line break. When there are no warnings, find gives npos,
    // npos + 1 wraps to 0, and the error is empty as well, which is what a strict run without a
    // finding must print.
    std::string error = m.warnings.substr(0, m.warnings.find('\n') + 1);
    // Takes out the 9 bytes of "warning: ", so that "lossless: in.txt:1: warning: name ' B' begins
    // with a space" becomes "lossless: in.txt:1: name ' B' begins with a space". Only the first
    // finding is expected, as it ends the run.
    if (const std::size_t w = error.find("warning: "); w != std::string::npos) error.erase(w, 9);
    EXPECT_EQ(strict.status, m.warnings.empty() ? 0 : 1) << m.name << " (--strict)";
    EXPECT_EQ(strict.out, m.warnings.empty() ? "\r\n" : "") << m.name << " (--strict)";
    EXPECT_EQ(strict.err, error) << m.name << " (--strict)";
    // Without findings --strict must be a run like the plain one, status 0 and the same result
    // included; the byte-order mark case is the one that shows it.
    EXPECT_EQ(read_bytes(dir / "res.txt"), m.warnings.empty() ? result : kept)
        << m.name << " (--strict)";
  }
}

TEST(mistakes, the_unknown_name_error_hints_at_the_cause) {
  struct hint_case {
    const char* name;
    std::string input;
    std::string err;
  };
  const hint_case cases[] = {
      {"a scheme holds it with a blank", "A, C\nB,D\n\nA->C\n",
       "lossless: in.txt:1: warning: name ' C' begins with a space\n"
       "lossless: in.txt:4: dependency names 'C', which no scheme holds; did you mean ' C'?\n"},
      {"a scheme holds it in another case", "A,Cd\nB,D\n\nA->cD\n",
       "lossless: in.txt:4: dependency names 'cD', which no scheme holds; did you mean 'Cd'?\n"},
      {"another arrow",
       "A,C\nB,D\n\nB\xe2\x86\x92"
       "C\n",
       "lossless: in.txt:4: warning: dependency line has no \"->\"; the whole line is read as "
       "both sides\n"
       "lossless: in.txt:4: dependency names 'B\xe2\x86\x92"
       "C', which no scheme holds; "
       "dependencies are written with \"->\"\n"},
      {"an arrow of two bytes", "A,C\nB,D\n\nA,B=>C\n",
       "lossless: in.txt:4: warning: dependency line has no \"->\"; the whole line is read as "
       "both sides\n"
       "lossless: in.txt:4: dependency names 'B=>C', which no scheme holds; dependencies are "
       "written with \"->\"\n"},
      {"an empty left side", "A,C\nB,D\n\n->C\n",
       "lossless: in.txt:4: dependency names '', which no scheme holds; the left side is empty\n"},
      {"an empty right side", "A,C\nB,D\n\nA->\n",
       "lossless: in.txt:4: dependency names '', which no scheme holds; the right side is "
       "empty\n"},
      {"nothing near", "A,C\nB,D\n\nA->E\n",
       "lossless: in.txt:4: dependency names 'E', which no scheme holds\n"},
      {"names written without commas", "AB\nBC\n\nB->C\n",
       "lossless: in.txt:4: dependency names 'B', which no scheme holds; 'B' is part of the scheme "
       "name 'AB' on line 1; names are separated by commas\n"},
      {"the first scheme line that holds it", "XY\nA,CD\nC,DE\n\nA,D->E\n",
       "lossless: in.txt:5: dependency names 'D', which no scheme holds; 'D' is part of the scheme "
       "name 'CD' on line 2; names are separated by commas\n"},
      {"names separated by ';'", "A;B\nB;C\n\nB->C\n",
       "lossless: in.txt:4: dependency names 'B', which no scheme holds; 'B' is part of the scheme "
       "name 'A;B' on line 1; names are separated by commas, not ';'\n"},
      {"names separated by tabs", "A\tB\nB\tC\n\nB->C\n",
       "lossless: in.txt:4: dependency names 'B', which no scheme holds; 'B' is part of the scheme "
       "name 'A\\tB' on line 1; names are separated by commas, not tabs\n"},
      {"a ';' in another scheme", "A,B\nC;D\n\nA->E\n",
       "lossless: in.txt:4: dependency names 'E', which no scheme holds; names are separated by "
       "commas, not ';'\n"},
      {"';' and tabs at the ends of names are no separators", "A,B;\nC,\tD\n\nA->E\n",
       "lossless: in.txt:2: warning: name '\\tD' begins with a tab\n"
       "lossless: in.txt:4: dependency names 'E', which no scheme holds\n"},
  };
  for (const hint_case& c : cases) {
    scratch_dir dir;
    write_bytes(dir / "in.txt", c.input);
    const run_result r = run_in_process({"in.txt", "res.txt"}, dir.path());
    EXPECT_EQ(r.status, 1) << c.name;
    // The whole of standard error is compared, so the order is fixed too: warnings about the input
    // come before the error that ends the run.
    EXPECT_EQ(r.err, c.err) << c.name;
    EXPECT_FALSE(fs::exists(dir / "res.txt")) << c.name;
  }
}

// `text` in UTF-16, little- or big-endian, with or without a byte-order
// mark; `text` is ASCII.
std::string utf16(const std::string& text, bool big_endian, bool mark) {
  // Without a mark the text starts straight with its first pair, so that the tool has only the
  // pattern of zero bytes to go by.
  std::string bytes = mark ? (big_endian ? "\xfe\xff" : "\xff\xfe") : "";
  // An ASCII character becomes two bytes, one of them zero: A is 00 41 in big-endian and 41 00 in
  // little-endian order. The braces build the string from the two characters, which keeps the NUL;
  // a C string would end there.
  for (char ch : text) bytes += big_endian ? std::string{'\0', ch} : std::string{ch, '\0'};
  return bytes;
}

// A file in UTF-16, as PowerShell and Notepad save text, is refused before
// anything is read from it, with or without the options that write; input
// that only looks a little like it is read as usual.
TEST(mistakes, utf16_input_is_refused) {
  const std::string problem = "A,B\r\nB,C\r\n\r\nB->C\r\n";
  // One message for both byte orders, with or without a mark, and without a line number, since no
  // line has been read when it is given.
  const std::string refused = error_line("in.txt: the input is UTF-16; save it as UTF-8 or ANSI");
  struct utf16_case {
    const char* name;
    std::string input;
    bool is_utf16;
  };
  using namespace std::string_literals;
  // Without a mark the first line decides. "A\nB\n" in little-endian order starts 41 00 0A, so its
  // first line is the two bytes A and NUL, which is enough. One NUL among several ordinary bytes
  // is not, nor is a line of NULs alone, nor a single byte. A pattern that starts on the second
  // line does not count either. The s suffix on the literals keeps the bytes after a NUL.
  const utf16_case cases[] = {
      {"little-endian with a mark", utf16(problem, false, true), true},
      {"big-endian with a mark", utf16(problem, true, true), true},
      {"little-endian without a mark", utf16(problem, false, false), true},
      {"big-endian without a mark", utf16(problem, true, false), true},
      {"a mark and nothing else", "\xff\xfe", true},
      {"a mark before text that is not ASCII", "\xfe\xff\x01\x51\x00,\x00\xe1"s, true},
      {"one character on the first line", utf16("A\nB\n", false, false), true},
      {"a NUL character first", utf16("\0A\n"s, false, false), true},
      {"the first line alone decides", "A\0\nB,C\n"s, true},
      {"one NUL in the first line", "A\0B,C\nB,C\n\nB->C\n"s, false},
      {"NULs in every other place of the second line only", "A,B\n" + utf16("B,C\n", false, false),
       false},
      {"a first line of NULs", "\0\0\nA\n"s, false},
      {"a lone NUL", "\0"s, false},
      {"a UTF-8 byte-order mark", "\xef\xbb\xbf" + problem, false},
      {"a first line of one byte", "P\n\nP->P\n", false},
      {"a first line of one byte and CR", "P\r\nQ\r\n", false},
      {"a text of one byte", "P", false},
  };
  for (const utf16_case& k : cases)
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{}, {"--strict"}, {"-t"}}) {
      std::string name = k.name;
      for (const std::string& o : options) name += " " + o;
      scratch_dir dir;
      write_bytes(dir / "in.txt", k.input);
      write_bytes(dir / "res.txt", kept);
      // A copy, because the file names are appended to it while the list of options is used for
      // the name of the case as well.
      std::vector<std::string> args = options;
      args.insert(args.end(), {"in.txt", "res.txt"});
      const run_result r = run_in_process(args, dir.path());
      if (k.is_utf16) {
        EXPECT_EQ(r.status, 1) << name;
        // Holds with -t too: the input is refused before the tableau is built, so there is not
        // even the beginning of a trace.
        EXPECT_EQ(r.out, "") << name;
        EXPECT_EQ(r.err, refused) << name;
        EXPECT_EQ(read_bytes(dir / "res.txt"), kept) << name;
      } else {
        // For the inputs that resemble UTF-16 only the absence of this error is checked. Their
        // status differs from case to case, as --strict can turn another finding in them, such as
        // an empty first line, into a failure.
        EXPECT_EQ(r.err.find("UTF-16"), std::string::npos) << name;
      }
    }

  // The file the shell makes of the problem, run as the tool.
  scratch_dir dir;
  write_bytes(dir / "ps.txt", utf16(problem, false, true));
  const run_result r = run_tool({"ps.txt"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, error_line("ps.txt: the input is UTF-16; save it as UTF-8 or ANSI"));
  // One file name is given, so a result would go to output.txt. That the directory still holds the
  // input alone proves it was not created.
  EXPECT_EQ(file_names(dir.path()), std::set<std::string>{"ps.txt"});
}

// Surplus file names are a warning in a plain run. Here the same text comes without "warning: "
// and ends the run before a result is written. The status is 1, that of a failed run, and not the
// 2 of an unknown option.
TEST(mistakes, strict_holds_the_command_line_to_it_too) {
  scratch_dir dir;
  write_bytes(dir / "in.txt", worked_input);
  const run_result r = run_in_process({"--strict", "in.txt", "res.txt", "more.txt"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, error_line("arguments after RESULT are ignored: 'more.txt'"));
  EXPECT_FALSE(fs::exists(dir / "res.txt"));
}

// --- The standard streams, the verdict and the exit status ----------------------

// A run with a locale and standard input as well.
struct stream_case {
  const char* name;
  runner how;  // the executable only with no locale and no standard input
  std::vector<std::string> args;
  run_environment env;
  std::string in;  // standard input
  int status;
  std::string out;
  std::string err;
  // The whole directory again, as in option_case. With - as RESULT it is start, since the result
  // went to standard output.
  files after;
};

// The common loop for the streams, verdict and batch tests. A row starts from the files of start
// in a directory of its own, so rows neither depend on their order nor see results of earlier
// rows.
void run_stream_cases(const std::vector<stream_case>& cases) {
  for (const stream_case& t : cases) {
    const std::string name = case_name(t.name, t.how);
    scratch_dir dir;
    for (const auto& [file, bytes] : start) write_bytes(dir / file, bytes);
    // The call for the executable takes neither the locale nor the standard input of the row. A
    // row that sets one of them must therefore be an in-process one, or its values would be
    // dropped without a word.
    const run_result r = t.how == runner::executable
                             ? run_tool(t.args, dir.path())
                             : run_in_process(t.args, dir.path(), t.env, t.in);
    EXPECT_EQ(r.status, t.status) << name;
    EXPECT_EQ(r.out, t.out) << name;
    EXPECT_EQ(r.err, t.err) << name;
    EXPECT_EQ(snapshot(dir.path()), t.after) << name;
  }
}

// The verdict's words as the result file has them (the é one byte, 0xE9),
// and as UTF-8.
const std::string lossless_latin2 = "vesztes\xe9gmentes", lossy_latin2 = "nem " + lossless_latin2;
// The é takes two bytes here, C3 A9, against the single E9 of the result file, so the UTF-8 words
// are one byte longer. Within the declaration the lossless words come first, as the lossy ones are
// built from them.
const std::string lossless_utf8 = "vesztes\xc3\xa9gmentes", lossy_utf8 = "nem " + lossless_utf8;

const run_environment no_locale = {};
// LANG alone is set. It names Hungarian as well as UTF-8, but the words of the verdict are
// Hungarian in any language, so only the charset shows in the cases that use it.
const run_environment utf8_lang = {"", "", "hu_HU.UTF-8"};

const std::string unknown_s = "lossless: bad.txt:4: dependency names 'S', which no scheme holds\n";

// "-" is standard input as INPUT and standard output, after the line break,
// as RESULT; "./-" is the file.
TEST(streams, a_dash_is_standard_input_or_output) {
  const std::string warned = "A, B\nB,C\n\nB->C\n";
  // With "-" twice and an empty input the output is the line break of the run, then the result:
  // one break for the single empty line, one before the verdict, then the words. "--" does not
  // take away the meaning of "-"; only "./-" names the file. Standard input is never the same file
  // as RESULT, so "-" with in.txt may overwrite in.txt. A warning is written even when an error
  // follows it.
  run_stream_cases({
      {"- reads standard input",
       runner::in_process,
       {"-", "out.txt"},
       no_locale,
       worked_input,
       0,
       "\r\n",
       "",
       with(start, "out.txt", worked_result)},
      {"- as RESULT follows the line break",
       runner::in_process,
       {"in.txt", "-"},
       no_locale,
       "",
       0,
       "\r\n" + worked_result,
       "",
       start},
      {"both",
       runner::in_process,
       {"-", "-"},
       no_locale,
       lossy_input,
       0,
       "\r\n" + lossy_result,
       "",
       start},
      {"- after -- is standard input still",
       runner::in_process,
       {"--", "-", "out.txt"},
       no_locale,
       worked_input,
       0,
       "\r\n",
       "",
       with(start, "out.txt", worked_result)},
      {"./- is the file as RESULT",
       runner::in_process,
       {"in.txt", "./-"},
       no_locale,
       "",
       0,
       "\r\n",
       "",
       with(start, "-", worked_result)},
      {"the input may become the result",
       runner::in_process,
       {"-", "in.txt"},
       no_locale,
       lossy_input,
       0,
       "\r\n",
       "",
       with(start, "in.txt", lossy_result)},
      {"the trace, then the line break, then the result",
       runner::in_process,
       {"-t", "in.txt", "-"},
       no_locale,
       "",
       0,
       worked_trace + worked_result,
       "",
       start},
      {"errors and warnings name standard input -",
       runner::in_process,
       {"-", "out.txt"},
       no_locale,
       "P,Q\nQ ,R\n\nS->P\n",
       1,
       "",
       "lossless: -:2: warning: name 'Q ' ends with a space\n"
       "lossless: -:4: dependency names 'S', which no scheme holds\n",
       start},
      {"an empty standard input",
       runner::in_process,
       {"-", "-"},
       no_locale,
       "",
       0,
       "\r\n\r\n\r\n" + lossy_latin2,
       "lossless: -:1: warning: no schemes: the input is empty\n",
       start},
      {"a failed run writes nothing of the result",
       runner::in_process,
       {"--strict", "-", "-"},
       no_locale,
       warned,
       1,
       "",
       "lossless: -:1: name ' B' begins with a space\n",
       start},
  });
}

// --verdict (-v) writes the verdict after the line break, in UTF-8 when the
// first of LC_ALL, LC_CTYPE and LANG that is set names UTF-8, else in the
// result file's bytes; --status makes a lossy verdict exit with 3.
TEST(streams, the_verdict_on_the_console_and_in_the_exit_status) {
  // The charset comes from LC_CTYPE and the language from LC_MESSAGES, so a UTF-8 LC_MESSAGES
  // alone leaves the verdict in the bytes of the result file. The spellings UTF-8, utf8 and C.utf8
  // all count. When a locale is ISO-8859-2 or C, the single byte E9 is written. The result itself
  // keeps that byte in every row. --status turns only the 0 of a lossy run into 3: a failed run
  // stays 1 and a fault of the command line stays 2.
  run_stream_cases({
      {"-v without a locale: the result file's bytes",
       runner::in_process,
       {"-v", "in.txt", "out.txt"},
       no_locale,
       "",
       0,
       "\r\n" + lossless_latin2 + "\r\n",
       "",
       with(start, "out.txt", worked_result)},
      {"--verdict under a UTF-8 LANG",
       runner::in_process,
       {"--verdict", "in.txt", "out.txt"},
       utf8_lang,
       "",
       0,
       "\r\n" + lossless_utf8 + "\r\n",
       "",
       with(start, "out.txt", worked_result)},
      {"lossy, LC_CTYPE=C.utf8",
       runner::in_process,
       {"./-", "out.txt", "-v"},
       {"", "", "", "C.utf8"},
       "",
       0,
       "\r\n" + lossy_utf8 + "\r\n",
       "",
       with(start, "out.txt", lossy_result)},
      {"LC_ALL=C before a UTF-8 LANG",
       runner::in_process,
       {"-v", "./-", "out.txt"},
       {"C", "", "en_US.UTF-8"},
       "",
       0,
       "\r\n" + lossy_latin2 + "\r\n",
       "",
       with(start, "out.txt", lossy_result)},
      {"LC_CTYPE before LANG",
       runner::in_process,
       {"-v", "in.txt", "out.txt"},
       {"", "", "en_US.utf8", "hu_HU.ISO-8859-2"},
       "",
       0,
       "\r\n" + lossless_latin2 + "\r\n",
       "",
       with(start, "out.txt", worked_result)},
      {"LC_MESSAGES says nothing of it",
       runner::in_process,
       {"-v", "in.txt", "out.txt"},
       {"", "hu_HU.UTF-8", ""},
       "",
       0,
       "\r\n" + lossless_latin2 + "\r\n",
       "",
       with(start, "out.txt", worked_result)},
      {"-tv: the trace, the line break, the verdict",
       runner::in_process,
       {"-tv", "in.txt", "out.txt"},
       no_locale,
       "",
       0,
       worked_trace + lossless_latin2 + "\r\n",
       "",
       with(start, "out.txt", worked_result)},
      {"the verdict, then the result on standard output",
       runner::in_process,
       {"-v", "in.txt", "-"},
       no_locale,
       "",
       0,
       "\r\n" + lossless_latin2 + "\r\n" + worked_result,
       "",
       start},
      {"a failed run writes no verdict",
       runner::in_process,
       {"-v", "bad.txt", "out.txt"},
       no_locale,
       "",
       1,
       "",
       unknown_s,
       start},
      {"--status, lossless: 0",
       runner::executable,
       {"--status", "in.txt", "out.txt"},
       no_locale,
       "",
       0,
       "\r\n",
       "",
       with(start, "out.txt", worked_result)},
      {"--status, lossy: 3",
       runner::executable,
       {"--status", "./-", "out.txt"},
       no_locale,
       "",
       3,
       "\r\n",
       "",
       with(start, "out.txt", lossy_result)},
      {"lossy without --status: 0",
       runner::executable,
       {"./-", "out.txt"},
       no_locale,
       "",
       0,
       "\r\n",
       "",
       with(start, "out.txt", lossy_result)},
      {"--status, a failed run: 1",
       runner::in_process,
       {"bad.txt", "out.txt", "--status"},
       no_locale,
       "",
       1,
       "",
       unknown_s,
       start},
      {"--status, a fault of the command line: 2",
       runner::in_process,
       {"--status", "-x"},
       no_locale,
       "",
       2,
       "",
       usage_error,
       start},
      {"--status with -v, lossy",
       runner::in_process,
       {"--status", "-v", "-", "-"},
       no_locale,
       lossy_input,
       3,
       "\r\n" + lossy_latin2 + "\r\n" + lossy_result,
       "",
       start},
  });
}

#ifndef _WIN32
// The executable reads its own standard input.
TEST(streams, the_executable_reads_standard_input) {
  // The input lies in a directory of its own, so that the working directory starts empty and must
  // still be empty at the end.
  scratch_dir dir, feed;
  write_bytes(feed / "in.txt", worked_input);
  // exec without a command redirects the standard input of the shell, which the tool then
  // inherits. The path is put in single quotes so that blanks in the name of the scratch directory
  // do not split it.
  const run_result r =
      run_tool_limited("exec <'" + (feed / "in.txt").string() + "'", {"-v", "-", "-"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "\r\n" + lossless_latin2 + "\r\n" + worked_result);
  EXPECT_TRUE(fs::is_empty(dir.path()));
}
#endif

// --- Many inputs in one run: --batch ----------------------------------------------

// Every file name is an input and none is written: a line per input on
// standard output, its warnings on standard error.
TEST(batch, a_line_per_input_and_no_result_file) {
  const std::string warned = "A, B\nB,C\n\nB->C\n";
  // Without the file name, because the batch line already starts with it: "missing.txt: error: "
  // and then this text.
  const std::string missing = "cannot read the input file: " + no_such_file;
  run_stream_cases({
      {"a line per input, in order",
       runner::executable,
       {"--batch", "in.txt", "./-", "input2k.txt"},
       no_locale,
       "",
       0,
       "in.txt: " + lossless_latin2 + "\r\n./-: " + lossy_latin2 +
           "\r\ninput2k.txt: " + lossless_latin2 + "\r\n",
       "",
       start},
      {"the words in UTF-8 under a UTF-8 locale",
       runner::in_process,
       {"--batch", "in.txt", "./-"},
       utf8_lang,
       "",
       0,
       "in.txt: " + lossless_utf8 + "\r\n./-: " + lossy_utf8 + "\r\n",
       "",
       start},
      {"options anywhere, and -- before a name like an option",
       runner::in_process,
       {"in.txt", "--batch", "--", "-x"},
       no_locale,
       "",
       0,
       "in.txt: " + lossless_latin2 + "\r\n-x: " + lossy_latin2 + "\r\n",
       "",
       start},
      {"a failing input does not stop the others",
       runner::executable,
       {"--batch", "bad.txt", "missing.txt", "in.txt"},
       no_locale,
       "",
       1,
       "bad.txt: error: line 4: dependency names 'S', which no scheme holds\r\n"
       "missing.txt: error: " +
           missing + "\r\nin.txt: " + lossless_latin2 + "\r\n",
       "",
       start},
      {"file names are escaped",
       runner::in_process,
       {"--batch", "tab\there\x1b"},
       no_locale,
       "",
       1,
       "tab\\there\\x1b: error: cannot read the input file: " + read_reason("tab\there\x1b") +
           "\r\n",
       "",
       start},
      {"standard input is an input",
       runner::in_process,
       {"--batch", "-", "in.txt"},
       no_locale,
       warned,
       0,
       "-: " + lossy_latin2 + "\r\nin.txt: " + lossless_latin2 + "\r\n",
       "lossless: -:1: warning: name ' B' begins with a space\n",
       start},
      {"--strict makes a warning the input's error",
       runner::in_process,
       {"--batch", "--strict", "-", "in.txt"},
       no_locale,
       warned,
       1,
       "-: error: line 1: name ' B' begins with a space\r\nin.txt: " + lossless_latin2 + "\r\n",
       "",
       start},
      {"--status: 3 when an input is lossy",
       runner::executable,
       {"--batch", "--status", "in.txt", "./-"},
       no_locale,
       "",
       3,
       "in.txt: " + lossless_latin2 + "\r\n./-: " + lossy_latin2 + "\r\n",
       "",
       start},
      {"--status: 0 when every input is lossless",
       runner::in_process,
       {"--batch", "--status", "in.txt", "input2k.txt"},
       no_locale,
       "",
       0,
       "in.txt: " + lossless_latin2 + "\r\ninput2k.txt: " + lossless_latin2 + "\r\n",
       "",
       start},
      {"--status: 1 when an input failed, lossy or not",
       runner::in_process,
       {"--batch", "--status", "./-", "bad.txt"},
       no_locale,
       "",
       1,
       "./-: " + lossy_latin2 +
           "\r\nbad.txt: error: line 4: dependency names 'S', which no "
           "scheme holds\r\n",
       "",
       start},
      {"the trace of each input before its line",
       runner::in_process,
       {"--batch", "-t", "in.txt", "./-"},
       no_locale,
       "",
       0,
       worked_trace.substr(0, worked_trace.size() - 2) + "in.txt: " + lossless_latin2 + "\r\n" +
           lossy_trace.substr(0, lossy_trace.size() - 2) + "./-: " + lossy_latin2 + "\r\n",
       "",
       start},
      {"-v adds nothing to the lines",
       runner::in_process,
       {"--batch", "-v", "in.txt"},
       no_locale,
       "",
       0,
       "in.txt: " + lossless_latin2 + "\r\n",
       "",
       start},
      {"no input: a fault of the command line",
       runner::in_process,
       {"--batch", "-t"},
       no_locale,
       "",
       2,
       "",
       "lossless: option '--batch' needs at least one INPUT\n",
       start},
      {"--help wins over a batch without inputs",
       runner::in_process,
       {"--batch", "--help"},
       no_locale,
       "",
       0,
       usage_en,
       "",
       start},
  });
}

// 1,000 inputs, every tenth one failing: a line each, in order.
TEST(batch, many_inputs) {
  scratch_dir dir;
  std::vector<std::string> args = {"--batch"};
  std::string expected;
  for (int k = 0; k < 1000; ++k) {
    const std::string name = "p" + std::to_string(k) + ".txt";
    args.push_back(name);
    // The numbers that end in 9 get a place on the command line but no file, which makes 100
    // failing inputs. For the others even numbers are lossless and odd ones lossy, so neighbouring
    // lines differ and a line in the wrong place is noticed.
    if (k % 10 == 9) {
      expected += name + ": error: cannot read the input file: " + no_such_file + "\r\n";
      continue;
    }
    write_bytes(dir / name, k % 2 ? lossy_input : worked_input);
    expected += name + ": " + (k % 2 ? lossy_latin2 : lossless_latin2) + "\r\n";
  }
  // Taken before the run: the 900 files that were written. The same set afterwards shows that no
  // input caused a result file or a leftover.
  const std::set<std::string> before = file_names(dir.path());
  const run_result r = run_in_process(args, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "");
  // Compared as a truth value, so that a failure prints one sentence instead of a thousand lines
  // twice.
  EXPECT_TRUE(r.out == expected) << "the lines differ";
  EXPECT_EQ(file_names(dir.path()), before);
}

// --- JSON -------------------------------------------------------------------------

// The object print_json writes for `input` read from the file `name`, with
// the trace where `trace`.
std::string json_of(const std::string& input, const std::string& name, bool trace = false) {
  // The counterpart of explanation_of for --json. The name is passed in just as the user writes
  // it, "./-" or "-" for example, since it goes into the object. The tests built on this check
  // where the object stands and what comes with it rather than its fields.
  decomposition c(input);
  // build_table returns a failure or nothing. One here would mean that the case itself is wrong,
  // so it is reported with the name of the input.
  EXPECT_FALSE(c.build_table()) << name;
  const explanation e = explain(c);
  std::ostringstream out;
  print_json(out, name, c, e, trace);
  return out.str();
}

// A failure object as a program reads it: the input, the error's message,
// status and name, and the number of warnings.
std::string failure_of(const std::string& line) {
  // Parsing also proves that the line is valid JSON. The object is const, and for that operator[]
  // requires the key to be there, so the keys read below must be present in a failure object, with
  // null where there is no value.
  const nlohmann::json j = nlohmann::json::parse(line);
  EXPECT_TRUE(j["verdict"].is_null()) << line;
  const nlohmann::json& e = j["error"];
  // dump keeps the quotes and writes null as null, so a missing name and a name spelled "null"
  // stay different. The message is taken as plain text. For bad.txt this gives: "bad.txt" |
  // bad.txt:4: dependency names 'S', which no scheme holds | "S" | 1 | 0.
  return j["input"].dump() + " | " + e["message"].get<std::string>() + " | " + e["name"].dump() +
         " | " + e["status"].dump() + " | " + std::to_string(j["warnings"].size());
}

// --json writes the object in place of the line break and the result file
// as usual; --batch --json an object per line, and no result file.
TEST(json, an_object_in_place_of_the_line_break) {
  // Used by several rows: the object is the same whether the result goes to a file, to standard
  // output or, in a batch, nowhere.
  const std::string worked_json = json_of(worked_input, "in.txt");
  struct json_case {
    const char* name;
    std::vector<std::string> args;
    std::string in;
    int status;
    std::string out;
    files after;
  };
  // Where the result follows on standard output there is no break between the two strings, because
  // the object replaces the line break of the run and ends its own line. In the case with names
  // that are not UTF-8 the object is what print_json makes of them, while the copy of the input
  // behind it has the original bytes. --status works under --json as in other runs.
  const json_case cases[] = {
      {"a decided run",
       {"--json", "in.txt", "out.txt"},
       "",
       0,
       worked_json,
       with(start, "out.txt", worked_result)},
      {"standard input",
       {"-", "out.txt", "--json"},
       lossy_input,
       0,
       json_of(lossy_input, "-"),
       with(start, "out.txt", lossy_result)},
      {"--trace: the trace in the object",
       {"-t", "--json", "in.txt", "out.txt"},
       "",
       0,
       json_of(worked_input, "in.txt", true),
       with(start, "out.txt", worked_result)},
      {"the result after the object",
       {"--json", "in.txt", "-"},
       "",
       0,
       worked_json + worked_result,
       start},
      {"--status",
       {"--json", "--status", "./-", "out.txt"},
       "",
       3,
       json_of(lossy_input, "./-"),
       with(start, "out.txt", lossy_result)},
      {"names that are not UTF-8",
       {"--json", "-", "-"},
       "t\xfb,\xe1r\n\xe1r,c\n\n\xe1r->c\n",
       0,
       json_of("t\xfb,\xe1r\n\xe1r,c\n\n\xe1r->c\n", "-") +
           result_text(text_lines("t\xfb,\xe1r\n\xe1r,c\n\n\xe1r->c\n"), true),
       start},
      {"--batch: an object per line",
       {"--batch", "--json", "in.txt", "./-"},
       "",
       0,
       worked_json + json_of(lossy_input, "./-"),
       start},
  };
  for (const json_case& c : cases) {
    scratch_dir dir;
    for (const auto& [file, bytes] : start) write_bytes(dir / file, bytes);
    const run_result r = run_in_process(c.args, dir.path(), {}, c.in);
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.out, c.out) << c.name;
    EXPECT_EQ(r.err, "") << c.name;
    EXPECT_EQ(snapshot(dir.path()), c.after) << c.name;
  }
}

// A run that fails writes its error object, and its error line to standard
// error as ever; a fault of the command line has no input.
TEST(json, a_failure_is_an_object_and_an_error_line) {
  struct failure_case {
    const char* name;
    std::vector<std::string> args;
    int status;
    // One entry per line of output. Failures are reduced to five fields, so that the table stays
    // readable; decided objects are kept whole, CR LF included.
    std::vector<std::string> objects;  // as failure_of reads them, or whole where decided
    std::string err;
  };
  const std::string missing = "missing.txt: cannot read the input file: " + no_such_file;
  // The input is null where the command line is at fault, since no file was chosen yet. Under
  // --strict the finding that ends the run is counted among the warnings too, hence the 1 at the
  // end. In a batch standard error stays empty and the objects carry the errors. When the result
  // cannot be written, the object with the verdict is already out, so the failure appears on
  // standard error alone.
  const failure_case cases[] = {
      {"a name no scheme holds",
       {"--json", "bad.txt", "out.txt"},
       1,
       {"\"bad.txt\" | bad.txt:4: dependency names 'S', which no scheme holds | \"S\" | 1 | 0"},
       unknown_s},
      {"an input that cannot be read",
       {"--json", "missing.txt"},
       1,
       {"\"missing.txt\" | " + missing + " | null | 1 | 0"},
       error_line(missing)},
      {"an unknown option",
       {"--json", "-x", "in.txt"},
       2,
       {"null | unknown option '-x'; try 'lossless --help' | \"-x\" | 2 | 0"},
       usage_error},
      {"--json with -e",
       {"--json", "-e", "in.txt"},
       2,
       {"null | option '--json' does not go with '--explain' | \"--json\" | 2 | 0"},
       "lossless: option '--json' does not go with '--explain'\n"},
      {"--json with -v",
       {"--json", "-v", "in.txt"},
       2,
       {"null | option '--json' does not go with '--verdict' | \"--json\" | 2 | 0"},
       "lossless: option '--json' does not go with '--verdict'\n"},
      {"the same file",
       {"--json", "in.txt", "in.txt"},
       1,
       {"\"in.txt\" | in.txt: the input and result files are the same file | null | 1 | 0"},
       "lossless: in.txt: the input and result files are the same file\n"},
      {"a warning under --strict, with the warnings read",
       {"--json", "--strict", "warned.txt"},
       1,
       {"\"warned.txt\" | warned.txt:1: name ' B' begins with a space | \" B\" | 1 | 1"},
       "lossless: warned.txt:1: name ' B' begins with a space\n"},
      {"--batch: the inputs' failures are objects only",
       {"--batch", "--json", "bad.txt", "in.txt", "missing.txt"},
       1,
       {"\"bad.txt\" | bad.txt:4: dependency names 'S', which no scheme holds | \"S\" | 1 | 0",
        json_of(worked_input, "in.txt"), "\"missing.txt\" | " + missing + " | null | 1 | 0"},
       ""},
      {"--batch: a UTF-16 input's object names that input",
       {"--batch", "--json", "in.txt", "./utf16.txt"},
       1,
       {json_of(worked_input, "in.txt"),
        "\"./utf16.txt\" | ./utf16.txt: the input is UTF-16; save it as UTF-8 or ANSI | null | 1 | "
        "0"},
       ""},
      {"a result file that cannot be written, after the decided object",
       {"--json", "in.txt", "no/out.txt"},
       1,
       {json_of(worked_input, "in.txt")},
       error_line("no/out.txt: cannot write the result file: " + write_reason("no/out.txt"))},
  };
  for (const failure_case& c : cases) {
    scratch_dir dir;
    for (const auto& [file, bytes] : start) write_bytes(dir / file, bytes);
    write_bytes(dir / "warned.txt", "A, B\nB,C\n\nB->C\n");
    write_bytes(dir / "utf16.txt", utf16(worked_input, false, true));
    // The two files just added are not in start, so the state to compare with is taken from the
    // directory itself.
    const files before = snapshot(dir.path());
    const run_result r = run_in_process(c.args, dir.path());
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
    std::vector<std::string> objects;
    for (const std::string_view line : text_lines(r.out)) {
      // The output ends in a line break, which leaves an empty last line. It is not an object and
      // parsing it would throw.
      if (line.empty()) continue;
      // Splitting removed the line end, and the objects from json_of have it. It is put back so
      // that a decided object can be compared byte for byte.
      const std::string object = std::string(line) + "\r\n";
      // A null verdict marks a failure object. That alone chooses between the whole text and the
      // five fields of failure_of, so a run that failed where a verdict is expected shows up as a
      // difference in the lists.
      const bool decided = !nlohmann::json::parse(object)["verdict"].is_null();
      objects.push_back(decided ? object : failure_of(object));
    }
    EXPECT_EQ(objects, c.objects) << c.name;
    EXPECT_EQ(snapshot(dir.path()), before) << c.name;
  }
}

// --- Standard output that cannot be written ------------------------------------

// Takes `room` bytes, then fails every write as a full device does.
class full_after : public std::streambuf {
 public:
  // No buffer is set up, so the stream hands over its bytes one at a time through overflow. This
  // makes the limit exact: the byte after the last one with room is the one that fails.
  explicit full_after(std::size_t room) : room_(room) {}

 protected:
  int_type overflow(int_type ch) override {
    // Called with the end-of-file value there is no byte to store, so this counts as success and
    // takes no room. Returning that value itself would signal a failure, hence not_eof.
    if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
    if (room_ == 0) {
      // A stream buffer can only report that a write failed, not why. The reason is left in errno,
      // from which the run takes the text for its error line.
      errno = ENOSPC;
      return traits_type::eof();
    }
    // The byte is counted and then dropped: these tests look at the error, not at what was written
    // before it. Zero has been ruled out above, so the unsigned counter cannot wrap.
    --room_;
    return ch;
  }

 private:
  // The bytes still accepted. Once it is zero it stays so, and later writes fail as well.
  std::size_t room_;
};

// Whatever standard output refuses, the run ends with one error line and
// status 1, having replaced no file.
TEST(standard_output, a_failed_write_is_an_error_and_leaves_the_files) {
  struct output_case {
    const char* name;
    std::vector<std::string> args;
    std::size_t room;  // bytes standard output takes before it fails
  };
  // The room puts the failure at a chosen place. worked_trace.size() - 2 lets the trace through
  // and refuses the final line break. With 2 bytes the break fits and the verdict or the result
  // behind it does not. A batch line for in.txt takes 8 + 15 + 2 = 25 bytes, so 30 ends inside the
  // second line. The batch with room 0 has three inputs and still expects a single error line.
  const output_case cases[] = {
      {"the line break of a run", {"in.txt", "old.txt"}, 0},
      {"the end of a trace", {"-t", "in.txt", "old.txt"}, worked_trace.size() - 2},
      {"the middle of a trace", {"-t", "in.txt", "old.txt"}, 20},
      {"the middle of an explanation", {"-e", "in.txt", "old.txt"}, 100},
      {"the middle of a whole explanation", {"--explain=all", "in.txt", "old.txt"}, 300},
      {"the help", {"--help"}, 10},
      {"the version", {"--version"}, 0},
      {"the verdict's line", {"-v", "in.txt", "old.txt"}, 2},
      {"the result on standard output", {"in.txt", "-"}, 2},
      {"a JSON object", {"--json", "in.txt", "old.txt"}, 10},
      {"the lines of a batch", {"--batch", "in.txt", "./-", "in.txt"}, 0},
      {"the end of a batch", {"--batch", "in.txt", "in.txt"}, 30},
  };
  const std::string message =
      error_line(std::string("cannot write to standard output: ") + std::strerror(ENOSPC));
  for (const output_case& c : cases) {
    scratch_dir dir;
    for (const auto& [file, bytes] : start) write_bytes(dir / file, bytes);
    full_after full(c.room);
    std::ostream out(&full);
    std::istringstream in;
    std::ostringstream err;
    int status;
    {
      // The run finds its files through relative names, so it needs the scratch directory as its
      // current one. The block ends the life of this object before the results are checked.
      current_dir at(dir.path());
      status = run_lossless(c.args, {}, in, out, err);
    }
    EXPECT_EQ(status, 1) << c.name;
    EXPECT_EQ(err.str(), message) << c.name;
    // old.txt still holds its earlier text even where the verdict was already known. Standard
    // output must therefore be written, and its failure noticed, before the result file is
    // replaced.
    EXPECT_EQ(snapshot(dir.path()), start) << c.name;
  }
}

#ifndef _WIN32
// The executable with its standard output on a full device, closed, or a
// pipe nobody reads any more: the same error line, with the system's reason.
TEST(standard_output, the_executable_reports_the_system_reason) {
  struct output_case {
    const char* name;
    std::string shell;  // run first in the shell that becomes the tool
    std::vector<std::string> args;
    std::string reason;
  };
  // /dev/full accepts an open and refuses the writes with ENOSPC. ">&-" closes the descriptor, so
  // there the first write meets EBADF. The redirection is made by exec in the shell, and the tool
  // inherits it in its place.
  const output_case cases[] = {
      {"a full device", "exec >/dev/full", {"in.txt", "old.txt"}, std::strerror(ENOSPC)},
      {"the help on a full device", "exec >/dev/full", {"--help"}, std::strerror(ENOSPC)},
      {"closed", "exec >&-", {"-t", "in.txt", "old.txt"}, std::strerror(EBADF)},
  };
  for (const output_case& c : cases) {
    scratch_dir dir;
    for (const auto& [file, bytes] : start) write_bytes(dir / file, bytes);
    // The captured standard output is not compared, since the shell line has led it elsewhere or
    // closed it. Only status, error line and files can tell what happened.
    const run_result r = run_tool_limited(c.shell, c.args, dir.path());
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.err, error_line("cannot write to standard output: " + c.reason)) << c.name;
    EXPECT_EQ(snapshot(dir.path()), start) << c.name;
  }
}

// A pipe whose reader has gone: the write fails instead of a signal ending
// the tool unheard.
TEST(standard_output, a_closed_pipe_is_an_error_not_a_signal) {
  scratch_dir dir;
  for (const auto& [file, bytes] : start) write_bytes(dir / file, bytes);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  // Closed before the fork, so that neither process has a reading end. If one stayed open, the
  // writes of the tool would succeed into the buffer of the pipe and no error would arise.
  close(ends[0]);
  // Both paths are made before the fork, as strings. The child then has nothing to allocate
  // between fork and exec.
  const std::string tool = tool_path().string(), err = (dir / "err").string();
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    // The child leaves through _exit, not exit or a failed assertion, because it is a copy of the
    // test program and must not flush its buffers or run its exit handlers a second time. 126
    // stands for a failed preparation and 127 for a failed exec, so neither can be mistaken for
    // the expected 1.
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    dup2(ends[1], 1);
    // Standard error goes to a file in the scratch directory, as the usual helpers that capture it
    // are not used here. Its path has to be removed again before the directory is compared.
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (e < 0) _exit(126);
    dup2(e, 2);
    // The list of arguments is variadic and ends with a null pointer. The cast gives it the type
    // char*, because a bare nullptr or 0 would not be sure to be passed in that form.
    execl(tool.c_str(), tool.c_str(), "-t", "in.txt", "old.txt", static_cast<char*>(nullptr));
    _exit(127);
  }
  // The parent has no use for the writing end; the child has its own copy as standard output.
  close(ends[1]);
  int raw = 0;
  ASSERT_EQ(waitpid(child, &raw, 0), child);
  // A tool ended by SIGPIPE would not have exited in the normal way. The assertion stops the test
  // there and prints the signal number, since the exit status read below would have no meaning.
  ASSERT_TRUE(WIFEXITED(raw)) << "ended by signal " << (WIFSIGNALED(raw) ? WTERMSIG(raw) : 0);
  EXPECT_EQ(WEXITSTATUS(raw), 1);
  EXPECT_EQ(read_bytes(dir / "err"),
            error_line(std::string("cannot write to standard output: ") + std::strerror(EPIPE)));
  // The error file belongs to the test and not to the tool. With it gone, the directory must be
  // exactly what it was, old.txt with its earlier text included.
  fs::remove(dir / "err");
  EXPECT_EQ(snapshot(dir.path()), start);
}
#endif

// --- Resource limits ----------------------------------------------------------
//
// The real executable under a file-size limit, on a full device and under a
// memory limit: each must end in one error line with the previous result file
// untouched. The limits are set by the POSIX shell that runs the tool.

#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// GCC announces the address sanitizer with a macro, Clang through __has_feature. The second
// question stands in an #if of its own, because a preprocessor without __has_feature could not
// parse the call even behind a defined() on the same line. The memory-limit tests look at this
// constant and skip themselves.
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif

// A fixture, so that the tests share the platform check and the scratch directory. GoogleTest
// makes a new object for each test, and so each one starts with an empty directory.
class limits : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    // A skip in SetUp keeps the body of the test from running, so the tests need no check of their
    // own for this platform.
    GTEST_SKIP() << "the limits are set by a POSIX shell";
#endif
  }
  scratch_dir dir;
};

// 2 units of 512 bytes; with SIGXFSZ ignored a write past the limit fails
// instead of killing the tool.
const std::string file_limit = "ulimit -f 2; trap '' XFSZ";

TEST_F(limits, a_file_size_limit_leaves_the_previous_result) {
  // The empty line after the dependencies makes the padding mere text to be copied. It grows to at
  // least 8192 bytes, far above the 1024 the limit allows, so the failure is sure to come while
  // the result is written. The padding has no "->" and thus brings no warning that would spoil the
  // comparison of standard error.
  std::string input = worked_input + "\n";
  while (input.size() < 8192) input += "a line after the dependencies, echoed into the result\n";
  write_bytes(dir / "in.txt", input);

  struct failing_case {
    const char* name;
    const char* previous;  // the result file before the run, or none
  };
  const failing_case cases[] = {{"previous result", "previous"}, {"no previous result", nullptr}};
  for (const failing_case& c : cases) {
    // Removes what the case before has left, so that the second one really starts without a result
    // file. Removing a file that is not there is no error.
    fs::remove(dir / "out.txt");
    if (c.previous) write_bytes(dir / "out.txt", c.previous);
    const run_result r = run_tool_limited(file_limit, {"in.txt", "out.txt"}, dir.path());
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.err, error_line(std::string("out.txt: cannot write the result file: ") +
                                std::strerror(EFBIG)))
        << c.name;
    // The line break is out before the result file is begun, so it appears even though the run
    // fails.
    EXPECT_EQ(r.out, "\r\n") << c.name;
    if (c.previous) {
      EXPECT_EQ(read_bytes(dir / "out.txt"), c.previous) << c.name;
      // The names are compared as well as the content: a partly written file under another name,
      // left beside the result, would be found here.
      EXPECT_EQ(file_names(dir.path()), (std::set<std::string>{"in.txt", "out.txt"})) << c.name;
    } else {
      EXPECT_EQ(file_names(dir.path()), std::set<std::string>{"in.txt"}) << c.name;
    }
  }

  // The counter-check: the same limit with a small input must succeed. Without it the cases above
  // could pass for a reason that has nothing to do with the size, such as a tool that fails to
  // start in that shell.
  write_bytes(dir / "in.txt", worked_input);
  const run_result small = run_tool_limited(file_limit, {"in.txt", "out.txt"}, dir.path());
  EXPECT_EQ(small.status, 0) << "a result within the limit: " << small.err;
  EXPECT_EQ(read_bytes(dir / "out.txt"), worked_result);
}

// A device that refuses every write: the result cannot be written in full,
// and the device stays what it was.
TEST_F(limits, a_full_device_is_reported) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  write_bytes(dir / "in.txt", worked_input);
  // Run without a limit, as the device itself refuses the bytes. Opening it works, so the error
  // must be noticed while writing or closing.
  const run_result r = run_tool({"in.txt", "/dev/full"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "\r\n");
  EXPECT_EQ(r.err, error_line(std::string("/dev/full: cannot write the result file: ") +
                              std::strerror(ENOSPC)));
  // A result written by replacing the name would turn the device into a regular file, given the
  // rights to do so. Here the device must be written to directly and must still be one afterwards.
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

// A path of n schemes A1,A2 / A2,A3 / ... with A1->A2, A2->A3, ...: row i
// takes the a of every later column, about n * n / 2 identifications (some
// 200 MB for n = 2000). A scheme Z with A1->Z and Z->A1, which never apply,
// keeps every row short of Z, so the chase cannot stop early at the verdict.
std::string path_of_schemes(int n) {
  // For n = 2 the text is A1,A2 / A2,A3 / Z, an empty line, then A1->A2, A2->A3, A1->Z and Z->A1.
  // The schemes give n + 1 rows, and the names A1 to A(n+1) with Z give n + 2 columns.
  std::string schemes, deps;
  for (int i = 1; i <= n; ++i) {
    const std::string a = "A" + std::to_string(i), b = "A" + std::to_string(i + 1);
    schemes += a + "," + b + "\n";
    deps += a + "->" + b + "\n";
  }
  // Z goes in after the loop as the last scheme, and the two dependencies with Z after the others.
  // The empty line between the two parts comes from the second line break behind Z.
  return schemes + "Z\n\n" + deps + "A1->Z\nZ->A1\n";
}

// A trace far larger than the memory the tool may take is written as the
// chase goes: some 150 MB of trace under a limit of 60 MB.
TEST_F(limits, a_trace_larger_than_memory_is_streamed) {
  if (sanitized) GTEST_SKIP() << "the sanitizers' shadow memory needs more than the limit";
  const std::string input = path_of_schemes(300);
  write_bytes(dir / "in.txt", input);
  // The reference comes from this process, which runs without the limit. Storing an expected trace
  // of this size would be out of the question.
  const run_result expected = run_in_process({"-t", "in.txt", "expected.txt"}, dir.path());
  ASSERT_EQ(expected.status, 0) << expected.err;
  // Makes sure that the input still serves its purpose. If the trace became shorter than the
  // memory allowed below, the test would pass even for a tool that collects it whole before
  // writing. ulimit -v counts in units of 1024 bytes, so 60000 is about 61 million bytes.
  ASSERT_GT(expected.out.size(), 100000000u);
  const run_result r = run_tool_limited("ulimit -v 60000", {"-t", "in.txt", "out.txt"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // Size first and then a plain truth value, as a failed EXPECT_EQ on the texts would print over
  // 100 MB twice.
  EXPECT_EQ(r.out.size(), expected.out.size());
  EXPECT_TRUE(r.out == expected.out) << "the trace differs from the one written in process";
  EXPECT_EQ(read_bytes(dir / "out.txt"), read_bytes(dir / "expected.txt"));
}

// The explanation of the tall family at its base size, a tableau of 50,000
// rows and columns (2.5 billion cells), shows the rows and columns its steps
// touch as it goes: some 9 MB under a limit of 150 MB, in every format.
TEST_F(limits, an_explanation_of_a_large_tableau_is_bounded) {
  if (sanitized) GTEST_SKIP() << "the sanitizers' shadow memory needs more than the limit";
  write_bytes(dir / "in.txt", generate(family::tall, 1));
  for (const char* format : {"--format=text", "--format=markdown", "--format=latex"}) {
    // A run in this process for each format, because the formats write texts of different length.
    // The result file is overwritten from one format to the next and is compared within the same
    // round.
    const run_result expected =
        run_in_process({"-e", format, "in.txt", "expected.txt"}, dir.path());
    ASSERT_EQ(expected.status, 0) << format << ": " << expected.err;
    // An upper bound this time: an explanation that showed the whole tableau would have billions
    // of cells and could not stay below 20 million bytes.
    ASSERT_LT(expected.out.size(), 20000000u) << format;
    // Position 0, so the output must open with the sentence that says the tableau is too large to
    // be shown whole. It is plain text in all three formats.
    EXPECT_EQ(expected.out.find("The tableau as built has 50000 rows and 50000 columns, more"), 0u)
        << format;
    const run_result r =
        run_tool_limited("ulimit -v 150000", {"-e", format, "in.txt", "out.txt"}, dir.path());
    EXPECT_EQ(r.status, 0) << format << ": " << r.err;
    EXPECT_EQ(r.err, "") << format;
    // The reference was made without a limit, so equal bytes mean that the tool does not shorten
    // its explanation when memory is scarce.
    EXPECT_EQ(r.out.size(), expected.out.size()) << format;
    EXPECT_TRUE(r.out == expected.out)
        << format << ": the explanation differs from the one written in process";
    EXPECT_EQ(read_bytes(dir / "out.txt"), read_bytes(dir / "expected.txt")) << format;
  }
}

TEST_F(limits, a_tableau_beyond_memory_is_reported) {
  if (sanitized) GTEST_SKIP() << "the sanitizers' shadow memory needs more than the limit";
  const std::string memory_limit = "ulimit -v 100000";
  // With n = 8000 there are 8001 rows and 8002 columns, the numbers in the expected error, which
  // makes about 64 million cells. The limit is about 102 million bytes for the whole process.
  write_bytes(dir / "in.txt", path_of_schemes(8000));
  write_bytes(dir / "out.txt", "previous");
  const run_result r = run_tool_limited(memory_limit, {"in.txt", "out.txt"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "lossless: in.txt: not enough memory for a tableau of 8001 rows and 8002 columns\n");
  // Not even the line break is written, unlike in the runs that fail at their result file: the
  // tableau is needed before there is anything to say.
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(read_bytes(dir / "out.txt"), "previous");
  EXPECT_EQ(file_names(dir.path()), (std::set<std::string>{"in.txt", "out.txt"}));

  // The same limit and the same shape of input with 101 rows and 102 columns. It shows that the
  // tool can work within the limit and that the error above is due to the size.
  write_bytes(dir / "in.txt", path_of_schemes(100));
  const run_result small = run_tool_limited(memory_limit, {"in.txt", "out.txt"}, dir.path());
  EXPECT_EQ(small.status, 0) << "a tableau within the limit: " << small.err;
  // The end of the result: the break for the empty last line of the input, the break before the
  // verdict, then the words. The verdict is lossy because no row gets both Z and the rest.
  const std::string verdict =
      "\r\n\r\nnem vesztes\xe9"
      "gmentes";
  const std::string result = read_bytes(dir / "out.txt");
  // Only the end is compared; the copy of the input before it is covered by other tests.
  EXPECT_EQ(result.substr(result.size() - verdict.size()), verdict);
}

}  // namespace
