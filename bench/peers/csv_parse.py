"""The parse a Python user writes for the import's table: every record of the CSV file with the
csv module, the quoted fields as texts and the others as floats, into lists. No database.
    python3 csv_parse.py TABLE.CSV"""
import csv
import sys

with open(sys.argv[1], newline="") as f:
    rows = list(csv.reader(f, quoting=csv.QUOTE_NONNUMERIC))
readings = sum(1 for row in rows for x in row if isinstance(x, float))
print(len(rows), "records,", readings, "readings")
