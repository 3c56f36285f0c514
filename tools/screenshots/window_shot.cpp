#include "tools/screenshots/window_shot.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QPainter>
#include <QTextStream>
#include <QWidget>

#include "app/about/about_box.h"

namespace kx {

namespace {

constexpr int kTitleHeight = 24;

QStringList Names(const std::vector<TWindowShot>& shots) {
  QStringList names;
  for (const TWindowShot& shot : shots) names << QFileInfo(shot.fileName).completeBaseName();
  return names;
}

}  // namespace

QImage WindowShot(QWidget& window) {
  if (!window.isVisible()) window.show();
  QApplication::processEvents();
  const QPixmap client = window.grab();
  QImage shot(client.width(), client.height() + kTitleHeight, QImage::Format_RGB32);
  shot.fill(QColor(0, 0, 128));
  QPainter painter(&shot);
  QFont font = window.font();
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(QRect(6, 0, client.width() - 12, kTitleHeight),
                   Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, window.windowTitle());
  painter.drawPixmap(0, kTitleHeight, client);
  return shot;
}

const std::vector<TWindowShot>& ProgramWindows() {
  static const std::vector<TWindowShot> windows = {
      {QStringLiteral("TForm136.png"), [] { return std::make_unique<TForm136>(); }},
  };
  return windows;
}

int RunScreenshotsTool(const QStringList& arguments) {
  QTextStream err(stderr);
  if (arguments.isEmpty()) {
    err << "Usage: kulinex-screenshots DIR [NAME]...\nNAME: " << Names(ProgramWindows()).join(' ')
        << '\n';
    return 2;
  }
  const QDir dir(arguments.front());
  if (!dir.mkpath(QStringLiteral("."))) {
    err << "Cannot make the directory " << dir.path() << '\n';
    return 1;
  }
  const QStringList wanted = arguments.mid(1);
  for (const QString& name : wanted) {
    if (!Names(ProgramWindows()).contains(name)) {
      err << "No window named " << name << '\n';
      return 2;
    }
  }
  for (const TWindowShot& shot : ProgramWindows()) {
    if (!wanted.isEmpty() && !wanted.contains(QFileInfo(shot.fileName).completeBaseName())) {
      continue;
    }
    const std::unique_ptr<QWidget> window = shot.make();
    const QString path = dir.filePath(shot.fileName);
    if (!WindowShot(*window).save(path, "PNG")) {
      err << "Cannot write " << path << '\n';
      return 1;
    }
  }
  return 0;
}

}  // namespace kx
