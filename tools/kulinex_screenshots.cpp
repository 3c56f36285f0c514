// kulinex-screenshots OUTDIR: renders every window of the register on the database of the
// working directory into OUTDIR, one PNG named after its window class (TForm144.png). It
// needs no display: without QT_QPA_PLATFORM it renders offscreen. Message boxes the
// windows would show are written to the standard error instead.
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QWidget>
#include <exception>
#include <functional>
#include <iostream>
#include <vector>

#include "app/data_module/data_module2.h"
#include "app/windows/application_setup.h"
#include "app/windows/form144.h"
#include "platform/widgets/message_box_recorder.h"

namespace {

// A window to render: its class name and how to make it show the sample data. It gets the
// data module, opened by the main window.
struct TShot {
  const char* name;
  std::function<void(kx::TDataModule2&, kx::TForm144&, const QString& file)> render;
};

bool Save(QWidget& window, const QString& file) {
  QApplication::processEvents();
  return window.grab().save(file, "PNG");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "Használat: kulinex-screenshots KÖNYVTÁR\n";
    return 2;
  }
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  kx::SetUpApplication(application);
  const QDir out(QString::fromLocal8Bit(argv[1]));
  if (!out.mkpath(QStringLiteral("."))) {
    std::cerr << "kulinex-screenshots: " << argv[1] << " nem hozható létre\n";
    return 1;
  }
  kx::widgets::TRecordingMessageBoxService boxes;
  bool failed = false;
  try {
    kx::TDataModule2 dataModule2;
    kx::TForm144 form144(dataModule2);
    form144.show();  // opens the database

    // Later windows join this list with their own way of showing the sample data.
    const std::vector<TShot> shots = {
        {"TForm144",
         [](kx::TDataModule2&, kx::TForm144& window, const QString& file) {
           if (!Save(window, file)) throw std::runtime_error("cannot write the picture");
         }},
    };
    for (const TShot& shot : shots) {
      const QString file = out.filePath(QString::fromLatin1(shot.name) + QStringLiteral(".png"));
      shot.render(dataModule2, form144, file);
      std::cout << file.toStdString() << '\n';
    }
  } catch (const std::exception& error) {
    std::cerr << "kulinex-screenshots: " << error.what() << '\n';
    failed = true;
  }
  for (const kx::widgets::TRecordedMessage& message : boxes.Messages()) {
    std::cerr << "kulinex-screenshots: message box \"" << message.caption.toStdString()
              << "\": " << message.text.toStdString() << '\n';
    failed = true;
  }
  return failed ? 1 : 0;
}
