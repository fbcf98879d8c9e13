# SPDX-License-Identifier: GPL-3.0-or-later
# Writes a man page from a program's own --help and --version with help2man,
# so the page cannot say other than the program. Run as a script:
#   cmake -DPROGRAM=... -DHELP2MAN=... -DNAME="one line" -DOUTPUT=page.1
#         [-DCOMMANDS=ON] [-DINCLUDE=extra.h2m] -P ManPage.cmake
# and leaves page.1.gz.
# With COMMANDS, each subcommand that the top-level --help lists gets a
# section of its own with that command's --help.
set(_include ${OUTPUT}.h2m)
set(_text "")
if(INCLUDE)
  file(READ ${INCLUDE} _text)
endif()

if(COMMANDS)
  execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE _help RESULT_VARIABLE _status)
  if(NOT _status EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} --help failed (${_status})")
  endif()
  # The lines under "Subcommands:", up to the next blank line: "  NAME  what it does".
  string(REGEX MATCH "\nSubcommands:\n[^\n]*(\n[ ]+[^\n]*)*" _block "${_help}")
  string(REGEX MATCHALL "\n  [a-z][a-z0-9-]*" _names "${_block}")
  string(APPEND _text "[COMMANDS]\n")
  foreach(_name IN LISTS _names)
    string(STRIP "${_name}" _name)
    execute_process(COMMAND ${PROGRAM} ${_name} --help OUTPUT_VARIABLE _command_help RESULT_VARIABLE _status)
    if(NOT _status EQUAL 0)
      message(FATAL_ERROR "${PROGRAM} ${_name} --help failed (${_status})")
    endif()
    # roff: a backslash is "\e", a line starting with "." or "'" is escaped.
    string(REPLACE "\\" "\\e" _command_help "${_command_help}")
    string(REGEX REPLACE "\n([.'])" "\n\\\\&\\1" _command_help "${_command_help}")
    string(APPEND _text ".SS ${_name}\n.nf\n${_command_help}.fi\n")
  endforeach()
endif()
file(WRITE ${_include} "${_text}")

execute_process(
  COMMAND ${HELP2MAN} --no-info --no-discard-stderr --section=1 --name=${NAME}
          --include=${_include} --output=${OUTPUT} ${PROGRAM}
  RESULT_VARIABLE _status)
if(NOT _status EQUAL 0)
  message(FATAL_ERROR "help2man failed on ${PROGRAM} (${_status})")
endif()
# Debian's man pages are compressed at the highest level, without a timestamp.
execute_process(COMMAND gzip -9nf ${OUTPUT} RESULT_VARIABLE _status)
if(NOT _status EQUAL 0)
  message(FATAL_ERROR "gzip failed on ${OUTPUT} (${_status})")
endif()
