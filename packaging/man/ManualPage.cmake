# Makes one man page with help2man of a program's --help, or of one of its commands' help, in
# Portuguese as the help is written:
#   cmake -DHELP2MAN=help2man -DLOCALES=FOLDER -DPROGRAM=EXECUTABLE [-DCOMMAND=NAME] -DNAME=PAGE
#         -DINCLUDES=a.h2m,b.h2m -DOUTPUT=PAGE.1 -P ManualPage.cmake
# LOCALES holds pt_BR.UTF-8, the locale help2man runs in, which gives the sections their
# Portuguese names. A command's page is PROGRAM-COMMAND, and its NAME line is the command's
# summary in the program's help. The help's exit statuses ("Código de saída:") become a section
# of their own: help2man would make them a part of the options.
cmake_minimum_required(VERSION 3.25)

string(REPLACE "," ";" includes "${INCLUDES}")
set(help_option)
if(COMMAND)
  execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE help COMMAND_ERROR_IS_FATAL ANY)
  # "  verify SERIAL --date DATA" and, on the next line, its summary.
  if(NOT help MATCHES "\n  ${COMMAND} [^\n]*\n +([^\n]+)\n")
    message(FATAL_ERROR "${PROGRAM} --help lists no command ${COMMAND}")
  endif()
  file(WRITE ${OUTPUT}.name "[NOME]\n${NAME} \\- ${CMAKE_MATCH_1}\n")
  list(PREPEND includes ${OUTPUT}.name)
  set(help_option "--help-option=${COMMAND} --help")
endif()
list(TRANSFORM includes PREPEND --include=)

execute_process(
  COMMAND ${CMAKE_COMMAND} -E env LOCPATH=${LOCALES} LC_ALL=pt_BR.UTF-8
          ${HELP2MAN} --no-info --locale=pt_BR.UTF-8 --no-discard-stderr
          "--manual=Manual do conferez" ${help_option} ${includes} --output=${OUTPUT}.new
          ${PROGRAM}
  COMMAND_ERROR_IS_FATAL ANY)
file(READ ${OUTPUT}.new page)
if(NOT page MATCHES "\n\\.SH NOME\n")
  message(FATAL_ERROR "help2man did not write ${NAME}'s page in Portuguese: no pt_BR locale?")
endif()
string(REPLACE ".SS \"Código de saída:\"" ".SH \"CÓDIGO DE SAÍDA\"" page "${page}")
# Words are not broken at a line's end, so that a name such as conferez-cli-verify(1) reads
# whole: the man macros' hyphenation mode, read when .TH loads them.
string(REGEX REPLACE "\n(\\.TH )" "\n.nr HY 0\n\\1" page "${page}")
file(WRITE ${OUTPUT} "${page}")
file(REMOVE ${OUTPUT}.new ${OUTPUT}.name)
