#!/bin/sh
# The folder of one test run: every test that one ctest process starts runs with its temporary
# folder, runtime folder and home inside /tmp/kvt-<tree>-<ctest pid>, so runs beside each other in
# one build tree (a full run and a "ctest -R" of some tests) never share or remove each other's
# files, sockets, settings or single-instance program.
#
#   test_run_folder.sh PREFIX --make      made before the run's first test; also removes the folders
#                                         of this tree's runs whose ctest has ended
#   test_run_folder.sh PREFIX --remove    removed after the run's last test
#   test_run_folder.sh PREFIX COMMAND...  runs COMMAND in the run's folder, with the environment
#                                         every test runs in
#
# Tests are children of ctest, so the parent's pid names the run. The prefix stays short: a
# browser's socket path inside the folder holds at most 107 bytes.
set -eu
prefix=$1
shift
run_folder=$prefix-$PPID

make_run_folder() {
  mkdir -p "$run_folder/runtime" "$run_folder/home"
  # Others may pass through (a test reads its files as another user) but not look in; the runtime
  # folder is the user's alone.
  chmod 0711 "$run_folder"
  chmod 0700 "$run_folder/runtime"
}

# A folder whose ctest is gone was left by a run that was killed; its pid may be taken by now, so
# a live pid counts only when it is a ctest.
remove_ended_runs() {
  for folder in "$prefix"-*; do
    [ -d "$folder" ] || continue
    pid=${folder##*-}
    case $pid in '' | *[!0-9]*) continue ;; esac
    [ "$(cat /proc/"$pid"/comm 2>/dev/null || true)" = ctest ] && continue
    rm -rf "$folder"
  done
}

case ${1:-} in
  --make)
    remove_ended_runs
    make_run_folder
    ;;
  --remove)
    rm -rf "$run_folder"
    ;;
  *)
    # Listing a program's tests (ctest reads them before the run starts) needs no folder.
    for argument in "$@"; do
      [ "$argument" = --gtest_list_tests ] && exec "$@"
    done
    make_run_folder
    export TMPDIR="$run_folder" XDG_RUNTIME_DIR="$run_folder/runtime" HOME="$run_folder/home"
    export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share"
    # Widgets draw without a display unless a test starts one; the sanitizer reports every leak but
    # those inside the system libraries; Java keeps no performance files in the temp folder.
    source_dir=$(cd "$(dirname "$0")/.." && pwd)
    export QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1
    export LSAN_OPTIONS="suppressions=$source_dir/tests/lsan.supp"
    export JAVA="$source_dir/tests/support/java_without_perf_data.sh"
    exec "$@"
    ;;
esac
