#!/usr/bin/env python3
"""Writes source/presets/FactoryPresetData.cpp: the factory presets as single-line preset documents.

The table below is the source of truth for the factory presets: each row names its key, category,
description and the preset parameters that differ from their defaults. Run this script after
changing the table and commit its output:

    python3 scripts/generate_factory_presets.py
"""

import os
import struct
import sys

# Every parameter in the processor's parameter order: (ID, default, kind).
# kind: "float" for continuous parameters, "index" for choices and switches.
PARAMETERS = []
_BAND_FREQUENCIES = [60, 150, 500, 1500, 4000, 10000]
for _band in range(1, 7):
    if _band in (1, 6):
        PARAMETERS.append((f"band{_band}Type", 2, "index"))
    PARAMETERS.append((f"band{_band}Mode", 0, "index"))
    PARAMETERS.append((f"band{_band}Freq", _BAND_FREQUENCIES[_band - 1], "float"))
    PARAMETERS.append((f"band{_band}Gain", 0, "float"))
    PARAMETERS.append((f"band{_band}Q", 0.71, "float"))
    if _band in (1, 6):
        PARAMETERS.append((f"band{_band}Slope", 3, "index"))
    PARAMETERS.append((f"band{_band}Audition", 0, "index"))
PARAMETERS += [
    ("tiltFreq", 1000, "float"),
    ("tiltGain", 0, "float"),
    ("tiltNodeVisible", 1, "index"),
    ("phaseMode", 0, "index"),
    ("quality", 0, "index"),
    ("contour", 0, "index"),
    ("analyzerMode", 3, "index"),
    ("analyzerOpacity", 0.15, "float"),
    ("analyzerPeakHoldMode", 1, "index"),
    ("outputTrim", 0, "float"),
    ("tooltipsEnabled", 1, "index"),
    ("bypass", 0, "index"),
    ("polarity", 0, "index"),
    ("autoGain", 0, "index"),
]

EXCLUDED = {"bypass", "analyzerMode", "analyzerOpacity", "analyzerPeakHoldMode"}

# The analyzer settings the factory texts carry (a load never takes them from a preset).
STORED_ANALYZER_TEXTS = {
    "analyzerMode": "0.0",
    "analyzerOpacity": "0.1499999910593033",
    "analyzerPeakHoldMode": "1.0",
}

# Texts of a band frequency in presets that leave every parameter of that band at its default.
UNTOUCHED_BAND_FREQUENCY_TEXTS = {
    4: "1499.999877929688",
    6: "9999.9990234375",
}

CATEGORY_ORDER = ["Master", "Drums", "Bass", "Guitar", "Keys", "Vocal"]

# The preset whose text stores exactly the preset parameters, written as plain decimals.
PLAIN_DECIMAL_KEY = "Master - Mid-Side Clarity"
DISPLAY_NAMES = {PLAIN_DECIMAL_KEY: "Master - Mid/Side Clarity"}

