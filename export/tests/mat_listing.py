"""Lists the matrices of a MAT-file as scipy reads them: name, shape and the
values column after column, one matrix per line in name order."""
import sys

import numpy as np
import scipy.io

data = scipy.io.loadmat(sys.argv[1])
for name in sorted(k for k in data if not k.startswith("__")):
    m = data[name]
    values = " ".join("nan" if np.isnan(v) else repr(float(v)) for v in m.flatten(order="F"))
    print(f"{name} {m.shape} {values}")
