#!/usr/bin/env bash
# Joins the shard files of the run in DIR (see run.txt) into DIR/result.txt:
#   sbatch --dependency=afterok:JOBS merge.sbatch DIR
# The merge itself checks that the parts tile the range exactly once and
# compares the two copies of a part run twice. `submit` queues this.
#SBATCH --job-name=hailstone-merge
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: sbatch --dependency=afterok:JOBS merge.sbatch DIR" >&2
  exit 2
fi
dir=$1
Get() { sed -n "s/^$1 //p" "$dir/run.txt" | head -n 1; }
[ -f "$dir/run.txt" ] || { echo "merge.sbatch: $dir holds no run.txt" >&2; exit 2; }
shards=$(Get shards) cli=$(Get cli) scripts=$(Get scripts)
if ! [[ "$shards" =~ ^[1-9][0-9]{0,8}$ ]]; then
  echo "merge.sbatch: $dir/run.txt gives no number of shards" >&2
  exit 2
fi
declare -A twice=()
for item in $(Get twice | tr , ' '); do
  for k in $(seq "${item%-*}" "${item#*-}"); do twice[$k]=1; done
done

# Exactly the files of this run, named one by one: a missing one is then an
# error of the merge rather than a quietly smaller glob, and the copy of a
# part run twice cannot go missing unseen.
files=() missing=()
for ((k = 0; k < shards; k++)); do
  absent=
  for file in "$dir/shard-$k.txt" ${twice[$k]:+"$dir/shard-$k.copy.txt"}; do
    if [ -f "$file" ]; then files+=("$file"); else absent=1; fi
  done
  [ -n "$absent" ] && missing+=("$k")
done
resume="resume with: $(printf '%q --resume %q' "${scripts:+$scripts/}submit" "$dir")"
if [ ${#missing[@]} -gt 0 ]; then
  # "3, 7-9", as short as the parts allow.
  list='' first=${missing[0]} last=${missing[0]}
  for k in "${missing[@]:1}" end; do
    if [ "$k" != end ] && [ "$k" -eq $((last + 1)) ]; then last=$k; continue; fi
    list+="${list:+, }$first$([ "$last" -gt "$first" ] && echo "-$last")"
    first=$k last=$k
  done
  [ ${#missing[@]} -eq 1 ] && what="part $list is" || what="parts $list are"
  echo "merge.sbatch: $what missing (no shard file, or a part run twice without its copy) of $shards in $dir; $resume" >&2
  exit 2
fi
status=0
"$cli" --merge "${files[@]}" >"$dir/result.txt.part" 2>"$dir/merge.err" || status=$?
cat "$dir/merge.err" >&2
if [ $status -eq 1 ]; then
  # Every part is there and good, and some named N that did not fall below
  # themselves within the step limit: the merge's list of them is the run's
  # outcome.
  rm -f -- "$dir/result.txt.part"
  mv -f -- "$dir/merge.err" "$dir/candidates.txt"
  echo "merge.sbatch: no result: the N in $dir/candidates.txt did not fall below themselves within the step limit; a person must look at them" >&2
  exit 1
fi
rm -f -- "$dir/merge.err"
if [ $status -ne 0 ]; then
  rm -f -- "$dir/result.txt.part" # empty: the merge prints nothing when it fails
  echo "merge.sbatch: no result; see the message above. A part whose copies disagree needs a look at both files (move the wrong one, or both, aside and resume); a missing or bad part: $resume" >&2
  exit $status
fi
mv -f -- "$dir/result.txt.part" "$dir/result.txt"
