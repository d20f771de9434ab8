#!/usr/bin/env bash
# check-layers.sh: fails when a folder of src/ includes a header of a folder above it. The order,
# bottom up, is SORBEX_LAYERS in src/CMakeLists.txt; a folder may include its own headers and
# those of the folders below it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
read -r -a layers <<<"$(sed -n 's/^set(SORBEX_LAYERS \(.*\))$/\1/p' "$top/src/CMakeLists.txt")"
if [ ${#layers[@]} -eq 0 ]; then
  echo "check-layers: no SORBEX_LAYERS line in src/CMakeLists.txt" >&2
  exit 2
fi
declare -A rank
for i in "${!layers[@]}"; do rank[${layers[$i]}]=$i; done

status=0
for dir in "$top"/src/*/; do
  folder=$(basename "$dir")
  if [ -z "${rank[$folder]+set}" ]; then
    echo "check-layers: src/$folder is not in SORBEX_LAYERS" >&2
    status=1
    continue
  fi
  while IFS=: read -r file line target; do
    if [ -z "${rank[$target]+set}" ]; then
      continue  # a header outside src/ (sim/, tests/) is caught by the build
    fi
    if [ "${rank[$target]}" -gt "${rank[$folder]}" ]; then
      echo "${file#"$top"/}:$line: $folder includes $target, a folder above it" >&2
      status=1
    fi
  done < <(grep -rnoE '^#include "[a-z_]+/' "$dir" --include='*.h' --include='*.cpp' |
           sed -E 's/^([^:]+):([0-9]+):#include "([a-z_]+)\/$/\1:\2:\3/')
done
exit $status
