# Takes the installed helper out of Tovarin.app after the helper was rebuilt:
# the copy is first renamed to a new random name that the program's
# installation removes as a leftover, and then removed. So an
# interrupted removal (or a start that reads Agent meanwhile) never finds
# a torn copy under the helper's own name. The lock file in Agent stays.
# Run with -DAGENT=<Tovarin.app/Contents/Agent>.
set(installed "${AGENT}/TovarinHelper.app")
if(EXISTS "${installed}" OR IS_SYMLINK "${installed}")
  string(RANDOM LENGTH 12 ALPHABET 0123456789abcdef suffix)
  set(aside "${AGENT}/.TovarinHelper.discarded.${suffix}")
  # CMake's NO_REPLACE takes a hard link, which a folder cannot have: the
  # name is a fresh random one instead.
  file(RENAME "${installed}" "${aside}" RESULT renamed)
  if(NOT renamed STREQUAL "0")
    message(FATAL_ERROR "cannot set the installed helper aside: ${renamed}")
  endif()
  file(REMOVE_RECURSE "${aside}")
endif()
