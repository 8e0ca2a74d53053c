// The three sprite sheets the game screen is cut from, drawn from code.
// Every painter here is deterministic: same fonts, same pixels.
#pragma once

#include <QImage>
#include <QString>
#include <string>
#include <vector>

namespace sheets {

/// Sheet sizes in pixels.
inline constexpr int kKeyWidth = 544, kKeyHeight = 320;
inline constexpr int kCardWidth = 680, kCardHeight = 270;
inline constexpr int kPartsWidth = 545, kPartsHeight = 685;

/// Reads the fonts the sheets are drawn with; returns an empty string or what is missing.
/// Needs a QGuiApplication.
std::string PrepareFonts();

/// What the sheets drawn so far needed and their fonts lack, as "character in family; ...";
/// empty when every glyph was there.
std::string MissingGlyphs();

/// The keyboard sheet: 17 × 10 keys of 32 × 32, raised in the upper half, sunken in the lower.
QImage DrawKeySheet();
/// The card sheet: 17 × 5 cards of 40 × 54 (faces, the face-down card, the bonus cards).
QImage DrawCardSheet();
/// The parts sheet: board, figure frames, buttons, labels, digits, frames and the help panel.
QImage DrawPartsSheet();

/// The sizes the icon is drawn at, in pixels (square).
const std::vector<int>& IconSizes();
/// The game's icon at one of IconSizes(), with a transparent background.
QImage DrawIcon(int size);

/// The moments of a game that the previews show.
enum class Scene { kIdle, kPlaying, kHint, kSolved, kLost };
/// A game screen (544 × 450) assembled from the three sheets the way the game assembles it, by the
/// same plain and masked copies; for looking at the art as a player sees it.
QImage ComposePreview(const QImage& key, const QImage& card, const QImage& parts, Scene scene);
/// The eight figure frames side by side, each over its place on the board, for review.
QImage ComposeFrameStrip(const QImage& parts);

}  // namespace sheets
