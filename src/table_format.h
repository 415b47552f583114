// The form of what the tool writes for people to read, the explanation, the
// trace and the tableau as built (--format): plain text for a terminal,
// Markdown or LaTeX, for slides and handouts. The result file, the errors,
// the warnings and the JSON output do not change with it.
#pragma once

enum class table_format { text, markdown, latex };
