#!/usr/bin/env bash
# tools/run beside a build in the same build folder waits only for what it
# runs (tools/buildlock's hold_built_programs, which tools/run calls): with
# its programs built it starts at once while a long build of the rest runs;
# with one out of date it waits until that build has built the programs,
# not for the rest of it; with no build running it builds them itself. Done
# on a small scratch project whose programs carry the names tools/run
# starts, beside a target that takes SLOW seconds (the tests of a real
# build), in a temporary folder, so the checkout's own build is left alone.
set -euo pipefail
root=$1
scratch=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null; rm -rf "$scratch"' EXIT
unset TOVARIN_BUILD_LOCKED BUILD_DIR
SLOW=12

project=$scratch/project
build=$project/build
mkdir -p "$project/tools"
cp "$root/tools/build" "$root/tools/buildlock" "$project/tools/"
# Sources found by a glob that the build checks, as the project's are.
mkdir -p "$project/parts"
echo "int part() { return 0; }" >"$project/parts/part.cpp"
{
  echo 'cmake_minimum_required(VERSION 3.20)'
  echo 'project(scratch CXX)'
  echo 'file(GLOB parts CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/parts/*.cpp)'
  for p in $(source "$root/tools/buildlock" && echo "${PROGRAMS[@]}"); do
    echo "int main() { return 0; }" >"$project/$p.cpp"
    echo "add_executable($p $p.cpp \${parts})"
  done
  echo "add_custom_target(slow ALL COMMAND sleep $SLOW)"
} >"$project/CMakeLists.txt"

"$project/tools/build" >"$scratch/first.log" 2>&1 || { cat "$scratch/first.log"; exit 1; }

# Starts a build of everything and answers once it holds the build lock.
start_build() {
  "$project/tools/build" >"$scratch/build.log" 2>&1 &
  build_pid=$!
  pids+=("$build_pid")
  for _ in $(seq 300); do
    if ! flock -n "$build/build.lock" true; then return 0; fi
    sleep 0.05
  done
  echo "the build never took its lock"
  exit 1
}

# hold_built_programs as tools/run runs it, in a shell of its own; answers
# the seconds it took.
start_like_run() {
  local start end
  start=$(date +%s%N)
  (
    source "$project/tools/buildlock"
    hold_built_programs "$build" tools/run >"$scratch/run.log" 2>&1
  )
  end=$(date +%s%N)
  echo $(((end - start) / 1000000000))
}

built() { (source "$project/tools/buildlock" && programs_built "$build" "${PROGRAMS[@]}"); }

failed=0
check() {
  if ! eval "$2"; then
    echo "$1"
    failed=1
  fi
}

# 1. The programs are built; a build of the rest runs.
start_build
took=$(start_like_run)
check "with its programs built, the start waited ${took} s for a build of the rest" "[ $took -lt $((SLOW / 2)) ]"
check "the build of the rest had ended before the start went on" "kill -0 $build_pid 2>/dev/null"
wait "$build_pid" || { echo "the build failed"; cat "$scratch/build.log"; failed=1; }

# 2. A program is out of date; a build of everything runs.
echo "// changed" >>"$project/Tovarin.cpp"
start_build
took=$(start_like_run)
check "the start went on before its programs were built" built
check "the start waited ${took} s, for the rest of the build as well" "kill -0 $build_pid 2>/dev/null"
wait "$build_pid" || { echo "the build failed"; cat "$scratch/build.log"; failed=1; }

# 3. A program is out of date; no build runs: the start builds them itself.
echo "// changed again" >>"$project/TovarinHelper.cpp"
took=$(start_like_run)
check "without a build running, the start did not build its programs" built
check "the start built more than its programs (${took} s)" "[ $took -lt $SLOW ]"
exit "$failed"
