#!/bin/sh
# ippeveprinter's job command for the print tests: keeps each job's
# document and the job's IPP attributes (the IPP_* variables) side by side
# in the recorder's folder, named by the job id.
dir=/var/spool/quarn-ippeve/recorded
/bin/mkdir -p "$dir" || exit 1
id=${IPP_JOB_ID:-$$}
/bin/cp "$1" "$dir/job-$id.pdf" || exit 1
/usr/bin/env | /bin/grep '^IPP_' > "$dir/job-$id.env.tmp" && /bin/mv "$dir/job-$id.env.tmp" "$dir/job-$id.env"
exit 0
