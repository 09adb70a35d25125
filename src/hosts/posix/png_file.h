// PNG pictures of the screen: for screenshots, the headless back end's debugging dumps and the
// desktop icon.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "machine/screen.h"

namespace qvz {

// Writes 8-bit RGBA pixels, row by row, into a new file: whole or not at all, and never over a
// file that is already there (then the error is "File exists"). False (with `error`) when the
// file cannot be written.
bool WritePng(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgba,
              std::string& error);

// The screen as the palette shows it, 640 x 480 RGBA.
std::vector<std::uint8_t> ScreenRgba(const Screen& screen);

bool WriteScreenPng(const Screen& screen, const std::string& path, std::string& error);

}  // namespace qvz
