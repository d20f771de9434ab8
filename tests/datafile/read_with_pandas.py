# Reads a data or raw file the way a scientist would and prints what it found, one item a line:
# COLUMNS n, ROWS n, TITLE t (each), NONNUMERIC t (each column with text values), COMMENT c (each).
import sys

import pandas as pd

path = sys.argv[1]
with open(path, encoding="utf-8", newline="") as f:
    lines = f.read().splitlines()
i = next(k for k, l in enumerate(lines) if l.strip().upper().startswith("[DATA]"))
df = pd.read_csv(path, skiprows=i + 1, encoding="utf-8", na_values=[-99999999])
print("COLUMNS\t%d" % len(df.columns))
print("ROWS\t%d" % len(df))
for t in df.columns:
    print("TITLE\t%s" % t)
for t in df.columns:
    if not pd.api.types.is_numeric_dtype(df[t]):
        print("NONNUMERIC\t%s" % t)
for c in df[df.columns[0]].dropna():
    print("COMMENT\t%s" % c)
