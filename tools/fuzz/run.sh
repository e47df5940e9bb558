#!/usr/bin/env bash
# Runs one fuzz target for a while (default 300 s) on one core, starting from
# its committed seeds and dictionary; new inputs go to build-fuzz/corpus/<name>,
# crashes to build-fuzz/findings/<name>/.
#   tools/fuzz/run.sh kvsi 300
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
name="$1"
seconds="${2:-300}"
case "$name" in
  archive_index|archive_paths|kvsf) dict=archive ;;
  image_decoders) dict=image ;;
  kvsi) dict=kvsi ;;
  backlog) dict=backlog ;;
  ini) dict=ini ;;
  preprocess) dict=script ;;
  expression|variable_blocks) dict=expression ;;
  positions) dict=position ;;
  colours) dict=colour ;;
  command_args) dict=arguments ;;
  sound_openers) dict=sound ;;
  movie_source) dict=movie ;;
  scene_snapshot) dict=snapshot ;;
  *) echo "unknown target: $name" >&2; exit 2 ;;
esac
build="$root/build-fuzz"
mkdir -p "$build/corpus/$name" "$build/findings/$name"
exec "$build/tools/fuzz/fuzz_$name" -max_total_time="$seconds" -rss_limit_mb=2048 -malloc_limit_mb=1024 \
  -dict="$root/tools/fuzz/dict/$dict.dict" -artifact_prefix="$build/findings/$name/" \
  "$build/corpus/$name" "$root/tools/fuzz/corpus/$name"
