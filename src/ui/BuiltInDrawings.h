#pragma once

/** Drawings compiled into the program from resources/ui/. Each lives at a fixed address for the
    life of the process, which is what the DrawableCache keys on. */
namespace BuiltInDrawings
{
    /** A toothed plate behind a group of patch jacks (SVG, view box 0 0 301 301). */
    extern const char jackPlatter[];
    extern const int jackPlatterSize;
}
