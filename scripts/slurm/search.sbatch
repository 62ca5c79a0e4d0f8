#!/usr/bin/env bash
# One shard of a sharded search (wide, records, ...), as one task of a Slurm job array:
#   sbatch --array=PARTS search.sbatch [--twice] [--step-limit STEPS] MODE M LOW HIGH DIR [CLI]
# Task K writes its shard line to DIR/shard-K.txt; merge.sbatch joins them.
# With --twice the task holds two nodes (--nodes=2 --ntasks=2
# --ntasks-per-node=1) and each writes a copy, DIR/shard-K.txt and
# DIR/shard-K.copy.txt, for the merge to compare. `submit` (beside this file)
# queues these with the merge depending on them.
#SBATCH --job-name=hailstone-search
set -euo pipefail

twice='' step_limit=''
if [ "${1-}" = --twice ]; then
  twice=1
  shift
fi
if [ "${1-}" = --step-limit ] && [ $# -ge 2 ]; then
  step_limit=$2
  shift 2
fi
if [ $# -lt 5 ] || [ $# -gt 6 ]; then
  echo "usage: sbatch --array=PARTS search.sbatch [--twice] [--step-limit STEPS] MODE M LOW HIGH DIR [CLI]" >&2
  exit 2
fi
export mode=$1 shards=$2 low=$3 high=$4 dir=$5 cli=${6:-hailstone-cli} step_limit
export task=${SLURM_ARRAY_TASK_ID:?search.sbatch runs as a task of a job array (sbatch --array)}

RunCopy() { # SUFFIX: "" or .copy
  local node=${SLURMD_NODENAME:-$(hostname -s)} out started
  out="$dir/shard-$task$1.txt"
  # As many threads as Slurm gave this task, so that tasks sharing a node do
  # not crowd each other.
  local threads=${SLURM_CPUS_PER_TASK:-${SLURM_CPUS_ON_NODE:-1}}
  started=$(date +%s)
  echo "hailstone: part $task/$shards${1:+ (copy)} on $node"
  # Written aside and renamed, so that a task cut short (a node lost, a disk
  # full) leaves no piece behind that looks whole. The name is the node's
  # and the process's, so that a copy or a requeued task never shares it.
  local status=0
  "$cli" "--$mode" ${step_limit:+--step-limit "$step_limit"} --threads "$threads" \
    --shard "$task/$shards" "$low" "$high" >"$out.$node.$$.part" || status=$?
  # Status 1 with a sound line of this part: the part is done, and its line
  # names N that did not fall below themselves, for the merge to list.
  if [ $status -eq 1 ] && "$cli" --check-shard "$task/$shards" "$out.$node.$$.part" \
    "$mode" "$low" "$high" ${step_limit:+--step-limit "$step_limit"}; then
    echo "hailstone: part $task/$shards named N that did not fall below themselves (above)"
  elif [ $status -ne 0 ]; then
    return $status
  fi
  mv -f -- "$out.$node.$$.part" "$out"
  echo "hailstone: part $task/$shards done in $(($(date +%s) - started)) s"
}

if [ -z "$twice" ]; then
  RunCopy ""
else
  # One copy on each of the job's two nodes.
  export -f RunCopy
  srun --ntasks=2 --ntasks-per-node=1 --kill-on-bad-exit=1 bash -c \
    'set -euo pipefail; if [ "$SLURM_PROCID" = 0 ]; then RunCopy ""; else RunCopy .copy; fi'
fi
