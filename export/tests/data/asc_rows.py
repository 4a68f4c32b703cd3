"""Reads the data rows of an ".asc" export with numpy.loadtxt: the lines whose
first field is the row index. Prints the array's shape, then each column's
values rounded to 9 significant digits."""
import sys

import numpy as np

rows = []
with open(sys.argv[1], encoding="utf-8", errors="strict") as f:
    for line in f:
        head = line.split(",")[0].strip()
        if head.isdigit():
            rows.append(line)
a = np.loadtxt(rows, delimiter=",", ndmin=2)
print(a.shape)
for column in a.T:
    print(" ".join(f"{v:.9g}" for v in column))
