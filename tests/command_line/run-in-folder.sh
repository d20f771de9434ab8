#!/bin/sh
# run-in-folder.sh FOLDER PROGRAM ARGS...: runs the program in FOLDER, made empty first; then names
# each data file it left there with the number of rows under its column titles and each PNG image
# (there or one folder down), removes the folder, and exits with the program's status.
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
for f in *.png */*.png; do
  if [ -f "$f" ] && [ "$(dd if="$f" bs=1 skip=1 count=3 2>/dev/null)" = PNG ]; then
    echo "Left $f, a PNG image"
  fi
done
cd / && rm -rf "$folder"
exit $status
