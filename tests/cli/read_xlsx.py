#!/usr/bin/python3
"""Prints a workbook as JSON, cell by cell, as a spreadsheet program reads it (openpyxl, Debian's
python3-openpyxl): for each sheet its name, the frozen panes, each column's width, and each cell's
type ("n" number, "s" text, "d" date), value, number format and font colour."""
import json
import sys

import openpyxl
from openpyxl.utils import get_column_letter


def cell(c):
    if c.value is None:
        return None
    if c.is_date:
        kind, value = "d", c.value.isoformat()
    elif isinstance(c.value, (int, float)) and not isinstance(c.value, bool):
        kind, value = "n", repr(c.value)
    else:
        kind, value = "s", str(c.value)
    colour = c.font.color.rgb if c.font is not None and c.font.color is not None else None
    return {"t": kind, "v": value, "f": c.number_format,
            "c": colour if isinstance(colour, str) else None}


book = openpyxl.load_workbook(sys.argv[1])
sheets = []
for sheet in book.worksheets:
    rows = [[cell(c) for c in row] for row in sheet.iter_rows()]
    columns = max((len(r) for r in rows), default=0)
    widths = []
    for n in range(1, columns + 1):
        dimension = sheet.column_dimensions.get(get_column_letter(n))
        widths.append(dimension.width if dimension is not None and dimension.width else 0)
    sheets.append({"name": sheet.title, "freeze": sheet.freeze_panes, "widths": widths,
                   "rows": rows})
print(json.dumps(sheets))
