#!/usr/bin/env python3
"""Generates the plexra classes from the schema tables under plexra/schema/ (the package
tools/plexragen does the work; run with --help for the outputs).

    gen_plexra.py --schema-dir DIR --include-dir DIR --out-dir DIR [--list-outputs]
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from plexragen.main import main  # noqa: E402

if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
