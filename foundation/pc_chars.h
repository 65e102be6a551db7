// The PC characters of the screen frames and fields, by their byte in the PC character set.
#pragma once

namespace tv {

/// PC characters of the frames and fields.
namespace pc {
constexpr char kTopLeft = '\xC9';      // 201
constexpr char kTopRight = '\xBB';     // 187
constexpr char kBottomLeft = '\xC8';   // 200
constexpr char kBottomRight = '\xBC';  // 188
constexpr char kHorizontal = '\xCD';   // 205
constexpr char kVertical = '\xBA';     // 186
constexpr char kTeeDown = '\xCB';      // 203
constexpr char kTeeUp = '\xCA';        // 202
constexpr char kTeeRight = '\xCC';     // 204
constexpr char kTeeLeft = '\xB9';      // 185
constexpr char kFullBlock = '\xDB';    // 219
constexpr char kArrowRight = '\x1A';   // 26
constexpr char kArrowLeft = '\x1B';    // 27
constexpr char kArrowDown = '\x19';    // 25
constexpr char kFill = '\xFE';         // 254
// The single-line dividers of a double-line grid.
constexpr char kTeeDownSingle = '\xD1';   // 209
constexpr char kTeeUpSingle = '\xCF';     // 207
constexpr char kSingleVertical = '\xB3';  // 179
}  // namespace pc

}  // namespace tv
