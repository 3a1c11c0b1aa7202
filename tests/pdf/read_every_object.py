"""Reads every object a PDF file's cross-reference data lists, packed ones included, with pypdf.

Usage: read_every_object.py FILE

Prints how many objects were read and each one that could not be, and exits with 1 when any
could not be read or the file itself could not be opened.
"""

import sys

from pypdf import PdfReader
from pypdf.generic import IndirectObject


def main(path):
    reader = PdfReader(path, strict=False)
    wanted = {(number, 0) for number in reader.xref_objStm}
    for generation, table in reader.xref.items():
        wanted |= {(number, generation) for number in table if number != 0}
    unreadable = 0
    for number, generation in sorted(wanted):
        try:
            if reader.get_object(IndirectObject(number, generation, reader)) is None:
                raise ValueError("read as nothing")
        except Exception as error:  # pylint: disable=broad-except
            unreadable += 1
            print("object %d %d: %s" % (number, generation, error))
    print("objects %d unreadable %d pages %d" % (len(wanted), unreadable, len(reader.pages)))
    return 1 if unreadable else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
