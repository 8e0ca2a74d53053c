// A plain 32-bit pixel surface with the three raster copies the game draws with.
// White is every bit set, black every colour bit clear, which is what the masked copies
// rely on. The alpha byte is kept at 0xFF so Qt can show the pixels as they are.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

/// (left, top)-(right, bottom), right and bottom exclusive.
struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  constexpr int Width() const { return right - left; }
  constexpr int Height() const { return bottom - top; }
  friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

/// Rect from a corner and a size.
constexpr Rect RectAt(int x, int y, int width, int height) { return {x, y, x + width, y + height}; }

enum class CopyMode {
  kSrcCopy,    // D = S
  kSrcErase,   // D = S AND NOT D
  kSrcInvert,  // D = S XOR D
};

inline constexpr std::uint32_t kWhite = 0xFFFFFFFFu;
inline constexpr std::uint32_t kBlack = 0xFF000000u;
/// RGB to a surface pixel.
constexpr std::uint32_t Rgb(int r, int g, int b) {
  return 0xFF000000u | (static_cast<std::uint32_t>(r & 0xFF) << 16) |
         (static_cast<std::uint32_t>(g & 0xFF) << 8) | static_cast<std::uint32_t>(b & 0xFF);
}

class Surface {
 public:
  Surface() = default;
  Surface(int width, int height, std::uint32_t fill = kWhite);
  /// A surface over `width` x `height` pixels that outlive it (the sheets compiled into the
  /// executable): nothing is copied until something draws on it.
  static Surface Borrow(const std::uint32_t* pixels, int width, int height);

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Empty() const { return width_ == 0 || height_ == 0; }

  std::uint32_t Pixel(int x, int y) const { return Data()[Index(x, y)]; }
  void SetPixel(int x, int y, std::uint32_t value) {
    Data()[Index(x, y)] = value | 0xFF000000u;
    MarkChanged({x, y, x + 1, y + 1});
  }
  const std::uint32_t* Data() const { return borrowed_ != nullptr ? borrowed_ : pixels_.data(); }
  std::uint32_t* Data() {
    if (borrowed_ != nullptr) Own();
    return pixels_.data();
  }

  /// The mode the next CopyRect uses, like a canvas's copy mode.
  CopyMode copy_mode = CopyMode::kSrcCopy;

  /// Copies src's rectangle `from` onto this surface's rectangle `to` (equal sizes; nothing
  /// is stretched) in the current copy mode. Parts outside either surface are clipped.
  void CopyRect(const Rect& to, const Surface& src, const Rect& from);

  /// Fills a rectangle (clipped) with one colour.
  void FillRect(const Rect& area, std::uint32_t colour);

  /// The part changed since the last call (empty when nothing changed), and forgets it. The
  /// window repaints only this.
  Rect TakeChanged() {
    const Rect r = changed_;
    changed_ = {};
    return r;
  }

  /// True when the rectangle of this surface equals the same-sized rectangle of another.
  bool SameAs(const Rect& here, const Surface& other, const Rect& there) const;

  /// Same size and the same pixels.
  friend bool operator==(const Surface& a, const Surface& b) {
    const std::size_t count = static_cast<std::size_t>(a.width_) * static_cast<std::size_t>(a.height_);
    return a.width_ == b.width_ && a.height_ == b.height_ && std::equal(a.Data(), a.Data() + count, b.Data());
  }

 private:
  std::size_t Index(int x, int y) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x);
  }
  void MarkChanged(const Rect& r);
  /// Copies borrowed pixels into pixels of its own, before the first change.
  void Own();

  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint32_t> pixels_;
  const std::uint32_t* borrowed_ = nullptr;
  Rect changed_;
};

/// The three sprite sheets, decoded once at start-up.
struct SpriteSheets {
  Surface key;    // 544 x 320
  Surface card;   // 680 x 270
  Surface parts;  // 545 x 685
};
