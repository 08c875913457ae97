#!/usr/bin/env python3
"""Writes the test module's demo preset collection next to this script, in JUCE's binary
value-tree form, as the preset manager writes presets: root "main", its five properties and the
children "pd" (the "gain" knob), "mpe" and "mappings". Run it again after changing the table."""
import os
import struct

# (category, preset name, gain)
PRESETS = [
    ("Soft", "Whisper", 0.1),
    ("Soft", "Gentle", 0.25),
    ("Medium", "Even", 0.5),
    ("Loud", "Bold", 0.8),
    ("Loud", "Full", 1.0),
]
COLLECTION = "Demo"


def compressed_int(value):
    data = b""
    un = abs(value)
    while un > 0:
        data += bytes([un & 0xFF])
        un >>= 8
    return bytes([len(data) | (0x80 if value < 0 else 0)]) + data


def string(text):
    return text.encode("utf-8") + b"\0"


def var(value):
    if isinstance(value, bool):
        return compressed_int(1) + bytes([2 if value else 3])
    if isinstance(value, int):
        return compressed_int(5) + bytes([1]) + struct.pack("<i", value)
    if isinstance(value, float):
        return compressed_int(9) + bytes([4]) + struct.pack("<d", value)
    encoded = string(value)
    return compressed_int(len(encoded) + 1) + bytes([5]) + encoded


def tree(kind, properties=(), children=()):
    out = string(kind) + compressed_int(len(properties))
    for name, value in properties:
        out += string(name) + var(value)
    out += compressed_int(len(children))
    for child in children:
        out += child
    return out


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for category, name, gain in PRESETS:
        folder = os.path.join(here, COLLECTION, category)
        os.makedirs(folder, exist_ok=True)
        data = tree("main",
                    [("preset_File_Version", 1), ("presetName", name), ("presetType", 2),
                     ("optionalKeywords", "demo " + category.lower()), ("standaloneTempo", 120.0)],
                    [tree("pd", [("gain", gain)]), tree("mpe"), tree("mappings")])
        with open(os.path.join(folder, name + ".preset"), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
