// The language of what the tool writes for people to read: the explanation,
// the trace's verdict line and the usage text. The result file, the error
// lines and the warnings do not change with it.
#pragma once

enum class language { en, hu };
