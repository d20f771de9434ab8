#!/bin/sh
# run-in-folder.sh FOLDER PROGRAM ARGS...: runs the program in FOLDER, made empty first; then names
# each data file it left there with the number of rows under its column titles, removes the
# folder, and exits with the program's status.
folder=$1
shift
rm -rf "$folder" && mkdir -p "$folder" && cd "$folder" || exit 2
"$@"
status=$?
for f in *.dat; do
  if [ -f "$f" ]; then
    rows=$(awk 'seen { n++ } /^\[Data\]/ { seen = 1 } END { print (n > 1 ? n - 1 : 0) }' "$f")
    echo "Left $f with $rows rows"
  fi
done
cd / && rm -rf "$folder"
exit $status
