#!/usr/bin/env bash
# Joins the shard lines that search.sbatch wrote into DIR/result.txt:
#   sbatch --dependency=afterok:ARRAY_JOB merge.sbatch M DIR [CLI]
# The merge itself checks that the pieces tile the range exactly once.
#SBATCH --job-name=hailstone-merge
set -euo pipefail

if [ $# -lt 2 ] || [ $# -gt 3 ]; then
  echo "usage: sbatch --dependency=afterok:ARRAY_JOB merge.sbatch M DIR [CLI]" >&2
  exit 2
fi
shards=$1 dir=$2 cli=${3:-hailstone-cli}
if ! [[ "$shards" =~ ^[1-9][0-9]{0,8}$ ]]; then
  echo "merge.sbatch: the number of shards must be a positive integer, not '$shards'" >&2
  exit 2
fi

# Exactly the shards of this run, named one by one: a missing one is then an
# error of the merge rather than a quietly smaller glob.
files=()
for ((k = 0; k < shards; k++)); do
  files+=("$dir/shard-$k.txt")
done
"$cli" --merge "${files[@]}" >"$dir/result.txt.part"
mv -f -- "$dir/result.txt.part" "$dir/result.txt"
