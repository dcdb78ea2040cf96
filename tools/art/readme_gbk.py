#!/usr/bin/env python3
"""Turns the ReadMe text (UTF-8, LF) into the bytes the program stores.

    tools/art/readme_gbk.py res/readme.txt OUT

The stored text is GBK (code page 936) with CR LF between lines, no byte-order
mark, no line break after the last line and no terminating zero: exactly
577 bytes in 15 lines. Anything else is an error, so a change to the wording
that breaks the size is caught when the program is built.
"""
import sys

EXPECTED_BYTES = 577
EXPECTED_LINES = 15


def main():
    source, target = sys.argv[1], sys.argv[2]
    with open(source, encoding="utf-8") as f:
        text = f.read()
    text = text.lstrip("\ufeff").rstrip("\n")
    lines = text.split("\n")
    data = "\r\n".join(lines).encode("gbk")
    if len(data) != EXPECTED_BYTES or len(lines) != EXPECTED_LINES:
        sys.exit("%s: %d bytes in %d lines as GBK; the program needs %d bytes in %d lines"
                 % (source, len(data), len(lines), EXPECTED_BYTES, EXPECTED_LINES))
    with open(target, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
