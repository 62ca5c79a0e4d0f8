#!/usr/bin/env bash
# The last job of a run: joins the shard files of the run in DIR into
# DIR/result.txt (merge-run, beside submit, does the work):
#   sbatch --dependency=afterok:JOBS merge.sbatch DIR SCRIPTS
# SCRIPTS is the folder of submit: Slurm runs a copy of this file from its
# spool, not from there. `submit` queues this.
#SBATCH --job-name=hailstone-merge
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: sbatch --dependency=afterok:JOBS merge.sbatch DIR SCRIPTS" >&2
  exit 2
fi
exec python3 "$2/merge-run" "$1"
