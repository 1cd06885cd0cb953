"""The explorer's page data block read back by Python's base64, zlib and JSON:
its sections, as the index at its end lists them, made one dictionary, in which
a text section is a string and a numbers section a list of numbers. The
browser tests read it so; run as a script, it prints it as JSON.

    page_block.py PAGE
"""

import base64
import json
import re
import sys
import zlib


def numbers(section, count):
    """A numbers section's numbers: zigzag, 7 bits a byte from the lowest, the high bit on all bytes but the last."""
    found, bits, shift = [], 0, 0
    for byte in section:
        bits |= (byte & 0x7F) << shift
        shift += 7
        if byte < 0x80:
            found.append((bits >> 1) ^ -(bits & 1))
            bits, shift = 0, 0
    if len(found) != count or shift != 0:
        raise ValueError("a numbers section of %d numbers holds %d" % (count, len(found)))
    return found


def page_data(page):
    """The data block of the page at the path `page`."""
    with open(page, encoding="utf-8") as read:
        html = read.read()
    block = re.search(r"<script type='application/octet-stream' id='waypoint-data'>([^<]*)</script>", html)
    payload = zlib.decompress(base64.b64decode(block.group(1), validate=True))
    length = int.from_bytes(payload[-4:], "little")
    index = json.loads(payload[-4 - length:-4].decode("utf-8"))
    data = {"format": index["format"], "version": index["version"]}
    at = 0
    for name, encoding, size, count in index["sections"]:
        section = payload[at:at + size]
        at += size
        if encoding == "json":
            data.update(json.loads(section.decode("utf-8")))
            continue
        *path, last = name.split(".")
        into = data
        for step in path:
            into = into[step]
        into[last] = section.decode("utf-8") if encoding == "text" else numbers(section, count)
    if at != len(payload) - 4 - length:
        raise ValueError("the sections end at byte %d, the index begins at %d" % (at, len(payload) - 4 - length))
    return data


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.stdout.reconfigure(encoding="utf-8", errors="surrogateescape")
    print(json.dumps(page_data(sys.argv[1]), ensure_ascii=False))