# (key, category, description, settings that differ from the defaults; choices as indices)
PRESETS = [
    ('Init', 'Init', 'Neutral starting state.',
     ''),
    ('Master - Gentle Foundation', 'Master', 'Subtle low-end support, restrained low-mid cleanup, and a small opening of the top.',
     'band1Type 1, band1Freq 80, band1Gain 0.5, band2Freq 300, band2Gain -0.35, band2Q 0.5, band6Type 1, band6Gain 0.4'),
    ('Master - Clean and Open', 'Master', 'Reduces low-mid congestion while adding restrained presence and air.',
     'band2Freq 250, band2Gain -0.6, band2Q 0.5, band3Freq 3000, band3Gain 0.35, band3Q 0.5, band6Type 1, band6Freq 12000, band6Gain 0.5'),
    ('Master - Warm and Smooth', 'Master', 'Adds gentle weight while relaxing upper-mid edge and top-end hardness.',
     'band1Type 1, band1Freq 90, band1Gain 0.6, band2Freq 3500, band2Gain -0.4, band2Q 0.5, band6Type 1, band6Freq 12000, band6Gain -0.3'),
    ('Master - Subtle Smile', 'Master', 'A restrained broad low-and-high lift for finished mixes.',
     'band1Type 1, band1Freq 100, band1Gain 0.5, band2Freq 600, band2Gain -0.35, band2Q 0.3, band6Type 1, band6Gain 0.5'),
    ('Master - Focus and Air', 'Master', 'Improves center-range definition while lightly opening the top.',
     'band2Freq 250, band2Gain -0.4, band2Q 0.5, band3Freq 1800, band3Gain 0.35, band3Q 0.5, band6Type 1, band6Freq 12000, band6Gain 0.4'),
    ('Master - Mid-Side Clarity', 'Master', 'Centers low-frequency energy, reduces Mid-channel congestion, and gently opens the upper Side image.',
     'band1Type 0, band1Mode 2, band1Freq 90, band1Slope 1, band2Mode 1, band2Freq 275, band2Gain -0.4, band2Q 0.5, band3Mode 1, band3Freq 1750, band3Gain 0.3, band3Q 0.5, band6Type 1, band6Mode 2, band6Freq 11000, band6Gain 0.5, band6Q 0.5'),
    ('Kick - Weight and Punch', 'Drums', 'Adds fundamental weight, reduces boxiness, and brings forward the attack.',
     'band1Type 0, band1Freq 25, band1Slope 1, band2Freq 60, band2Gain 2, band2Q 0.5, band3Freq 300, band3Gain -2, band3Q 0.7, band4Freq 3500, band4Gain 1.5, band4Q 1'),
    ('Kick - Tight and Defined', 'Drums', 'Controls excessive low-mid bloom while emphasizing focused low end and beater definition.',
     'band1Type 0, band1Freq 30, band1Slope 1, band2Freq 80, band2Gain 1, band2Q 0.6, band3Freq 215, band3Gain -2.5, band3Q 0.6, band4Freq 4000, band4Gain 2, band4Q 0.6'),
    ('Snare - Body and Crack', 'Drums', 'Adds body, controls ring, and improves attack definition.',
     'band1Type 0, band1Freq 70, band1Slope 1, band2Freq 200, band2Gain 1.5, band2Q 0.6, band3Freq 800, band3Gain -1.5, band3Q 0.6, band4Freq 4500, band4Gain 2, band4Q 0.6'),
    ('Overheads - Smooth and Open', 'Drums', 'Removes unnecessary low end, relaxes cymbal hardness, and adds controlled air.',
     'band1Type 0, band1Freq 120, band1Slope 1, band2Freq 4500, band2Gain -1.5, band2Q 0.7, band6Type 1, band6Freq 12000, band6Gain 1.5'),
    ('Bass - Deep and Clear', 'Bass', 'Supports the fundamental while clearing low-mid buildup and revealing articulation.',
     'band1Type 0, band1Freq 25, band1Slope 1, band2Freq 70, band2Gain 1.5, band2Q 0.5, band3Freq 250, band3Gain -2, band3Q 0.6, band4Freq 1000, band4Gain 1, band4Q 0.6'),
    ('Bass - Modern Definition', 'Bass', 'Tightens the sub region, clears mud, and emphasizes upper-mid definition.',
     'band1Type 0, band1Freq 30, band1Slope 1, band2Freq 45, band2Gain -1, band2Q 0.5, band3Freq 300, band3Gain -2, band3Q 0.6, band4Freq 1200, band4Gain 2, band4Q 0.6'),
    ('Guitar - Clear and Forward', 'Guitar', 'Removes unnecessary lows and low-mid cloud while adding controlled presence.',
     'band1Type 0, band1Freq 80, band1Slope 1, band2Freq 250, band2Gain -2, band2Q 0.6, band3Freq 2500, band3Gain 1.5, band3Q 0.6, band6Type 1, band6Freq 8000, band6Gain 0.5'),
    ('Guitar - Warm and Wide', 'Guitar', 'Retains body while softening upper-mid aggression and adding gentle openness.',
     'band1Type 0, band1Freq 70, band1Slope 1, band2Freq 180, band2Gain 1, band2Q 0.6, band3Freq 3200, band3Gain -1.5, band3Q 0.6, band6Type 1, band6Freq 9000, band6Gain 0.5'),
    ('Keys - Make Room', 'Keys', 'Reduces low and low-mid density so keyboards sit behind bass, guitars, and vocals.',
     'band1Type 0, band1Freq 90, band1Slope 1, band2Freq 180, band2Gain -1.5, band2Q 0.5, band3Freq 350, band3Gain -1.5, band3Q 0.6, band4Freq 2000, band4Gain -1, band4Q 0.5'),
    ('Keys - Presence and Air', 'Keys', 'Clears low-mid buildup while adding articulation and top-end openness.',
     'band1Type 0, band1Freq 70, band1Slope 1, band2Freq 300, band2Gain -1.5, band2Q 0.6, band3Freq 2800, band3Gain 1.5, band3Q 0.6, band6Type 1, band6Gain 1.5'),
    ('Vocal - Clear and Present', 'Vocal', 'Removes low-frequency buildup, clears mud, and adds broad vocal presence.',
     'band1Type 0, band1Freq 80, band1Slope 1, band2Freq 250, band2Gain -1.5, band2Q 0.6, band3Freq 3000, band3Gain 1.5, band3Q 0.6, band6Type 1, band6Freq 12000, band6Gain 1'),
    ('Vocal - Warm and Intimate', 'Vocal', 'Adds restrained body while softening edge and retaining a natural top.',
     'band1Type 0, band1Freq 70, band1Slope 1, band2Freq 180, band2Gain 1, band2Q 0.6, band3Freq 3500, band3Gain -1.5, band3Q 0.6, band6Type 1, band6Gain 0.5'),
    ('Vocal - Open Air', 'Vocal', 'Clears low-mid cloud and adds an open, polished upper range.',
     'band1Type 0, band1Freq 90, band1Slope 1, band2Freq 350, band2Gain -1, band2Q 0.6, band3Freq 4000, band3Gain 0.8, band3Q 0.6, band6Type 1, band6Freq 12000, band6Gain 2'),
]


