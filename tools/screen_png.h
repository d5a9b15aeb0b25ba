#pragma once
// The emulated screen as a PNG, pixel for pixel as the web page draws it on its canvas
// (web/vga_picture.h): the same renderer, the same font table.
#include <string>

#include "tools/screen_svg.h"
#include "web/vga_picture.h"

// The shot as the VGA picture's input: the same cells, colours and cursor.
VgaScreen VgaScreenOfShot(const ScreenShot& shot);
// An 8-bit RGB PNG of the picture (alpha dropped), in stored deflate blocks: no compression
// library needed, any PNG reader takes it.
std::string PngOf(const VgaPicture& picture);
