// make_sheets OUTPUT_FOLDER [--preview PREVIEW_FOLDER] [--icons ICON_FOLDER]
// Draws Image_Key.png, Image_card.png and Image_parts.png into OUTPUT_FOLDER; with --preview also
// writes into PREVIEW_FOLDER game screens assembled from them and the eight figure frames on the
// board, for looking at the art the way a player will see it; with --icons the game's icon at
// every size, volkarin-<size>.png, into ICON_FOLDER.
#include <QDir>
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/make_sheets/sheets.h"

namespace {

bool Save(const QImage& image, const QDir& dir, const char* name) {
  const QString path = dir.filePath(QString::fromUtf8(name));
  if (!image.save(path, "PNG")) {
    std::fprintf(stderr, "make_sheets: cannot write %s\n", path.toUtf8().constData());
    return false;
  }
  std::printf("wrote %s (%d x %d)\n", path.toUtf8().constData(), image.width(), image.height());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // The sheets are drawn off screen; no display is needed or wanted.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const char* preview = nullptr;
  const char* icons = nullptr;
  bool usage_ok = argc >= 2 && argc % 2 == 0;
  for (int i = 2; usage_ok && i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--preview") == 0) {
      preview = argv[i + 1];
    } else if (std::strcmp(argv[i], "--icons") == 0) {
      icons = argv[i + 1];
    } else {
      usage_ok = false;
    }
  }
  if (!usage_ok) {
    std::fprintf(stderr, "usage: make_sheets OUTPUT_FOLDER [--preview PREVIEW_FOLDER] [--icons ICON_FOLDER]\n");
    return 2;
  }
  const std::string missing = sheets::PrepareFonts();
  if (!missing.empty()) {
    std::fprintf(stderr, "make_sheets: missing fonts: %s\n", missing.c_str());
    return 1;
  }
  const QDir dir(QString::fromLocal8Bit(argv[1]));
  const QDir preview_dir(QString::fromLocal8Bit(preview != nullptr ? preview : argv[1]));
  const QDir icon_dir(QString::fromLocal8Bit(icons != nullptr ? icons : argv[1]));
  for (const QDir& d : {dir, preview_dir, icon_dir}) {
    if (!QDir().mkpath(d.path())) {
      std::fprintf(stderr, "make_sheets: cannot create %s\n", d.path().toLocal8Bit().constData());
      return 1;
    }
  }
  const QImage key = sheets::DrawKeySheet();
  const QImage card = sheets::DrawCardSheet();
  const QImage parts = sheets::DrawPartsSheet();
  std::vector<QImage> icon_images;
  for (const int size : sheets::IconSizes()) icon_images.push_back(sheets::DrawIcon(size));
  const std::string lacking = sheets::MissingGlyphs();
  if (!lacking.empty()) {
    std::fprintf(stderr, "make_sheets: the fonts lack glyphs for: %s\n", lacking.c_str());
    return 1;
  }
  bool ok = Save(key, dir, "Image_Key.png") && Save(card, dir, "Image_card.png") && Save(parts, dir, "Image_parts.png");
  if (ok && preview != nullptr) {
    const struct {
      sheets::Scene scene;
      const char* name;
    } scenes[] = {{sheets::Scene::kIdle, "preview_idle.png"},
                  {sheets::Scene::kPlaying, "preview_playing.png"},
                  {sheets::Scene::kHint, "preview_hint.png"},
                  {sheets::Scene::kSolved, "preview_solved.png"},
                  {sheets::Scene::kLost, "preview_lost.png"}};
    for (const auto& s : scenes) ok = ok && Save(sheets::ComposePreview(key, card, parts, s.scene), preview_dir, s.name);
    ok = ok && Save(sheets::ComposeFrameStrip(parts), preview_dir, "preview_frames.png");
  }
  for (std::size_t i = 0; ok && icons != nullptr && i < icon_images.size(); ++i) {
    const std::string name = "volkarin-" + std::to_string(sheets::IconSizes()[i]) + ".png";
    ok = Save(icon_images[i], icon_dir, name.c_str());
  }
  return ok ? 0 : 1;
}
