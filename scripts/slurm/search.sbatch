#!/usr/bin/env bash
# One shard of a wide or records search, as one task of a Slurm job array:
#   sbatch --array=0-$((M - 1)) search.sbatch wide|records M LOW HIGH DIR [CLI]
# Task K writes its shard line to DIR/shard-K.txt; merge.sbatch joins them.
# `submit` (beside this file) queues both with the merge depending on this.
#SBATCH --job-name=hailstone-search
set -euo pipefail

if [ $# -lt 5 ] || [ $# -gt 6 ]; then
  echo "usage: sbatch --array=0-(M-1) search.sbatch wide|records M LOW HIGH DIR [CLI]" >&2
  exit 2
fi
mode=$1 shards=$2 low=$3 high=$4 dir=$5 cli=${6:-hailstone-cli}
case "$mode" in
  wide | records) ;;
  *) echo "search.sbatch: mode must be wide or records, not '$mode'" >&2; exit 2 ;;
esac
task=${SLURM_ARRAY_TASK_ID:?search.sbatch runs as a task of a job array (sbatch --array)}

# As many threads as Slurm gave this task, so that tasks sharing a node do not
# crowd each other.
threads=${SLURM_CPUS_PER_TASK:-${SLURM_CPUS_ON_NODE:-1}}

out="$dir/shard-$task.txt"
# Written aside and renamed, so that a task cut short leaves no piece behind
# that looks whole.
"$cli" "--$mode" --threads "$threads" --shard "$task/$shards" "$low" "$high" >"$out.part"
mv -f -- "$out.part" "$out"
