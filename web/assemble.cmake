cmake_minimum_required(VERSION 3.25)
# Writes the page, OUTPUT, from its TEMPLATE: the module (MODULE) and the
# worker's script (WORKER) go in where the template says, as the text of a
# script element the browser does not run but the page hands to its worker
# as a Blob, and the version where it says @VERSION@. So the page needs no
# request to start its worker, from a static host or from the disk, where a
# worker cannot be started from a file.
file(READ ${TEMPLATE} page)
file(READ ${MODULE} module)
file(READ ${WORKER} worker)
string(FIND "${module}${worker}" "</script" inside)
string(FIND "${module}${worker}" "<!--" comment)
if(NOT inside EQUAL -1 OR NOT comment EQUAL -1)
  message(FATAL_ERROR "the module or the worker holds '</script' or '<!--', which would end or upset the page's script element")
endif()
string(REPLACE "@VERSION@" "${VERSION}" page "${page}")
string(REPLACE "<!-- worker -->" "${module}\n${worker}" page "${page}")
file(WRITE ${OUTPUT} "${page}")
