#!/bin/bash
#SBATCH --job-name=zorezoru
# Filters many files with zorezoru as a Slurm job array, each file whole in
# one run of the program:
#
#   sbatch --array=0-N zorezoru-array.sbatch LIST OUTDIR [FILES_PER_TASK]
#
# LIST names one input file per line, relative to the folder sbatch was
# called from; OUTDIR is relative to it too. Task i filters lines i*K+1 to
# (i+1)*K of LIST, K being FILES_PER_TASK (1 if not given), so an array of
# 0-N covers (N+1)*K lines. Each input in/a/b.txt goes to OUTDIR/in/a/b.txt,
# folders made as needed.
#
# A file that cannot be read or written fails its task: one line on the
# error stream names it, the task goes on with its other files, and ends
# with status 1. An output is written beside its final name and renamed
# once the program has succeeded, so a name under OUTDIR always holds a
# whole output; an output not older than its input is complete, and a
# resubmitted array leaves it alone. A list line that is empty is skipped;
# one that is absolute or holds a '..' is refused, since it could write
# outside OUTDIR. The program is the zorezoru found on PATH.
#
# Outside Slurm, JOB_COMPLETION_INDEX (a Kubernetes Indexed Job) gives the
# task's number instead.
set -u

me=zorezoru-array
say() { printf '%s: %s\n' "$me" "$*" >&2; }
usage() {
  say "usage: sbatch --array=0-N zorezoru-array.sbatch LIST OUTDIR [FILES_PER_TASK]"
  exit 2
}

[[ $# -eq 2 || $# -eq 3 ]] || usage
list=$1
outdir=${2%/}
per_task=${3:-1}
[[ -n $list && -n $outdir ]] || usage
[[ $per_task =~ ^[1-9][0-9]{0,8}$ ]] || { say "FILES_PER_TASK must be a whole number from 1: $per_task"; exit 2; }
task=${SLURM_ARRAY_TASK_ID:-${JOB_COMPLETION_INDEX:-}}
[[ $task =~ ^[0-9]+$ ]] || { say "not a task of an array: submit it with sbatch --array=0-N"; exit 2; }
cd "${SLURM_SUBMIT_DIR:-.}" || exit 2
program=$(command -v zorezoru) || { say "zorezoru is not on PATH"; exit 2; }
[[ -f $list && -r $list ]] || { say "$list: cannot read the list"; exit 2; }

# The output being written, removed if the task is stopped before it is
# renamed (scancel, a time limit, a requeue).
partial=""
trap '[[ -z $partial ]] || rm -f -- "$partial"; exit 143' TERM INT HUP

# The reason a redirection failed, as the shell put it: what follows the
# last ": " of its message.
reason() { local message=$1; printf '%s' "${message##*: }"; }

# filter NAME: one file of the list to OUTDIR/NAME; says why and returns 1
# when it cannot.
filter() {
  local name=$1 out=$outdir/$1 folder said ended
  case /$name/ in
    //* | */../*) say "$name: refused: an absolute path or '..' could write outside $outdir"; return 1 ;;
  esac
  if [[ -f $out && ! $name -nt $out ]]; then
    return 0  # done by an earlier run
  fi
  if ! said=$( { : <"$name"; } 2>&1 ); then
    say "$name: cannot read: $(reason "$said")"; return 1
  fi
  folder=$(dirname -- "$out")
  partial=$folder/.$(basename -- "$out").part-${SLURM_ARRAY_JOB_ID:-0}-$task
  if ! said=$({ mkdir -p -- "$folder" && : >"$partial"; } 2>&1); then
    say "$name: cannot write $out: $(reason "$said")"
    partial=""
    return 1
  fi
  # The program's own message, if it fails, goes on the one line.
  said=$("$program" GO 2>&1 <"$name" >"$partial")
  ended=$?
  if [[ $ended -ne 0 ]]; then
    [[ -n $said ]] || said="zorezoru ended with status $ended"
    say "$name: ${said//$'\n'/ }"
  elif ! said=$({ sync -- "$partial" && mv -fT -- "$partial" "$out"; } 2>&1); then
    say "$name: cannot write $out: $(reason "$said")"
  else
    partial=""
    return 0
  fi
  rm -f -- "$partial"
  partial=""
  return 1
}

status=0
first=$((task * per_task + 1))
last=$(((task + 1) * per_task))
while IFS= read -r name || [[ -n $name ]]; do
  [[ -z $name ]] || filter "$name" || status=1
done < <(sed -n "${first},${last}p;${last}q" -- "$list")
exit "$status"
