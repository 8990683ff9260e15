#!/usr/bin/env python3
"""Makes the built-in OCR word lists from the Debian word packages.

    apt-get install wamerican wspanish hunspell-ru
    python3 cmake/ocr-wordlists.py crates/engine/data

Each list is lower-case words of letters only, one a line with an LF after
each, sorted by code point, raw-DEFLATE compressed (ocr-words-{lang}.deflate).
The build embeds the committed files, so it never needs these packages.

A list keeps at most 80,000 words of at most 1 MiB: the correction's deletion
index grows with the square of word length (about 25 MB for such a list), so
a larger one would cost the program tens of megabytes more. When a package
holds more, the shortest words are kept, the common words of a language being
short ones. English keeps the package's names (lower-cased), so that a name
in a table is not "corrected" into a word. Russian comes from the hunspell
stems (the words without their inflection flags).
"""
import sys
import zlib
from pathlib import Path

MAX_WORDS = 80000
MAX_BYTES = 1 << 20

SOURCES = {
    # language: (file, first line to read, longest word)
    "en": ("/usr/share/dict/american-english", 0, 17),
    "es": ("/usr/share/dict/spanish", 0, 19),
    "ru": ("/usr/share/hunspell/ru_RU.dic", 1, 27),
}


def read_words(path, skip, longest):
    lines = Path(path).read_text(encoding="utf-8").splitlines()[skip:]
    out = set()
    for line in lines:
        word = line.split("/")[0].strip()
        word = word.lower()
        if word.isalpha() and 2 <= len(word) <= longest:
            out.add(word)
    return out


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: ocr-wordlists.py OUTPUT_FOLDER")
    folder = Path(sys.argv[1])
    for lang, (path, skip, longest) in SOURCES.items():
        words = sorted(read_words(path, skip, longest), key=lambda w: (len(w), w))
        kept, size = [], 0
        for w in words:
            if len(kept) == MAX_WORDS or size + len(w.encode()) + 1 > MAX_BYTES:
                break
            kept.append(w)
            size += len(w.encode()) + 1
        text = "".join(w + "\n" for w in sorted(kept)).encode()
        packer = zlib.compressobj(9, zlib.DEFLATED, -15)
        data = packer.compress(text) + packer.flush()
        (folder / f"ocr-words-{lang}.deflate").write_bytes(data)
        print(f"{lang}: {len(kept)} of {len(words)} words, {len(text)} bytes, {len(data)} compressed")


if __name__ == "__main__":
    main()
