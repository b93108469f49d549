"""Makes and reads instance-registry areas the way an outside reader does.

write AREA TEXTFILE: AREA becomes the UTF-8 text of TEXTFILE as UTF-16LE, padded to 8192 bytes.
read AREA OUTFILE:   OUTFILE gets "<size> <tail all zero>" on its first line, then the text up to
                     the first 0 code unit, as UTF-8.
"""
import sys

command, area, other = sys.argv[1:4]
if command == "write":
    text = open(other, encoding="utf-8", newline="").read()
    open(area, "wb").write(text.encode("utf-16-le").ljust(8192, b"\0"))
else:
    data = open(area, "rb").read()
    text = data.decode("utf-16-le")
    end = text.find("\0")
    if end < 0:
        end = len(text)
    tail_zero = all(c == "\0" for c in text[end:])
    with open(other, "w", encoding="utf-8", newline="") as out:
        out.write(f"{len(data)} {int(tail_zero)}\n{text[:end]}")
