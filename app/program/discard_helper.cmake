# Takes the installed helper out of Tovarin.app after the helper was rebuilt:
# the copy is first renamed, never over anything, to a name that the
# program's installation removes as a leftover, and then removed. So an
# interrupted removal (or a start that reads Agent meanwhile) never finds
# a torn copy under the helper's own name. The lock file in Agent stays.
# Run with -DAGENT=<Tovarin.app/Contents/Agent>.
set(installed "${AGENT}/TovarinHelper.app")
if(EXISTS "${installed}" OR IS_SYMLINK "${installed}")
  string(RANDOM LENGTH 12 ALPHABET 0123456789abcdef suffix)
  set(aside "${AGENT}/.TovarinHelper.discarded.${suffix}")
  file(RENAME "${installed}" "${aside}" RESULT renamed NO_REPLACE)
  if(NOT renamed STREQUAL "0")
    message(FATAL_ERROR "cannot set the installed helper aside: ${renamed}")
  endif()
  file(REMOVE_RECURSE "${aside}")
endif()
