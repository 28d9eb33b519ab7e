// Test helper: a window drawing a moving test pattern (colour bars sliding sideways and a frame
// counter), so end-to-end tests can see that a screen capture follows the X screen.
// usage: parlint-test-pattern X Y WIDTH HEIGHT
#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

namespace {

class TestPattern : public QWidget {
 public:
  TestPattern() {
    setWindowTitle(QStringLiteral("parlint-test-pattern"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(&timer_, &QTimer::timeout, this, [this] {
      ++frame_;
      update();
    });
    timer_.start(33);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    static constexpr std::array<QRgb, 6> bars{0xffe53935, 0xfffdd835, 0xff43a047, 0xff1e88e5, 0xff8e24aa, 0xffffffff};
    QPainter painter(this);
    const int bar = std::max(1, width() / int(bars.size()));
    const int shift = (frame_ * 8) % (bar * int(bars.size()));
    for (int x = -bar * int(bars.size()); x < width() + bar; x += bar) {
      const int index = ((x + bar * int(bars.size())) / bar) % int(bars.size());
      painter.fillRect(x + shift, 0, bar, height(), QColor::fromRgb(bars[std::size_t(index)]));
    }
    painter.setPen(Qt::black);
    painter.fillRect(0, height() - 28, width(), 28, Qt::black);
    painter.setPen(Qt::white);
    painter.drawText(rect().adjusted(8, 0, -8, -6), Qt::AlignBottom | Qt::AlignLeft, QString::number(frame_));
  }

 private:
  QTimer timer_;
  int frame_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 5) {
    std::fprintf(stderr, "usage: parlint-test-pattern X Y WIDTH HEIGHT\n");
    return 2;
  }
  TestPattern pattern;
  pattern.setGeometry(std::atoi(argv[1]), std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
  pattern.show();
  std::printf("pattern shown\n");
  std::fflush(stdout);
  return app.exec();
}
