#!/usr/bin/env bash
# Three tools/build at once in one build folder, after a change to the
# build files and after a change to a header every source includes (as
# after a pull): each waits for the build folder's lock and succeeds, and
# the program built runs. Done on a small scratch project that holds a copy
# of tools/build, in a temporary folder, so the checkout's own build folder
# is left alone. The sources are small: the builds meet in the configure
# and link steps, which take the same time whatever the sources.
set -euo pipefail
root=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# A caller's lock (tools/test) is for its own build folder, not this one.
unset TOVARIN_BUILD_LOCKED BUILD_DIR

project=$scratch/project
mkdir -p "$project/tools" "$project/src"
cp "$root/tools/build" "$root/tools/buildlock" "$project/tools/"
cat >"$project/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.20)
project(scratch CXX)
file(GLOB sources ${CMAKE_SOURCE_DIR}/src/*.cpp)
add_library(parts STATIC ${sources})
add_executable(prog main.cpp)
target_link_libraries(prog parts)
CMAKE
cat >"$project/common.h" <<'HEADER'
#pragma once
#include <string>
HEADER
sources=8
for ((i = 0; i < sources; ++i)); do
  cat >"$project/src/part$i.cpp" <<PART
#include "../common.h"
int part$i() { return std::string("part$i").size() > 4 ? 1 : 0; }
PART
done
{
  echo '#include <cstdio>'
  echo '#include "common.h"'
  for ((i = 0; i < sources; ++i)); do echo "int part$i();"; done
  echo 'int main() { int sum = 0;'
  for ((i = 0; i < sources; ++i)); do echo "sum += part$i();"; done
  echo 'std::printf("%d\n", sum); return 0; }'
} >"$project/main.cpp"

"$project/tools/build" >"$scratch/first.log" 2>&1 || { cat "$scratch/first.log"; exit 1; }

failed=0
for change in "the build files" "a header every source includes"; do
  if [ "$change" = "the build files" ]; then
    echo "# changed" >>"$project/CMakeLists.txt"
  fi
  echo "// changed" >>"$project/common.h"
  pids=()
  for run in 1 2 3; do
    "$project/tools/build" >"$scratch/build$run.log" 2>&1 &
    pids+=($!)
  done
  for run in 1 2 3; do
    if ! wait "${pids[run - 1]}"; then
      echo "after a change to $change: build $run of 3 failed:"
      cat "$scratch/build$run.log"
      failed=1
    fi
  done
  said=$("$project/build/prog") || { echo "after a change to $change: the program did not run"; failed=1; }
  if [ "${said:-}" != "$sources" ]; then
    echo "after a change to $change: the program said '${said:-}', not $sources"
    failed=1
  fi
done
exit "$failed"
