// The PC's sixteen text colours, as the door numbers them (foreground 0..15,
// background 0..7).
#pragma once

#include <cstdint>

constexpr int16_t kBlack = 0;
constexpr int16_t kBlue = 1;
constexpr int16_t kGreen = 2;
constexpr int16_t kCyan = 3;
constexpr int16_t kRed = 4;
constexpr int16_t kMagenta = 5;
constexpr int16_t kBrown = 6;
constexpr int16_t kLightGray = 7;
constexpr int16_t kDarkGray = 8;
constexpr int16_t kLightBlue = 9;
constexpr int16_t kLightGreen = 10;
constexpr int16_t kLightCyan = 11;
constexpr int16_t kLightRed = 12;
constexpr int16_t kLightMagenta = 13;
constexpr int16_t kYellow = 14;
constexpr int16_t kWhite = 15;
