/*
 * Copies, fills and compares rectangles of 32-bit pixels. A surface owns its pixels or borrows
 * them, and the first request for writable data swaps a borrowed pointer for an own copy. Copies
 * and fills clip first, return early when nothing is left, and widen the one changed rectangle
 * before they write.
 */
#include "platform/surface.h"

#include <algorithm>

// The sizes are declared before the pixels, so they are already clamped when the buffer is sized.
Surface::Surface(int width, int height, std::uint32_t fill)
    : width_(std::max(0, width)),
      height_(std::max(0, height)),
      pixels_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), fill | 0xFF000000u) {}

Surface Surface::Borrow(const std::uint32_t* pixels, int width, int height) {
  Surface surface;
  if (pixels == nullptr || width <= 0 || height <= 0) return surface;
  surface.width_ = width;
  surface.height_ = height;
  surface.borrowed_ = pixels;
  return surface;
}

// Needs a borrowed pointer; Data() checks for one before calling.
void Surface::Own() {
  const std::uint32_t* from = borrowed_;
  borrowed_ = nullptr;
  pixels_.assign(from, from + static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_));
}

void Surface::CopyRect(const Rect& to, const Surface& src, const Rect& from) {
  // Clip the source and the destination together so the two stay the same size.
  int w = std::min(to.Width(), from.Width());
  int h = std::min(to.Height(), from.Height());
  int dx = to.left, dy = to.top, sx = from.left, sy = from.top;
  // Whatever is cut from one side shifts the other: to.left -3, from.left 5 and width 10 become dx
  // 0, sx 8 and w 7.
  if (dx < 0) { w += dx; sx -= dx; dx = 0; }
  if (dy < 0) { h += dy; sy -= dy; dy = 0; }
  if (sx < 0) { w += sx; dx -= sx; sx = 0; }
  if (sy < 0) { h += sy; dy -= sy; sy = 0; }
  w = std::min({w, width_ - dx, src.width_ - sx});
  h = std::min({h, height_ - dy, src.height_ - sy});
  if (w <= 0 || h <= 0) return;
  MarkChanged({dx, dy, dx + w, dy + h});

  std::uint32_t* const target = Data();
  const std::uint32_t* const source = src.Data();
  const bool same = &src == this;
  // An overlapping copy within one surface must read the source before it is overwritten.
  std::vector<std::uint32_t> scratch;
  for (int row = 0; row < h; ++row) {
    const std::uint32_t* s = source + src.Index(sx, sy + row);
    if (same) {
      scratch.assign(s, s + w);
      s = scratch.data();
    }
    std::uint32_t* d = target + Index(dx, dy + row);
    switch (copy_mode) {
      case CopyMode::kSrcCopy:
        std::copy(s, s + w, d);
        break;
      case CopyMode::kSrcErase:
        // A white target turns black and a black one takes the source. The inversion clears the
        // target's alpha, so it is set again.
        for (int i = 0; i < w; ++i) d[i] = (s[i] & ~d[i]) | 0xFF000000u;
        break;
      case CopyMode::kSrcInvert:
        // XOR of two 0xFF alpha bytes gives 0, hence the OR.
        for (int i = 0; i < w; ++i) d[i] = (s[i] ^ d[i]) | 0xFF000000u;
        break;
    }
  }
}

void Surface::FillRect(const Rect& area, std::uint32_t colour) {
  const int left = std::max(0, area.left), top = std::max(0, area.top);
  const int right = std::min(width_, area.right), bottom = std::min(height_, area.bottom);
  if (right <= left || bottom <= top) return;
  MarkChanged({left, top, right, bottom});
  std::uint32_t* const pixels = Data();
  for (int y = top; y < bottom; ++y) {
    std::fill(pixels + Index(left, y), pixels + Index(left, y) + (right - left), colour | 0xFF000000u);
  }
}

// Nothing is clipped here, so both rectangles must lie inside their surfaces.
bool Surface::SameAs(const Rect& here, const Surface& other, const Rect& there) const {
  if (here.Width() != there.Width() || here.Height() != there.Height()) return false;
  for (int y = 0; y < here.Height(); ++y) {
    for (int x = 0; x < here.Width(); ++x) {
      if (Pixel(here.left + x, here.top + y) != other.Pixel(there.left + x, there.top + y)) return false;
    }
  }
  return true;
}

void Surface::MarkChanged(const Rect& r) {
  // An empty rectangle is replaced, not merged, or its zeros would stretch the area to the origin.
  if (changed_.Width() <= 0 || changed_.Height() <= 0) {
    changed_ = r;
    return;
  }
  changed_ = {std::min(changed_.left, r.left), std::min(changed_.top, r.top), std::max(changed_.right, r.right),
              std::max(changed_.bottom, r.bottom)};
}