def parse_settings(settings):
    values = {}
    for item in filter(None, (part.strip() for part in settings.split(","))):
        parameter_id, number = item.split()
        values[parameter_id] = float(number)
    return values


def widened_float32(value):
    """The value as a 32-bit float parameter holds it, widened to double."""
    return struct.unpack("<f", struct.pack("<f", value))[0]


def serialise_double(value):
    """Sixteen significant digits, trailing zeros removed, whole numbers with one decimal."""
    if value == 0:
        return "0.0"
    magnitude = abs(value)
    if magnitude >= 1e6 or magnitude <= 1e-5:
        mantissa, exponent = f"{value:.15e}".split("e")
        mantissa = mantissa.rstrip("0").rstrip(".")
        if "." not in mantissa:
            mantissa += ".0"
        return f"{mantissa}e{int(exponent)}"
    text = f"{value:.16g}"
    if "." not in text:
        text += ".0"
    return text


def plain_decimal(value):
    return f"{int(value)}.0" if value == int(value) else repr(value)


def band_of(parameter_id):
    return int(parameter_id[4]) if parameter_id.startswith("band") else None


def value_texts(key, settings):
    values = parse_settings(settings)
    unknown = set(values) - {p[0] for p in PARAMETERS if p[0] not in EXCLUDED}
    if unknown:
        sys.exit(f"{key}: unknown or excluded parameters {sorted(unknown)}")

    touched_bands = {band_of(parameter_id) for parameter_id in values}
    texts = []
    for parameter_id, default, kind in PARAMETERS:
        if parameter_id == "bypass":
            continue
        if key == PLAIN_DECIMAL_KEY:
            if parameter_id not in EXCLUDED:
                texts.append((parameter_id, plain_decimal(values.get(parameter_id, default))))
            continue
        if parameter_id in STORED_ANALYZER_TEXTS:
            texts.append((parameter_id, STORED_ANALYZER_TEXTS[parameter_id]))
            continue
        band = band_of(parameter_id)
        if parameter_id.endswith("Freq") and band in UNTOUCHED_BAND_FREQUENCY_TEXTS and band not in touched_bands:
            texts.append((parameter_id, UNTOUCHED_BAND_FREQUENCY_TEXTS[band]))
            continue
        value = values.get(parameter_id, default)
        texts.append((parameter_id, serialise_double(widened_float32(value) if kind == "float" else value)))
    return texts


def escape_attribute(text):
    return (text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
            .replace('"', "&quot;").replace("'", "&apos;"))


def preset_document(key, category, description, settings):
    name = DISPLAY_NAMES.get(key, key)
    parameters = "".join(f'<PARAM id="{pid}" value="{text}"/>' for pid, text in value_texts(key, settings))
    return ('<?xml version="1.0" encoding="UTF-8"?> '
            '<SorvantaPreset schemaVersion="1" pluginVersion="1.0.0">'
            f'<Metadata name="{escape_attribute(name)}" category="{escape_attribute(category)}" '
            f'author="Kestrano Audio" description="{escape_attribute(description)}"/>'
            f'<Parameters>{parameters}</Parameters></SorvantaPreset>')


def c_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def generate():
    rows = []
    for key, category, description, settings in PRESETS:
        rows.append("    {" + ",\n     ".join([
            c_string(key), c_string(category), c_string(DISPLAY_NAMES.get(key, key)),
            c_string(preset_document(key, category, description, settings))]) + "},")
    categories = ", ".join(c_string(c) for c in CATEGORY_ORDER)
    return (
        "// Generated by scripts/generate_factory_presets.py from its preset table; do not edit.\n"
        "// clang-format off\n"
        '#include "presets/FactoryPresetData.h"\n\n'
        "namespace FactoryPresetData\n{\n"
        f"const FactoryPresetRow kFactoryPresets[kNumFactoryPresets] = {{\n" + "\n".join(rows) + "\n};\n\n"
        f"const char* const kCategoryOrder[kNumCategories] = {{{categories}}};\n"
        "} // namespace FactoryPresetData\n")


def main():
    if len(PRESETS) != 20:
        sys.exit(f"expected 20 presets, found {len(PRESETS)}")
    top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    target = os.path.join(top, "source", "presets", "FactoryPresetData.cpp")
    with open(target, "w", newline="\n") as output:
        output.write(generate())
    print(f"wrote {target}")


if __name__ == "__main__":
    main()
