#!/usr/bin/env bash
# ./run.sh [DIR]: checks for a display first, then builds the program, its updater, its
# tools and the manual (the preset "release", in build/release, reused between runs), makes
# a database with the sample recipes in DIR (default ~/Kulinex) when DIR holds none, and
# starts the program with DIR as its working directory.
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)
data_dir=${1:-$HOME/Kulinex}
build_dir=${KX_RUN_BUILD_DIR:-build/release}

# The program opens a window: without a display there is no point in building it.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run.sh: no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set)" >&2
  echo "run.sh: run it in a graphical session; scripts/screenshots DIR pictures the windows without one" >&2
  exit 1
fi

echo "run.sh: checking the packages the build needs"
scripts/install-deps

echo "run.sh: configuring the Release build in $build_dir"
cmake --preset release -B "$build_dir" >/dev/null
echo "run.sh: building the program, its updater, the database, sheet and SQL tools and the user manual"
cmake --build "$build_dir" --parallel "$(nproc)" \
  --target kulinex kulinex-update kulinex-newdb kulinex-sheet kulinex-sql kulinex_manual_pdf

tables=(Config M_Naplo Eteltip Jalapa Recept Recept_hv Recept_hv_tmp)
has_table=no
for table in "${tables[@]}"; do
  if [ -e "$data_dir/$table.vdbt" ]; then has_table=yes; fi
done
if [ "$has_table" = no ]; then
  echo "run.sh: making a database with the sample recipes in $data_dir"
  "$build_dir/tools/kulinex-newdb" "$data_dir" --sample
  echo
fi

echo "run.sh: starting Kulinex in $data_dir"
cd "$data_dir"
exec "$root/$build_dir/app/kulinex"
