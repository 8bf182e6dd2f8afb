# SPDX-License-Identifier: MIT
"""Where the window is to stand, for the desktop tests that read its place on XWayland."""

TWIPS_PER_PIXEL = 15


def rule_place(screen_width, screen_height, outer_width, outer_height):
    """Where the placement rule puts the outer top-left corner, in pixels:
    centred across the screen and 200 twips above its middle, in whole twips."""
    sw, sh = screen_width * TWIPS_PER_PIXEL, screen_height * TWIPS_PER_PIXEL
    ow, oh = outer_width * TWIPS_PER_PIXEL, outer_height * TWIPS_PER_PIXEL
    return (sw // 2 - ow // 2) / TWIPS_PER_PIXEL, (sh // 2 - oh // 2 - 200) / TWIPS_PER_PIXEL
